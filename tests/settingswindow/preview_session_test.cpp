/*
 * Tests the preview without its widgets: the session that owns the sample island, the driver that
 * turns the picked mode into opening and closing, and the pointer that simulates hovering, tapping
 * and dragging. They act on one view model, and the driver also keeps the editor model's mode in
 * step with it. Time is virtual and decoding is completed by hand, so a test can look at the state
 * between a request and its result. Checks made before the clock moves cover what must happen
 * within the call; those after settle cover the finished animation.
 */
#include <gtest/gtest.h>

#include "island/model/IslandViewModel.h"
#include "nowplaying/PlaybackProvider.h"
#include "preview_support.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"
#include "settingswindow/preview/IslandSimulationPointer.h"
#include "settingswindow/preview/SettingsIslandPreviewDriver.h"
#include "todo/TodoTask.h"
#include "platform/testing/FakeDesktopBackgroundLocator.h"

namespace {

using Phase = IslandPresentationPhase;
using Mode = SettingsPreviewMode;

// Runs the virtual clock long enough for any opening or closing to finish.
void settle(VirtualScheduler &clock)
{
    // Four seconds in steps of 0.1 s, so that work scheduled by one step gets its turn in a later
    // one. This is also longer than the close delay of 2 s that the driver fixture sets.
    for (int i = 0; i < 40; ++i)
        clock.advance(0.1);
}

// Checks the sample content first and then follows the capsule sizes through a change of screen
// shape and a change of the lyrics width setting.
TEST(HomeIslandPreviewSessionTest, SamplesAndCapsuleGeometryFollowTheScreenShape)
{
    SettingsFixture f;
    ManualDecoder decoder;
    HomeIslandPreviewSession session(*f.settings);
    IslandViewModel &vm = session.viewModel();
    // The preview island must show samples and leave the real services alone, although it is built
    // from the same settings.
    EXPECT_FALSE(vm.enablesLiveServices());
    EXPECT_EQ(vm.playbackProvider().snapshot(), HomeIslandPreviewSession::samplePlayingSnapshot());
    EXPECT_EQ(HomeIslandPreviewSession::samplePlayingSnapshot().appName, QStringLiteral("音乐"));
    EXPECT_EQ(HomeIslandPreviewSession::samplePlayingSnapshot().detail,
              HomeIslandPreviewSession::samplePlayingSnapshot().artist + QStringLiteral(" - ")
                  + HomeIslandPreviewSession::samplePlayingSnapshot().album);
    ASSERT_EQ(vm.relay().todoTasks().size(), 2);
    EXPECT_EQ(vm.relay().todoTasks()[0]->title, QStringLiteral("整理产品迭代评审纪要"));
    EXPECT_EQ(vm.relay().todoTasks()[0]->dueTime->time(), QTime(10, 0));
    EXPECT_EQ(vm.relay().todoTasks()[1]->dueTime->time(), QTime(15, 30));
    EXPECT_FALSE(vm.relay().todoTasks()[1]->hasAlarm);
    EXPECT_FALSE(vm.relay().todoTasks()[0]->reminderIdentifier);

    EXPECT_TRUE(session.simulatesNotch());
    EXPECT_EQ(vm.capsule().compactCameraCapsuleSize(), QSizeF(204, 32));
    EXPECT_EQ(vm.capsule().compactStatusCapsuleSize(), QSizeF(328, 32));
    EXPECT_EQ(vm.capsule().compactLyricsCapsuleSize(), QSizeF(460, 32));
    EXPECT_TRUE(vm.capsule().notchGeometry().hasNotch);
    // The notch geometry has to be computed from the capsule size now in use; if the two came
    // apart, the sides would no longer fill the capsule.
    EXPECT_EQ(vm.capsule().notchGeometry().totalWidth, vm.capsule().compactCapsuleSize().width());

    // Switching the shape alone republishes the notch.
    const QSizeF sizeBefore = vm.capsule().compactCapsuleSize();
    session.setSimulatesNotch(false);
    session.syncCompactGeometry();
    EXPECT_FALSE(vm.capsule().notchGeometry().hasNotch);
    EXPECT_TRUE(vm.capsule().notchGeometry().usesFloatingPillShell);
    EXPECT_EQ(vm.capsule().notchGeometry().cameraZoneWidth, 0);
    EXPECT_EQ(vm.capsule().compactCameraCapsuleSize(), QSizeF(80, 22.5));
    EXPECT_NE(vm.capsule().compactCapsuleSize(), sizeBefore);

    // The lyrics width setting reaches the capsule on the next turn.
    f.settings->music().setCapsuleLyricsWidth(525);
    // Still the plain-screen width for the setting of 460, because the change is only queued.
    // runPending lets the queued update run, and 525 becomes 280 + 125 × 0.56 = 350.
    EXPECT_EQ(vm.capsule().compactLyricsCapsuleSize().width(), 314);
    f.clock.runPending();
    EXPECT_EQ(vm.capsule().compactLyricsCapsuleSize().width(), 350);
}

// Follows one picture from the locator through the decoder into the shared cache, then a second
// session, a session released too early, and a load without a result.
TEST(HomeIslandPreviewSessionTest, WallpaperLoadsOnceAndUsesTheCache)
{
    SettingsFixture f;
    ManualDecoder decoder;
    const QString path = f.dir.filePath(QStringLiteral("wall.jpg"));
    // The bytes need not be a real image: the pictures come from decoder.complete. The file gives
    // the locator an existing path to point to.
    TestSupport::writeFile(path, "picture bytes");
    FakeDesktopBackgroundLocator locator;
    locator.setPath(path);
    // Has to be installed before the session is made, because the constructor already starts the
    // load.
    const LocatorInstall install(&locator);

    auto session = std::make_unique<HomeIslandPreviewSession>(*f.settings);
    EXPECT_FALSE(session->desktopWallpaper());
    EXPECT_TRUE(session->isLoadingWallpaper());
    session->loadDesktopWallpaperIfNeeded(); // a second call starts nothing
    ASSERT_TRUE(settleUntil(f.clock, [&] { return decoder.decodes() == 1; }));
    // One call, although the load was asked for twice: the request made while a load was running
    // went no further.
    EXPECT_EQ(locator.calls(), 1);
    const QImage red = ManualDecoder::picture(Qt::red);
    decoder.complete(0, red);
    ASSERT_TRUE(settleUntil(f.clock, [&] { return !session->isLoadingWallpaper(); }));
    ASSERT_TRUE(session->desktopWallpaper());
    // An equal cache key means the session holds the very picture that was decoded, not a
    // repainted or converted one.
    EXPECT_EQ(session->desktopWallpaper()->cacheKey(), red.cacheKey());

    // Cached and shown: nothing starts.
    session->loadDesktopWallpaperIfNeeded();
    EXPECT_FALSE(session->isLoadingWallpaper());

    // A new session shows the cached picture at once, without decoding.
    HomeIslandPreviewSession second(*f.settings);
    ASSERT_TRUE(second.desktopWallpaper());
    EXPECT_EQ(second.desktopWallpaper()->cacheKey(), red.cacheKey());
    EXPECT_FALSE(second.isLoadingWallpaper());
    // The count has not moved, so the second session got its picture from the cache during
    // construction.
    EXPECT_EQ(decoder.decodes(), 1);

    // A session released while its load runs changes nothing; the picture
    // still lands in the cache.
    DesktopWallpaperPreviewCache::resetForTesting();
    // Emptying the list makes decodes() count from zero again, so index 0 below means the request
    // of this new load.
    decoder.requests.clear();
    auto released = std::make_unique<HomeIslandPreviewSession>(*f.settings);
    ASSERT_TRUE(settleUntil(f.clock, [&] { return decoder.decodes() == 1; }));
    // The session goes while its request is open. The result arrives afterwards and must not reach
    // the destroyed session, but the work is not wasted: the cache takes it under the file's path.
    released.reset();
    decoder.complete(0, ManualDecoder::picture(Qt::blue));
    f.clock.runPending();
    ASSERT_TRUE(DesktopWallpaperPreviewCache::entry());
    EXPECT_EQ(DesktopWallpaperPreviewCache::entry()->key.path, path);

    // A load that yields nothing keeps the previous picture.
    DesktopWallpaperPreviewCache::resetForTesting();
    decoder.requests.clear();
    // This session already shows red, yet with the cache empty it starts a load again; a shown
    // picture alone does not stop it.
    session->loadDesktopWallpaperIfNeeded();
    ASSERT_TRUE(settleUntil(f.clock, [&] { return decoder.decodes() == 1; }));
    // An empty result ends the loading state and leaves the shown picture in place, so a failed
    // decode does not fall back to no wallpaper.
    decoder.complete(0, std::nullopt);
    ASSERT_TRUE(settleUntil(f.clock, [&] { return !session->isLoadingWallpaper(); }));
    ASSERT_TRUE(session->desktopWallpaper());
    EXPECT_EQ(session->desktopWallpaper()->cacheKey(), red.cacheKey());
}

// Starts from the hardest state to leave, open and pinned, since a pinned island does not close
// when the pointer goes away.
TEST(HomeIslandPreviewSessionTest, CleanupUnpinsCollapsesAndCancelsTheLoad)
{
    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    const LocatorInstall install(&locator);
    HomeIslandPreviewSession session(*f.settings);
    IslandViewModel &vm = session.viewModel();
    vm.expand();
    settle(f.clock);
    ASSERT_EQ(vm.presentationPhase(), Phase::expanded);
    vm.hoverPin().togglePin();
    ASSERT_TRUE(vm.hoverPin().isPinned());

    session.cleanup();
    // Unpinning, ending the load and stopping the playback provider are done when cleanup returns.
    // The collapse is animated and is checked only after the clock has run.
    EXPECT_FALSE(vm.hoverPin().isPinned());
    EXPECT_FALSE(session.isLoadingWallpaper());
    EXPECT_FALSE(vm.playbackProvider().isStarted());
    settle(f.clock);
    EXPECT_EQ(vm.presentationPhase(), Phase::collapsed);
}

// Builds a driver with its session and editor model. The driver refers to both and is declared
// last, so it is destroyed before them.
struct DriverFixture {
    DriverFixture()
    {
        // A close delay of 2 s lets a test tell an immediate collapse from a delayed one: after 1
        // s only the immediate one is done.
        f.settings->island().setCloseDelay(2);
        session = std::make_unique<HomeIslandPreviewSession>(*f.settings);
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        driver = std::make_unique<SettingsIslandPreviewDriver>(*session, *model);
        // Tells the driver that its page is on screen. From here on it follows the mode; removed()
        // ends that again.
        driver->shown();
    }
    IslandViewModel &vm() { return session->viewModel(); }

    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    LocatorInstall install {&locator};
    std::unique_ptr<HomeIslandPreviewSession> session;
    std::unique_ptr<SettingsEditorModel> model;
    std::unique_ptr<SettingsIslandPreviewDriver> driver;
};

// Goes through normal, expanded, playing and expanded again, and then lets the island close by
// itself. The last compact mode must survive each visit to the expanded one.
TEST(SettingsIslandPreviewDriverTest, ModesDriveThePreviewIsland)
{
    DriverFixture d;
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
    EXPECT_FALSE(d.driver->previewOverride().forcesPlayingLyrics);

    // "展开" opens it; the mode left is remembered.
    d.driver->pickMode(Mode::expanded);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::expanded);
    EXPECT_EQ(d.driver->lastCompactMode(), Mode::normal);
    // While the island is open, the override stays that of the compact mode it came from, so the
    // capsule shows the same content when it closes.
    EXPECT_EQ(d.driver->previewOverride(), SettingsIslandPreviewDriver::previewOverride(Mode::normal));

