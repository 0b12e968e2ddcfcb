/*
 * Checks the window controller step by step on the virtual clock, with a made-up screen area, so
 * frames and delays can be compared exactly. The fixture hands the controller its screen through
 * callbacks; a test then shows, toggles or closes the window and advances the clock between its
 * checks. Closing drops the window and model from the controller at once but deletes them later,
 * so tests that need them gone send the deferred deletes themselves. The hooks for warm-up, memory
 * trimming and font release are process-wide and are cleared again, since the functions put there
 * refer to a test's local variables.
 */
#include <gtest/gtest.h>

#include <QLayout>

#include "foundation/FrameTicker.h"
#include "foundation/MemoryBudget.h"
#include "kit/AppFonts.h"
#include "kit/settings/EmptyStateView.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "preview_support.h"
#include "settings_window_support.h"

namespace {

// Starts 30 pixels down, so a frame placed from the screen's top edge instead of from the visible
// area would be noticed.
const QRect visible(0, 30, 1920, 1050);

class WindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = std::make_unique<SettingsWindowController>(*f.settings, nullptr, nullptr, f.screens, f.services());
        SettingsWindowController::Screens screens;
        // The callbacks read `screen` when they are called, so a test can change it, or empty it
        // to stand for no screen, after the controller was set up.
        screens.preferredVisibleFrame = [this] { return screen; };
        screens.visibleFrameOf = [this](const QWidget &) { return screen; };
        controller->setScreens(screens);
    }
    void TearDown() override { SettingsWindowController::setHomeWarmUp({}); }

    // Runs frames until the animation ends (or 1 s passes).
    int runAnimation()
    {
        // The number of frames is returned so that a test can tell a real animation from a jump to
        // the end.
        int frames = 0;
        while (controller->isZoomAnimating() && frames < 100) {
            f.clock.advance(FrameTicker::instance().frameInterval());
            ++frames;
        }
        return frames;
    }

    SettingsFixture f;
    FakeAccessibilityPreferences accessibility;
    std::optional<QRect> screen = visible;
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(WindowControllerTest, ShowBuildsTheWindowOnTheAskedPageCentred)
{
    int warmUps = 0;
    SettingsWindowController::setHomeWarmUp([&warmUps] { ++warmUps; });
    controller->show(SettingsPage::general, false);
    // Opening the general page runs no warm-up; the later opening on the home page runs it once.
    EXPECT_EQ(warmUps, 0);
    ASSERT_TRUE(controller->window());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Tarrowin 设置"));
    EXPECT_EQ(controller->window()->minimumSize(), QSize(780, 560));
    // The content is 980 × 680; the frame around it is centred.
    EXPECT_EQ(controller->window()->size(), QSize(980, 680));
    EXPECT_EQ(controller->frame(), SettingsWindowGeometry::centeredFrame(controller->frame().size(), visible));
    EXPECT_EQ(controller->rootView()->currentPageKind(), SettingsPage::general);
    EXPECT_TRUE(controller->isWindowVisible());

    // Shown again on another page: the same model, reloaded, on that page.
    SettingsEditorModel *model = controller->editorModel();
    // Moved away from the normal mode on purpose, so that its return to normal shows the reload,
    // while the unchanged model pointer shows that no new model was made.
    model->setSelectedPreviewMode(SettingsPreviewMode::expanded);
    controller->show(SettingsPage::home, true);
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(controller->editorModel(), model);
    EXPECT_EQ(model->selectedPreviewMode(), SettingsPreviewMode::normal);
    EXPECT_TRUE(model->showFeedbackSheet());
    EXPECT_EQ(controller->rootView()->currentPageKind(), SettingsPage::home);
}

