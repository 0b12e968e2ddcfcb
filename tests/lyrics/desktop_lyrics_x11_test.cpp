#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/desktop/DesktopLyricsPlacement.h"
#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"

using namespace x11test;

namespace {

class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

class DesktopLyricsX11Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    IslandSettings settings{defaults};
    PlaybackProvider playback{settings, false};
    std::unique_ptr<LyricsProvider> lyrics = LyricsProvider::disabled();
    std::unique_ptr<DesktopLyricsWindowController> controller;

    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        settings.setShowDesktopLyrics(true);
        settings.setLyricsPresentationMode(LyricsPresentationMode::desktop);
        settings.setDesktopLyricsPosition(DesktopLyricsPosition::topLeft);
        DesktopLyricsWindowController::Environment env;
        env.defaults = &defaults;
        controller = std::make_unique<DesktopLyricsWindowController>(playback, *lyrics, settings, env);
        controller->setup();
        PlaybackSnapshot s;
        s.appName = QStringLiteral("Music");
        s.title = QStringLiteral("T");
        s.state = PlaybackState::playing;
        s.isLive = true;
        playback.setPreviewSnapshot(s);
        ASSERT_TRUE(waitFor([&] { return isManaged(id()) && X11::isViewable(id()); }));
    }
    quintptr id() const { return static_cast<X11IslandPanelWindow *>(controller->panel())->nativeId(); }
    QRect frame() const { return controller->panel()->frame(); }
    // Moves the pointer as a mouse does (relative motion makes raw events).
    void moveMouseTo(QPoint p)
    {
        const QString where = run("xdotool", {"getmouselocation", "--shell"});
        int cx = 0, cy = 0;
        for (const QString &line : where.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                cx = line.mid(2).toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                cy = line.mid(2).toInt();
        }
        run("xdotool", {"mousemove_relative", "--", QString::number(p.x() - cx), QString::number(p.y() - cy)});
    }
    // The number of rectangles in the window's X input shape.
    int inputRectangles() const
    {
        xcb_connection_t *c = X11::connection();
        xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, xcb_window_t(id()), XCB_SHAPE_SK_INPUT), nullptr);
        const int count = reply ? int(reply->rectangles_len) : -1;
        std::free(reply);
        return count;
    }
};

} // namespace

TEST_F(DesktopLyricsX11Test, ClicksFallThroughUntilInteractionIsOn)
{
    // Interaction off: the window's X input region is empty, so every click
    // reaches the window behind it.
    roundTrip();
    EXPECT_EQ(inputRectangles(), 0);

    // With interaction the panel takes the press and drags.
    settings.setDesktopLyricsInteractionEnabled(true);
    roundTrip();
    const QPoint start = frame().center();
    const QRectF before = controller->panelFrame();
    run("xdotool", {"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1"});
    run("xdotool", {"mousemove", QString::number(start.x() + 30), QString::number(start.y() + 20)});
    run("xdotool", {"mousemove", QString::number(start.x() + 60), QString::number(start.y() + 40), "mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return defaults.contains(QLatin1String(DesktopLyricsPlacement::originXKey)); }));
    EXPECT_GE(inputRectangles(), 1);
    EXPECT_NEAR(controller->panelFrame().x(), before.x() + 60, 1);
    EXPECT_NEAR(controller->panelFrame().y(), before.y() - 40, 1);
    EXPECT_NEAR(*defaults.doubleValue(QLatin1String(DesktopLyricsPlacement::originXKey)), before.x() + 60, 1);
}

TEST_F(DesktopLyricsX11Test, PanelHints)
{
    const QString state = run("xprop", {"-id", hexId(id()), "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    EXPECT_TRUE(run("xprop", {"-id", hexId(id()), "_NET_WM_DESKTOP"}).contains("4294967295"));
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << qPrintable(state);
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_PAGER")) << qPrintable(state);
    roundTrip();
    QTest::qWait(100);
    EXPECT_NE(X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0), xcb_window_t(id()));
}

TEST_F(DesktopLyricsX11Test, CentreBandFadesTheLyrics)
{
    const QRect f = frame();
    moveMouseTo(f.center());
    EXPECT_TRUE(waitFor([&] { return controller->timeline().isPointerHovering(); }));
    EXPECT_FALSE(controller->timeline().windowIsVisible());
    moveMouseTo({f.center().x(), f.top() + 5});
    EXPECT_TRUE(waitFor([&] { return !controller->timeline().isPointerHovering(); }));
    EXPECT_TRUE(controller->timeline().windowIsVisible());
}
