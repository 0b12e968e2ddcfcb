/*
 * Runs the desktop lyrics window controller against a fake panel, tray, pointer and screen, so
 * visibility, placement, dragging and hover can be checked without a display. Settings are written
 * before the controller is built, then each test calls make() and feeds in playback snapshots,
 * setting changes or pointer positions. Results are read back from the controller, its timeline
 * and the fakes. Time moves only through the virtual clock, and panel frames are y-up, with the
 * origin at the bottom left.
 */
#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QTemporaryDir>

using namespace DesktopLyricsPlacement;

namespace {

// Counts calls as well as keeping the latest state, so a test can tell a second show from one that
// merely lasted.
struct RecordingTray final : LyricsTrayPresenter {
    int shows = 0, hides = 0, layouts = 0;
    bool visible = false;
    void show() override
    {
        ++shows;
        visible = true;
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }
    void updateLayout() override { ++layouts; }
};

PlaybackSnapshot live(PlaybackState state = PlaybackState::playing)
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Music");
    s.title = QStringLiteral("T");
    s.state = state;
    s.isLive = true;
    return s;
}

// Member order matters: defaults needs dir, settings needs defaults, playback needs settings. The
// controller is declared last, so it is destroyed first, while all it was built on still exists.
// The panel and tray pointers own nothing and stay null until the controller calls the matching
// factory.
class DesktopLyricsWindowTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeLoginItemService loginItems;
    IslandSettings settings{defaults, loginItems};
    PlaybackProvider playback{settings};
    std::unique_ptr<LyricsProvider> lyrics = LyricsProvider::disabled();
    FakeScreenSource screens{{FakeScreenSource::plainScreen({0, 0, 1000, 800}, 1, 0)}};
    FakePointerMonitor pointer;
    FakeIslandPanelWindow *panel = nullptr;
    RecordingTray *tray = nullptr;
    std::unique_ptr<DesktopLyricsWindowController> controller;

    void SetUp() override
    {
        settings.music().setShowDesktopLyrics(true);
        settings.music().setLyricsPresentationMode(LyricsPresentationMode::desktop);
    }
    void make()
    {
        DesktopLyricsWindowController::Environment env;
        env.makePanel = [this] {
            // The raw pointer is taken before ownership passes to the controller, so tests can
            // inspect the panel only while the controller keeps it.
            auto p = std::make_unique<FakeIslandPanelWindow>();
            panel = p.get();
            return p;
        };
        env.makeTray = [this] {
            auto t = std::make_unique<RecordingTray>();
            tray = t.get();
            return t;
        };
        env.screens = &screens;
        env.pointer = &pointer;
        env.defaults = &defaults;
        controller = std::make_unique<DesktopLyricsWindowController>(playback, *lyrics, settings, env);
        controller->setup();
    }
    // Takes a y-up point, as panelFrame() gives, and converts it to Qt's y-down coordinates, which
    // the fake pointer expects.
    void movePointer(QPointF yUp) { pointer.moveTo(screens.coordinateSpace().toQt(yUp)); }
};

TEST_F(DesktopLyricsWindowTest, ModeAndLivenessMatrix)
{
    make();
    EXPECT_FALSE(controller->panel()); // nothing live plays: no window yet
    playback.setPreviewSnapshot(live());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(controller->isPointerTracking());
    EXPECT_TRUE(panel->inputShape().isEmpty()); // click-through
    // Without a compositor the window keeps only the message's surface.
    EXPECT_FALSE(panel->outline.isEmpty());
    // The outline is in the panel's own coordinates, hence the rectangle at 0,0 and not at the
    // panel's place on the screen.
    EXPECT_TRUE(QRectF(QPointF(0, 0), controller->panelFrame().size()).contains(panel->outline.boundingRect()));

    settings.music().setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->visible);
    EXPECT_FALSE(controller->isPointerTracking());
    EXPECT_FALSE(controller->timeline().windowIsVisible());

    // Capsule mode uses neither surface, so leaving the menu bar must hide the tray without
    // bringing the panel back.
    settings.music().setLyricsPresentationMode(LyricsPresentationMode::capsule);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(tray->visible);

    settings.music().setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    // One show for the first switch to the menu bar and one for the return from capsule; a
    // redundant call would make it more.
    EXPECT_EQ(tray->shows, 2);
    playback.setPreviewSnapshot(PlaybackSnapshot::idle());
    EXPECT_FALSE(tray->visible);
    // Choosing desktop mode while playback is idle shows nothing; the live snapshot after it does.
    // Turning the island off then hides the panel even though mode and playback still allow it.
    settings.music().setLyricsPresentationMode(LyricsPresentationMode::desktop);
    EXPECT_FALSE(panel->isVisible());
    playback.setPreviewSnapshot(live());
    EXPECT_TRUE(panel->isVisible());
    settings.general().setIsIslandEnabled(false);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(DesktopLyricsWindowTest, DefaultPlacementAndNewPositionErasesTheStoredOne)
{
    make();
    const QRectF frame = controller->panelFrame();
    EXPECT_EQ(frame.topLeft(), QPointF(28, 28)); // bottom left
    EXPECT_EQ(frame.height(), 260);
    EXPECT_EQ(frame.width(), 180);

    // A stored origin that survived the position change would put the panel at 300,300 and not in
    // the chosen corner.
    saveOrigin(defaults, {300, 300}, 260);
    settings.music().setDesktopLyricsPosition(DesktopLyricsPosition::topRight);
    EXPECT_FALSE(savedOrigin(defaults, 260));
    // Works out to 792,512: the same 28 margin as the default, measured from the right and top
    // edges.
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(1000 - 180 - 28, 800 - 260 - 28));
}