    // "播放中" from another tab: collapsed, back on home, sample lines shown.
    d.vm().selectTopTab(IslandTopTab::files);
    settle(d.f.clock);
    d.driver->pickMode(Mode::playing);
    // The tab changes within the call, before the collapse has run; the clock has not moved yet.
    EXPECT_EQ(d.vm().selectedTopTab(), IslandTopTab::home);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(d.driver->lastCompactMode(), Mode::playing);
    const IslandPreviewOverride playing = d.driver->previewOverride();
    EXPECT_TRUE(playing.forcesPlayingLyrics);
    EXPECT_EQ(playing.playback, HomeIslandPreviewSession::samplePlayingSnapshot());
    EXPECT_TRUE(playing.currentLyricText && playing.nextLyricText);

    // A tap on the resting capsule asks for the expanded preview.
    d.driver->requestExpand();
    EXPECT_EQ(d.model->selectedPreviewMode(), Mode::expanded);
    EXPECT_EQ(d.driver->lastCompactMode(), Mode::playing);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::expanded);
    // The island is open already. Taking the current mode as the one being left would store
    // expanded as the compact mode to return to.
    d.driver->requestExpand(); // already expanded: nothing
    EXPECT_EQ(d.driver->lastCompactMode(), Mode::playing);

    // Closing by itself while visible returns the picker to the last compact mode.
    d.vm().collapse();
    settle(d.f.clock);
    EXPECT_EQ(d.model->selectedPreviewMode(), Mode::playing);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
}