TEST_F(WindowControllerTest, RevealLoopGivesUpAfterFourAttempts)
{
    controller->show(SettingsPage::home, false);
    // Where the platform activates the window immediately there is no loop to observe, so the test
    // is skipped instead of failing.
    if (!controller->isRevealing())
        GTEST_SKIP() << "the window became active at once";
    EXPECT_EQ(controller->window()->windowOpacity(), 0.0);
    // The first attempt is made on showing and the others one interval apart, so the fourth falls
    // three intervals later. The two steps stop 1 ms before and 1 ms after that moment.
    f.clock.advance(3 * SettingsWindowController::revealAttemptInterval - 0.001);
    EXPECT_TRUE(controller->isRevealing());
    f.clock.advance(0.002);
    EXPECT_FALSE(controller->isRevealing());
    EXPECT_EQ(controller->window()->windowOpacity(), 1.0);
}

TEST_F(WindowControllerTest, ClosingDropsWindowAndModel)
{
    controller->show(SettingsPage::music, false);
    QPointer<SettingsWindow> window = controller->window();
    QPointer<SettingsEditorModel> model = controller->editorModel();
    window->close();
    EXPECT_FALSE(controller->window());
    EXPECT_FALSE(controller->editorModel());
    // The model can still be read here: the controller has let go of it, but its deletion waits
    // for the deferred events sent below.
    EXPECT_FALSE(model->isWindowVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(model);
    controller->show(SettingsPage::about, false);
    EXPECT_NE(controller->editorModel(), nullptr);
    EXPECT_EQ(controller->rootView()->currentPageKind(), SettingsPage::about);
}

// What the pages cached for a quick reopening outlives the window by the
// release delay (a reopening in time keeps it), then goes, with the freed
// memory handed back; a later opening shows the asked page as before.
TEST_F(WindowControllerTest, ClosedWindowReleasesItsCachesAfterTheDelay)
{
    ManualDecoder decoder;
    // Puts a picture into the cache first, so that there is something for the release to drop.
    auto load = DesktopWallpaperPreviewCache::loadTask(pictureKey(QStringLiteral("/pictures/desk.jpg")));
    decoder.complete(0, ManualDecoder::picture(Qt::red));
    f.clock.runPending();
    ASSERT_TRUE(DesktopWallpaperPreviewCache::entry());
    int trims = 0;
    MemoryBudget::shared().setTrimFunction([&trims] { ++trims; });
    const double delay = SettingsWindowController::releaseDelay;

    controller->show(SettingsPage::music, false);
    controller->window()->close();
    EXPECT_TRUE(controller->isReleasePending());
    f.clock.advance(delay - 1);
    EXPECT_TRUE(DesktopWallpaperPreviewCache::entry());
    // Reopening one second before the release calls it off. The clock then runs to twice the delay
    // after the closing, and the entry must still be there.
    controller->show(SettingsPage::music, false);
    EXPECT_FALSE(controller->isReleasePending());
    f.clock.advance(delay + 1);
    EXPECT_TRUE(DesktopWallpaperPreviewCache::entry()) << "reopened in time: kept";

    // Counted from here, because trims from earlier steps would otherwise satisfy the check.
    const int trimsBefore = trims;
    controller->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.clock.advance(delay);
    EXPECT_FALSE(controller->isReleasePending());
    EXPECT_FALSE(DesktopWallpaperPreviewCache::entry());
    EXPECT_GT(trims, trimsBefore);

    controller->show(SettingsPage::music, false);
    EXPECT_EQ(controller->rootView()->currentPageKind(), SettingsPage::music);
    MemoryBudget::shared().setTrimFunction({});
}

// The window holds the font faces from its showing to the release after it
// closed; they go then, unless the island still shows them: then they go
// when the island lets go.
TEST_F(WindowControllerTest, ClosedWindowLetsGoOfTheFacesAfterTheDelay)
{
    int faceReleases = 0;
    FontFaceHold::setReleaseForTesting([&faceReleases] { ++faceReleases; });
    const double delay = SettingsWindowController::releaseDelay;
    // Run once with the window as the sole holder and once with a second holder beside it, since
    // the faces may go only when the last holder lets go.
    for (const bool islandOpen : {false, true}) {
        SCOPED_TRACE(islandOpen ? "with the island open" : "alone");
        faceReleases = 0;
        FontFaceHold island;
        if (islandOpen)
            island.hold();
        controller->show(SettingsPage::general, false);
        controller->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.clock.advance(delay - 0.5);
        EXPECT_EQ(faceReleases, 0);
        // The closed window still counts as a holder until the delay has passed: 1 alone, 2 with
        // the island. The remaining half second completes the delay exactly, and the count drops
        // by one.
        EXPECT_EQ(FontFaceHold::holderCount(), islandOpen ? 2 : 1);
        f.clock.advance(0.5);
        EXPECT_EQ(faceReleases, islandOpen ? 0 : 1);
        EXPECT_EQ(FontFaceHold::holderCount(), islandOpen ? 1 : 0);
        if (islandOpen) {
            // Now the island is the last holder, so letting go releases the faces at once, without
            // another delay.
            island.letGo();
            EXPECT_EQ(faceReleases, 1);
        }
    }
    FontFaceHold::setReleaseForTesting({});
}

TEST_F(WindowControllerTest, MaximiseAndRestoreAnimateToExactFrames)
{
    controller->show(SettingsPage::home, false);
    const QRect restored = controller->frame();
    controller->toggleMaximizeRestore();
    ASSERT_TRUE(controller->isZoomAnimating());
    EXPECT_EQ(controller->editorModel()->lockedLayoutTier(), SettingsLayoutTier::expanded);
    // Stops partway: the width must lie strictly between the two ends, which a jump at the start
    // or at the end would not give.
    f.clock.advance(0.11);
    const QRect mid = controller->frame();
    EXPECT_GT(mid.width(), restored.width());
    EXPECT_LT(mid.width(), visible.width());
    const int frames = runAnimation();
    EXPECT_GE(frames, 5);
    EXPECT_EQ(controller->frame(), visible);
    EXPECT_FALSE(controller->editorModel()->lockedLayoutTier());

    controller->toggleMaximizeRestore();
    // The tier is locked to expanded on the way down as well, so the layout does not switch while
    // the window shrinks.
    EXPECT_EQ(controller->editorModel()->lockedLayoutTier(), SettingsLayoutTier::expanded);
    runAnimation();
    EXPECT_EQ(controller->frame(), restored);
    // The remembered frame is used up by the restore. The next maximise notes a new one.
    EXPECT_FALSE(controller->restoredFrameBeforeZoom());
}

TEST_F(WindowControllerTest, ToggleMidAnimationTurnsBackBothWays)
{
    controller->show(SettingsPage::home, false);
    const QRect restored = controller->frame();
    controller->toggleMaximizeRestore();
    f.clock.advance(0.1);
    controller->toggleMaximizeRestore(); // back toward the remembered frame
    EXPECT_EQ(controller->zoomTargetIsMaximized(), false);
    EXPECT_EQ(controller->zoomTargetFrame(), restored);
    f.clock.advance(0.1);
    controller->toggleMaximizeRestore(); // maximise again, nothing remembered
    EXPECT_EQ(controller->zoomTargetIsMaximized(), true);
    // The toggle back used the remembered frame, and the half-way frame of a running animation is
    // not noted in its place. That is why the last restore below falls back to the centred
    // default.
    EXPECT_FALSE(controller->restoredFrameBeforeZoom());
    runAnimation();
    controller->toggleMaximizeRestore(); // no remembered frame: the centred default
    runAnimation();
    EXPECT_EQ(controller->frame(), SettingsWindowGeometry::centeredFrame(SettingsWindowGeometry::defaultSize, visible));
}

TEST_F(WindowControllerTest, ReduceMotionJumpsWithoutTicks)
{
    accessibility.setReduceMotion(true);
    controller->show(SettingsPage::home, false);
    controller->toggleMaximizeRestore();
    EXPECT_FALSE(controller->isZoomAnimating());
    // The jump must not sign the controller up for frames, not even for a single one.
    EXPECT_FALSE(FrameTicker::instance().contains(controller.get()));
    EXPECT_EQ(controller->frame(), visible);
    EXPECT_FALSE(controller->editorModel()->lockedLayoutTier());
}

TEST_F(WindowControllerTest, HandResizeCancelsAndNoScreenDoesNothing)
{
    controller->show(SettingsPage::home, false);
    controller->toggleMaximizeRestore();
    f.clock.advance(0.05);
    ASSERT_TRUE(controller->isZoomAnimating());
    // A size the animation did not set itself counts as the user's. The animation then stops and
    // unlocks the layout tier, so it does not fight the user over the size.
    controller->window()->resize(1001, 701);
    EXPECT_FALSE(controller->isZoomAnimating());
    EXPECT_FALSE(controller->editorModel()->lockedLayoutTier());

    // Without a screen there is no area to maximise to, so the toggle must leave the frame as it
    // is and start nothing.
    screen.reset();
    const QRect before = controller->frame();
    controller->toggleMaximizeRestore();
    EXPECT_FALSE(controller->isZoomAnimating());
    EXPECT_EQ(controller->frame(), before);
}

TEST_F(WindowControllerTest, NearlyMaximisedByHandRestoresToTheDefault)
{
    controller->show(SettingsPage::home, false);
    // One pixel inside on each side, 1918 × 1048 at (1, 31), still counts as maximised, so the
    // toggle restores. This frame was set without a toggle, so there is none remembered to go back
    // to.
    controller->setFrame(visible.adjusted(1, 1, -1, -1));
    controller->toggleMaximizeRestore();
    EXPECT_EQ(controller->zoomTargetIsMaximized(), false);
    runAnimation();
    // The default size centred in the visible area: x = (1920 − 980) / 2 = 470 and y = 30 + (1050
    // − 680) / 2 = 215.
    EXPECT_EQ(controller->frame(), QRect(470, 215, 980, 680));
}

} // namespace

