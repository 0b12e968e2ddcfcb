// The settings window at twice the scale (QT_SCALE_FACTOR=2) on an X screen
// of 1920 × 1080 device pixels: 960 × 540 points, less than the window's
// usual minimum height, with a window manager (openbox).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "platform/linux/X11Connection.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "settingswindow/settings_window_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Set before the test main builds the application.
const bool twiceTheScale = qputenv("QT_SCALE_FACTOR", "2");

// The whole window, its frame included, fits the screen's visible area when
// it opens and at its smallest; the page there shows what it shows laid out
// (it scrolls for the rest).
TEST(SettingsWindowScaledX11, TheWindowAtItsSmallestFitsAScreenOf540Points)
{
    ASSERT_TRUE(twiceTheScale);
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->devicePixelRatio(), 2) << "needs QT_SCALE_FACTOR=2";
    ASSERT_EQ(screen->geometry(), QRect(0, 0, 960, 540)) << "needs a screen of 1920 × 1080 device pixels";
    const QRect available = screen->availableGeometry();
    ASSERT_LT(available.height(), SettingsWindowGeometry::minimumSize.height());

    SettingsFixture f;
    SettingsWindowController controller(*f.settings, nullptr, nullptr, f.screens, f.services());
    const auto play = [&](const std::function<bool()> &condition) {
        return QTest::qWaitFor(
            [&] {
                f.clock.advance(0.005); // the window's own waits run on the virtual clock
                return condition();
            },
            TestSupport::eventBoundMs);
    };
    controller.show(SettingsPage::general, false);
    QWidget *window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(play([&] { return window->isActiveWindow() && !controller.isRevealing(); }));
    // Framed by the window manager.
    ASSERT_TRUE(play([&] { return window->frameGeometry() != window->geometry(); }));
    const QMargins m = window->windowHandle()->frameMargins();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "opens taller than the screen: " << window->frameGeometry().height() << " of " << available.height()
        << " min " << window->minimumHeight() << " margins " << m.top() << "," << m.bottom() << " y " << window->frameGeometry().y();

    const QSize smallest = window->minimumSize();
    const QMargins frame = window->windowHandle()->frameMargins();
    EXPECT_LE(smallest.height() + frame.top() + frame.bottom(), available.height())
        << "the smallest window is taller than the screen";
    EXPECT_EQ(smallest.width(), SettingsWindowGeometry::minimumSize.width()) << "the screen is wide enough";
    // Made as small as it goes, as a user drags its corner.
    window->resize(QSize(1, 1));
    ASSERT_TRUE(play([&] { return window->size() == smallest; }));
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_TRUE(LayoutCheck::clean(window, {window->size()}));
}

} // namespace