// The mode in the model does not change in these cases, so a driver that waited for a change would
// do nothing. pickMode applies the mode each time.
TEST(SettingsIslandPreviewDriverTest, PickingTheSameModeAppliesItAgainAtOnce)
{
    DriverFixture d;
    // The island opened through hover, the mode did not change.
    d.vm().expand();
    settle(d.f.clock);
    ASSERT_EQ(d.vm().presentationPhase(), Phase::expanded);
    d.driver->pickMode(Mode::normal);
    // Checked before the clock moves: the island has already left the expanded phase, and the
    // settle after it only finishes the animation.
    EXPECT_NE(d.vm().presentationPhase(), Phase::expanded);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);

    // Pinned: unpinned and collapsed at once, not after the close delay.
    d.vm().expand();
    settle(d.f.clock);
    d.vm().hoverPin().togglePin();
    d.driver->pickMode(Mode::normal);
    EXPECT_FALSE(d.vm().hoverPin().isPinned());
    // A scheduled collapse would mean the driver had taken the pointer's way out, which waits for
    // the close delay. Advancing 1 s of the 2 s shows that the island really closed without it.
    EXPECT_FALSE(d.vm().hoverPin().hasScheduledCollapse());
    d.f.clock.advance(1);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);

    // The file-drop chooser is finished first.
    d.vm().fileDrop().beginFileDrop(IslandSimulationPointer::dropRehearsalName());
    settle(d.f.clock);
    ASSERT_TRUE(d.vm().fileDrop().isFileDropChooserVisible());
    d.driver->pickMode(Mode::playing);
    settle(d.f.clock);
    EXPECT_FALSE(d.vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
}