namespace {

// The shortcuts page is hidden as its window closes or is deleted while
// still shown, with its listing still loading (the completion queued, the
// listing's time-out passed): the window is being torn down, so the page
// must stop its work without building its list again in the middle of it.
TEST_F(WindowControllerTest, TearingDownTheWindowOnTheShortcutsPageRebuildsNothing)
{
    // Opens the page and lets 11 virtual seconds pass, which brings the listing to the state the
    // test is about. The page comes back as a QPointer, so its deletion can be seen.
    const auto open = [this] {
        controller->show(SettingsPage::shortcuts, false);
        f.clock.advance(11);
        return QPointer<QWidget>(controller->window()->findChild<QWidget *>(QStringLiteral("shortcutsSettingsPage")));
    };
    // A rebuilt list would make new empty-state views, so their number staying the same shows that
    // nothing was built again.
    const auto built = [](QWidget *page) { return page->findChildren<EmptyStateView *>().size(); };

    // Closed, deleted later.
    QPointer<QWidget> page = open();
    ASSERT_TRUE(page);
    QPointer<QWidget> loading = page->findChild<QWidget *>(QStringLiteral("shortcutsLoading"));
    ASSERT_TRUE(loading);
    const qsizetype before = built(page);
    controller->window()->close();
    ASSERT_TRUE(page);
    EXPECT_EQ(built(page), before);
    ASSERT_TRUE(loading);
    // indexOf() gives -1 for a widget that is no longer in the layout, so 0 or more means the
    // loading view was not taken out.
    EXPECT_GE(loading->parentWidget()->layout()->indexOf(loading), 0); // still the list's state
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);

    // Deleted while still shown, as when the application quits.
    page = open();
    ASSERT_TRUE(page);
    // Destroying the controller deletes the window and its page directly, so the page is gone
    // without any deferred deletes being sent.
    controller.reset();
    EXPECT_FALSE(page);
}

} // namespace