TEST_F(DesktopLyricsWindowTest, DragStoresOriginOnlyWithInteraction)
{
    make();
    playback.setPreviewSnapshot(live());
    controller->movePanel({50, 20});
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(28, 28)); // click-through: no drag

    settings.music().setDesktopLyricsInteractionEnabled(true);
    EXPECT_FALSE(panel->inputShape().isEmpty());
    EXPECT_FALSE(controller->isPointerTracking());
    controller->movePanel({50, -20});
    // Each call carries the whole translation so far, not a step: 28 + 100 = 128 and 28 + 40 = 68.
    // Adding both calls up would give 178 and 88.
    controller->movePanel({100, -40}); // from the drag's start, y flipped
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(128, 68));
    controller->endDrag();
    EXPECT_EQ(defaults.doubleValue(QLatin1String(originXKey)), 128);
    EXPECT_EQ(defaults.doubleValue(QLatin1String(originYKey)), 68);

    // Five → three keeps the stored centre.
    settings.music().setDesktopLyricsLineCount(DesktopLyricsLineCount::three);
    // The centre was 68 + 130 = 198; half of the new height is 94, so the bottom edge moves up to
    // 104.
    EXPECT_EQ(controller->panelFrame().height(), 188);
    EXPECT_EQ(controller->panelFrame().y(), 68 + 36);
}

TEST_F(DesktopLyricsWindowTest, CentreBandHidesTheLyrics)
{
    make();
    playback.setPreviewSnapshot(live());
    const QRectF frame = controller->panelFrame();
    // With the default frame this is 118,158. The later point at 118,38 is still inside the panel,
    // so hovering depends on a band around the centre and not on the whole frame.
    movePointer(frame.center());
    EXPECT_TRUE(controller->timeline().isPointerHovering());
    EXPECT_FALSE(controller->timeline().windowIsVisible());
    movePointer({frame.center().x(), frame.y() + 10}); // bottom margin
    EXPECT_FALSE(controller->timeline().isPointerHovering());
    EXPECT_TRUE(controller->timeline().windowIsVisible());

    clock.advance(1); // the fade-out of the content
    movePointer(frame.center());
    clock.advance(0.2);
    EXPECT_EQ(controller->view()->contentOpacity(), 0);
}

// The click-through panel gets no pointer events: a pointer a program moved
// onto the lyrics or off them (a warp, no device motion) is found by asking,
// within a check's interval, while the lyrics show; hidden, nobody asks.
TEST_F(DesktopLyricsWindowTest, APointerWarpedOntoTheLyricsIsNoticed)
{
    make();
    playback.setPreviewSnapshot(live());
    ASSERT_TRUE(controller->isPointerTracking());
    const QRectF frame = controller->panelFrame();
    const double interval = DesktopLyricsWindowController::warpCheckInterval;
    struct Case {
        QPointF to;
        bool hovering;
    };
    // The expected state flips at every step, so a check that never ran would fail the next case.
    // The last point lies outside the panel altogether, the second one only in its margin.
    for (const Case &c : {Case{frame.center(), true}, Case{{frame.center().x(), frame.y() + 10}, false},
                          Case{frame.center(), true}, Case{{900, 700}, false}}) {
        SCOPED_TRACE(testing::Message() << "warped to " << c.to.x() << "," << c.to.y());
        pointer.warpTo(screens.coordinateSpace().toQt(c.to));
        clock.advance(interval);
        EXPECT_EQ(controller->timeline().isPointerHovering(), c.hovering);
        EXPECT_EQ(controller->timeline().windowIsVisible(), !c.hovering);
    }

    settings.music().setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    // Counted after the lyrics are hidden, so any further refresh during the ten intervals shows
    // up as a difference.
    const int asked = pointer.refreshCount;
    clock.advance(10 * interval);
    EXPECT_EQ(pointer.refreshCount, asked) << "asked while the lyrics were hidden";
    settings.music().setLyricsPresentationMode(LyricsPresentationMode::desktop);
    // The pointer was last at 900,700, off the lyrics, so hovering here proves that the checks
    // started again.
    pointer.warpTo(screens.coordinateSpace().toQt(frame.center()));
    clock.advance(interval);
    EXPECT_TRUE(controller->timeline().isPointerHovering()) << "shown again";
}

TEST_F(DesktopLyricsWindowTest, ScreenChangeReplacesThePanel)
{
    make();
    // Far outside either screen. On the new 800 by 600 screen the origin is clamped to 620,340,
    // which keeps the whole panel visible and adds no margin.
    saveOrigin(defaults, {5000, 5000}, 260);
    screens.setScreens({FakeScreenSource::plainScreen({0, 0, 800, 600}, 1, 0)});
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(800 - 180, 600 - 260));
}

} // namespace
