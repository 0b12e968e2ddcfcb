#include <QGuiApplication>
#include <QPainter>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/shape.h>

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/desktop/DesktopLyricsPlacement.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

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
    FakeLoginItemService loginItems;
    IslandSettings settings{defaults, loginItems};
    PlaybackProvider playback{settings};
    std::unique_ptr<LyricsProvider> lyrics = LyricsProvider::disabled();
    QtScreenSource screens;
    std::unique_ptr<PointerMonitor> pointer = PointerMonitor::create();
    std::unique_ptr<DesktopLyricsWindowController> controller;

    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        settings.music().setShowDesktopLyrics(true);
        settings.music().setLyricsPresentationMode(LyricsPresentationMode::desktop);
        settings.music().setDesktopLyricsPosition(DesktopLyricsPosition::topLeft);
        DesktopLyricsWindowController::Environment env;
        env.makePanel = [] { return IslandPanelWindow::create(); };
        env.screens = &screens;
        env.pointer = pointer.get();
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
    // Five lines on the panel, the third one current.
    QList<EstimatedLyricLine> estimated;
    void showFiveLines()
    {
        const QStringList words = {QStringLiteral("窗外的雨下个不停"), QStringLiteral("我把旧照片翻了又翻"),
                                   QStringLiteral("那年夏天的风还记得吗"), QStringLiteral("我们在路口说了再见"),
                                   QStringLiteral("灯火一盏一盏熄灭")};
        QList<LyricLine> lines;
        for (int i = 0; i < words.size(); ++i) {
            LyricLine line;
            line.startTimeMS = i * 4000;
            line.words = words.at(i);
            lines.append(line);
        }
        estimated = LyricTimingEstimator().estimate(lines, 24.0);
        controller->timeline().timingLookup = [this](int i) -> std::optional<EstimatedLyricLine> {
            return i >= 0 && i < estimated.size() ? std::optional(estimated.at(i)) : std::nullopt;
        };
        controller->timeline().rebuildLyrics(lines);
        controller->timeline().setDisplayState(LyricsDisplayState::idle());
        controller->timeline().updateCurrentIndex(2);
    }
    // Playback held at the start of the song: the current line stays the
    // one shown (unsung, light) however long a busy machine takes for a
    // picture.
    void holdPlayback()
    {
        PlaybackSnapshot held = playback.snapshot();
        held.state = PlaybackState::paused;
        held.elapsed = 0;
        playback.setPreviewSnapshot(held);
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

// With and without a compositing manager the panel shows its lyrics and
// nothing else: around the drawn text the window behind shows unchanged (no
// box, no shadow), and the current line's light text is solid over any
// colour behind it.
TEST_F(DesktopLyricsX11Test, OnlyTheLyricsCoverTheDesktopWithOrWithoutACompositor)
{
    showFiveLines();
    holdPlayback();
    // The pointer away from the panel (over it the lyrics fade out).
    const QPoint corner = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5);
    run("xdotool", {"mousemove", QString::number(corner.x()), QString::number(corner.y())});
    ASSERT_TRUE(waitFor([&] { return !controller->timeline().isPointerHovering(); }));
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        const std::unique_ptr<TestCompositor> compositor = TestCompositor::startedIf(composited);
        ASSERT_TRUE(TestCompositor::isRunningIf(composited)) << "picom did not start";
        DesktopLyricsView *view = controller->view();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->listOffset() == view->listOffsetTarget(); }));
        const QRect f = frame();
        TestBackdrop backdrop;
        backdrop.colour = Qt::blue;
        backdrop.setWindowFlag(Qt::FramelessWindowHint);
        backdrop.setGeometry(f.adjusted(-60, -20, 60, 60));
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, TestSupport::eventBoundMs));
        controller->panel()->orderFront();
        const QImage overBlue = grabSettledScreenArea(f);
        backdrop.colour = Qt::red;
        backdrop.update();
        const QImage overRed = grabSettledScreenArea(f);
        const QString folder = TestSupport::outputDirectory(QStringLiteral("lyrics"));
        overBlue.save(folder + (composited ? QStringLiteral("/x11-desktop-lyrics-compositor.png")
                                           : QStringLiteral("/x11-desktop-lyrics.png")));
        overRed.save(folder + (composited ? QStringLiteral("/x11-desktop-lyrics-over-red-compositor.png")
                                          : QStringLiteral("/x11-desktop-lyrics-over-red.png")));

        // Away from what is drawn, the backdrop itself.
        const QPainterPath shape = view->paintedShape();
        int boxed = 0;
        for (int y = 0; y < overBlue.height(); ++y) {
            for (int x = 0; x < overBlue.width(); ++x) {
                if (shape.intersects(QRectF(x - 4, y - 4, 9, 9)))
                    continue;
                const QRgb blue = overBlue.pixel(x, y), red = overRed.pixel(x, y);
                boxed += qBlue(blue) < 250 || qRed(blue) > 5 || qGreen(blue) > 5 || qRed(red) < 250
                         || qBlue(red) > 5 || qGreen(red) > 5;
            }
        }
        EXPECT_EQ(boxed, 0) << "outside the lyrics";
        // The current line's light glyphs: solid over blue and over red.
        const QRect row = view->rowRect(2).toAlignedRect() & overBlue.rect();
        int glyphs = 0, solid = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x) {
                const QRgb blue = overBlue.pixel(x, y);
                if (std::min({qRed(blue), qGreen(blue), qBlue(blue)}) < 225)
                    continue;
                ++glyphs;
                const QRgb red = overRed.pixel(x, y);
                solid += std::min({qRed(red), qGreen(red), qBlue(red)}) >= 200;
            }
        }
        EXPECT_GT(glyphs, 100);
        EXPECT_GE(solid, glyphs * 9 / 10);
    }
}