TEST(SettingsIslandPreviewDriverTest, HidingTheWindowUnpinsAndCollapsesShowingReopens)
{
    DriverFixture d;
    d.driver->pickMode(Mode::expanded);
    settle(d.f.clock);
    d.vm().hoverPin().togglePin();

    // Hiding the window closes the island without touching the picked mode, unlike an island that
    // closes by itself while visible. The mode is what lets the island reopen when the window is
    // shown again.
    d.model->setWindowVisible(false);
    EXPECT_FALSE(d.vm().hoverPin().isPinned());
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(d.model->selectedPreviewMode(), Mode::expanded); // hidden: stays

    d.model->setWindowVisible(true);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::expanded);

    // Off screen (page left), the mode no longer drives the island.
    d.driver->removed();
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
    // The mode is already expanded, so it goes to normal first; setting expanded then is a real
    // change, and the driver must ignore it.
    d.model->setSelectedPreviewMode(Mode::normal);
    d.model->setSelectedPreviewMode(Mode::expanded);
    settle(d.f.clock);
    EXPECT_EQ(d.vm().presentationPhase(), Phase::collapsed);
}

// Moves the simulated pointer across the hover band and back. Only crossings of its edge count;
// the checks cover the closed capsule, the open shell, and leaving with and without the island
// being kept open.
TEST(IslandSimulationPointerTest, BandCrossingsRunTheHoverStepsOnce)
{
    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    const LocatorInstall install(&locator);
    f.settings->island().setExpansionMode(IslandExpansionMode::hover);
    HomeIslandPreviewSession session(*f.settings);
    IslandViewModel &vm = session.viewModel();
    IslandSimulationPointer pointer(vm, *f.settings);
    // With a canvas 1000 wide the island's middle is at x = 500, from which the points below are
    // measured.
    pointer.setCanvasWidth(1000);
    const QSizeF capsule = vm.capsule().compactCapsuleSize();
    // The band ends 24 below the capsule, so the y of 56 used below is its edge only for a height
    // of 32.
    ASSERT_EQ(capsule.height(), 32);

    // Leaving a canvas never entered, while collapsed: nothing.
    pointer.pointerLeftCanvas();
    EXPECT_FALSE(vm.hoverPin().hasScheduledCollapse());

    EXPECT_TRUE(pointer.isExpandTap(QPointF(500, 10)));
    // The tap area reaches 8 beyond each side of the capsule, so 9 is just outside, though still
    // within the hover band.
    EXPECT_FALSE(pointer.isExpandTap(QPointF(500 + capsule.width() / 2 + 9, 10)));

    pointer.pointerMoved(QPointF(500 + capsule.width() / 2 + 14, 56)); // the band's corner
    EXPECT_TRUE(pointer.isHoveringIsland());
    EXPECT_TRUE(vm.hoverPin().isCameraHoverActive());
    pointer.pointerMoved(QPointF(500, 20)); // still inside: no repeated steps
    settle(f.clock);
    EXPECT_EQ(vm.presentationPhase(), Phase::expanded); // hover expansion mode opens it
    EXPECT_FALSE(pointer.isExpandTap(QPointF(500, 10))); // no tap area while open

    // The band now follows the open shell: far right of the capsule is inside.
    const QSizeF open = pointer.islandSize();
    EXPECT_GT(open.width(), 204);
    // The side margin of the band is 14 for the open shell too, so 10 beyond its edge is still
    // inside.
    pointer.pointerMoved(QPointF(500 + open.width() / 2 + 10, 30));
    EXPECT_TRUE(pointer.isHoveringIsland());

    // Leaving with the expanded mode kept open: no collapse.
    pointer.setKeepsExpandedOpen(true);
    // Straight down, 30 below the shell, is past the band's 24. The hover ends, but the flag set
    // above keeps the island open.
    pointer.pointerMoved(QPointF(500, open.height() + 30));
    EXPECT_FALSE(pointer.isHoveringIsland());
    EXPECT_FALSE(vm.hoverPin().isCameraHoverActive());
    settle(f.clock);
    EXPECT_EQ(vm.presentationPhase(), Phase::expanded);

    // Otherwise leaving collapses after 0.16 s.
    pointer.setKeepsExpandedOpen(false);
    // The pointer has to enter again first: it left in the step above, and a leave counts only
    // after an entry.
    pointer.pointerMoved(QPointF(500, 10));
    pointer.pointerLeftCanvas();
    EXPECT_TRUE(vm.hoverPin().hasScheduledCollapse());
    // 0.15 s is just short of the 0.16 s delay, and the next 0.02 s pass it. At that moment the
    // closing has only begun, so the phase is no longer expanded but becomes collapsed only after
    // settle.
    f.clock.advance(0.15);
    EXPECT_EQ(vm.presentationPhase(), Phase::expanded);
    f.clock.advance(0.02);
    EXPECT_NE(vm.presentationPhase(), Phase::expanded);
    settle(f.clock);
    EXPECT_EQ(vm.presentationPhase(), Phase::collapsed);
}

// Rehearses a drop from the drag's arrival to its release, with the chooser opening and closing as
// for a real one.
TEST(IslandSimulationPointerTest, DragRehearsalShowsTheChooserAndImportsNothing)
{
    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    const LocatorInstall install(&locator);
    HomeIslandPreviewSession session(*f.settings);
    IslandViewModel &vm = session.viewModel();
    IslandSimulationPointer pointer(vm, *f.settings);
    pointer.setCanvasWidth(1000);

    pointer.setDragTargeted(true);
    settle(f.clock);
    EXPECT_TRUE(vm.fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm.fileDrop().fileDropPreviewName(), QStringLiteral("拖入文件预演（不导入）"));
    pointer.dropped();
    settle(f.clock);
    EXPECT_FALSE(vm.fileDrop().isFileDropChooserVisible());
    // The token would move on if file data in the relay were refreshed. Still 0 after the drop, it
    // shows that the rehearsal brought nothing in.
    EXPECT_EQ(vm.relay().fileDataRefreshToken(), 0);
}

} // namespace
