// Qt's own tool tips in the application as built take the desktop's colour
// scheme from the start, before any window but the island has been shown:
// with the desktop dark, the capsule's tool tip is dark on the dark island.

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/started_app_x11_support.h"
#include "platform/testing/FakeSettingsPortal.h"
#include "support/TestSupport.h"

namespace {

using TooltipSchemeX11Test = StartedApp::StartedAppX11Test;

TEST_F(TooltipSchemeX11Test, TheCapsulesToolTipIsDarkWhenTheDesktopIsDark)
{
    FakeSettingsPortal portal;
    ASSERT_TRUE(portal.start()) << "needs the test's session bus";
    portal.setValue(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(uint(1)));

    // Opened by a click only, so the pointer resting on the capsule shows
    // its tool tip (the weather side has no place: it says how to set one).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    start(home, {{QStringLiteral("settings.expansionMode"), QStringLiteral("click")}}, true);
    ASSERT_TRUE(waitWhileRunning([&] { return portal.readCount() > 0; })) << "the portal was never asked";

    // Once the island's panel is up, the pointer comes to rest on the capsule.
    StartedApp::Windows windows;
    std::vector<QRect> panels;
    ASSERT_TRUE(waitWhileRunning([&] {
        panels = windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
        return !panels.empty();
    })) << "the island never showed";
    const int centre = panels.front().center().x();
    StartedApp::movePointer(centre - 1, 12);
    StartedApp::movePointer(centre, 12);
    std::vector<QRect> tips;
    waitWhileRunning([&] {
        tips = windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_TOOLTIP");
        return !tips.empty();
    });
    ASSERT_EQ(tips.size(), 1u) << "no tool tip on the screen";
    const QRect tip = tips.front();
    // Drawn once mapped: the next frames of the screen show it.
    QImage shown;
    QColor ground;
    waitWhileRunning([&] {
        shown = StartedApp::screenshot().copy(tip);
        ground = shown.isNull() ? QColor() : shown.pixelColor(3, shown.height() / 2);
        return ground.isValid() && ground != QColor(Qt::black);
    });
    EXPECT_TRUE(shown.save(TestSupport::outputDirectory(QStringLiteral("app")) + QStringLiteral("/dark-tooltip.png")));
    EXPECT_LT(ground.lightness(), 80) << "the tool tip's ground is " << ground.name().toStdString();
    expectCleanQuit();
}

} // namespace