// Without a compositor nothing blends: the pointer resting on the lyrics
// hides them, and the screen where they were shows the desktop behind,
// with no black left where the glyphs stood; the pointer gone, they are back.
TEST_F(DesktopLyricsX11Test, WithoutACompositorThePointerOnTheLyricsLeavesNoBlackGlyphs)
{
    ASSERT_FALSE(TestCompositor::isRunning()) << "a compositor runs on the test display";
    showFiveLines();
    holdPlayback();
    DesktopLyricsView *view = controller->view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->listOffset() == view->listOffsetTarget(); }));
    const QRect f = frame();
    TestBackdrop backdrop;
    backdrop.colour = QColor(250, 250, 250);
    backdrop.setWindowFlag(Qt::FramelessWindowHint);
    backdrop.setGeometry(f.adjusted(-60, -20, 60, 60));
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, TestSupport::eventBoundMs));
    controller->panel()->orderFront();
    // Dark pixels on the screen where the panel stands: the glyphs' shapes
    // (drawn light, or black where nothing is drawn).
    auto darkPixels = [&](const QImage &image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 200;
        return dark;
    };
    auto lightGlyphPixels = [&](const QImage &image) {
        const QRect row = view->rowRect(2).toAlignedRect() & image.rect();
        int glyphs = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                glyphs += image.pixel(x, y) != backdrop.colour.rgb();
        return glyphs;
    };
    const QString folder = TestSupport::outputDirectory(QStringLiteral("lyrics"));

    moveMouseTo(f.center());
    ASSERT_TRUE(waitFor([&] { return controller->timeline().isPointerHovering(); }));
    // The panel's shape leaves and the window behind repaints what it
    // uncovers as the server and this process get to it: the screen is
    // looked at until it shows the desktop (or the bound passes).
    QImage hovered;
    waitFor([&] {
        hovered = grabSettledScreenArea(f);
        return darkPixels(hovered) == 0 && lightGlyphPixels(hovered) == 0;
    });
    hovered.save(folder + QStringLiteral("/x11-desktop-lyrics-under-the-pointer.png"));
    EXPECT_EQ(darkPixels(hovered), 0) << "black glyph shapes under the pointer";
    EXPECT_EQ(lightGlyphPixels(hovered), 0) << "the current line is still drawn";

    const QPoint corner = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5);
    moveMouseTo(corner);
    ASSERT_TRUE(waitFor([&] { return !controller->timeline().isPointerHovering(); }));
    QImage back;
    waitFor([&] {
        back = grabSettledScreenArea(f);
        return lightGlyphPixels(back) > 100;
    });
    back.save(folder + QStringLiteral("/x11-desktop-lyrics-pointer-gone.png"));
    EXPECT_GT(lightGlyphPixels(back), 100) << "the lyrics are back";
}

TEST_F(DesktopLyricsX11Test, ClicksFallThroughUntilInteractionIsOn)
{
    // Interaction off: the window's X input region is empty, so every click
    // reaches the window behind it.
    roundTrip();
    EXPECT_EQ(inputRectangles(), 0);

    // With interaction the panel takes the press and drags.
    settings.music().setDesktopLyricsInteractionEnabled(true);
    // The press goes where the server's input shape says.
    ASSERT_TRUE(waitFor([&] { return inputRectangles() >= 1; })) << "the panel never took input";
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
    // Whatever the window manager would do about the window (focus it) is
    // done, and its answer handled here.
    ASSERT_TRUE(windowManagerAnswered());
    ASSERT_TRUE(handledSentEvents());
    EXPECT_NE(X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0), xcb_window_t(id()));
}

// A pointer moved to a place (xdotool's absolute move, a program's warp of
// the pointer) makes no relative device motion; the click-through lyrics,
// which get no pointer events, notice it onto them and off them too.
TEST_F(DesktopLyricsX11Test, AnAbsoluteMoveOntoTheLyricsIsNoticed)
{
    const QPoint corner = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5);
    moveMouseTo(corner);
    ASSERT_TRUE(waitFor([&] { return !controller->timeline().isPointerHovering(); }));
    const auto xdotoolMove = [](QPoint p) {
        run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
    };
    const auto warp = [](QPoint p) {
        xcb_connection_t *c = X11::connection();
        xcb_warp_pointer(c, XCB_NONE, X11::rootWindow(), 0, 0, 0, 0, qint16(p.x()), qint16(p.y()));
        xcb_flush(c);
    };
    struct Case {
        const char *name;
        std::function<void(QPoint)> moveTo;
    };
    for (const Case &c : {Case{"xdotool mousemove", xdotoolMove}, Case{"a warp", warp}}) {
        SCOPED_TRACE(c.name);
        c.moveTo(frame().center());
        EXPECT_TRUE(waitFor([&] { return controller->timeline().isPointerHovering(); })) << "onto the lyrics";
        EXPECT_FALSE(controller->timeline().windowIsVisible());
        c.moveTo(corner);
        EXPECT_TRUE(waitFor([&] { return !controller->timeline().isPointerHovering(); })) << "off them";
        EXPECT_TRUE(controller->timeline().windowIsVisible());
    }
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

} // namespace
