/*
 * Checks how the island view model moves between collapsed and expanded: its starting values,
 * hover and click openings, collapses and their reversal, pinning and tab switches. A typical test
 * creates a view model, triggers an action, advances the virtual clock and compares the recorded
 * events with expected times, values and animations. Scheduled steps run when the clock is
 * advanced, so assertions placed before that see only the immediate part of an action. Settings
 * and clock outlive a repeated make(), which is why looped tests set their inputs anew and measure
 * from a saved start time.
 */
#include "island/view_model_support.h"

#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandMotionTiming.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using P = IslandViewModel::Property;
using Phase = IslandPresentationPhase;
using Hover = IslandHoverPhase;
using Motion = IslandOpeningMotionPhase;

namespace {

// The second and third arguments are fixed at 1.0 and 0, so springs expected through this helper
// differ only in their response.
Animation criticalSpringOf(double response)
{
    return Animation::spring(response, 1.0, 0);
}

// Tests compare the whole haptic list with one such event, so an extra haptic fails them just as a
// missing or late one does.
const RecordingHapticFeedbackPerformer::Event alignmentAt(double time)
{
    return {HapticFeedbackPattern::alignment, HapticPerformanceTime::now, time};
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and small operations

class ViewModelBasicsTest : public ViewModelFixture {};

TEST_F(ViewModelBasicsTest, StartsCollapsedWithTheTableValues)
{
    make();
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::idle);
    EXPECT_EQ(vm().openingMotionPhase(), Motion::collapsed);
    EXPECT_EQ(vm().selectedTopTab(), IslandTopTab::home);
    // This 300 by 24 size is also the base from which the hover test works out the start of its
    // opening keyframes.
    EXPECT_EQ(vm().capsule().compactCapsuleSize(), QSizeF(300, 24));
    EXPECT_EQ(vm().capsule().compactCameraCapsuleSize(), QSizeF(96, 24));
    EXPECT_EQ(vm().capsule().compactLyricsCapsuleSize(), QSizeF(460, 24));
    EXPECT_EQ(vm().compactContentRevealProgress(), 1);
    EXPECT_EQ(vm().fileDrop().fileDropShellSize(), QSizeF(560, 176));
    EXPECT_EQ(vm().fileDrop().fileDropShellCanvasSize(), QSizeF(560, 176));
    EXPECT_EQ(vm().fileDrop().fileDropContentOpacity(), 1);
    EXPECT_EQ(vm().capsule().notchGeometry(), NotchGeometry{});
    EXPECT_EQ(vm().presentationGeneration(), 0);
    // The recorder was attached after construction, so this covers only what happened since:
    // reading the members must announce nothing.
    EXPECT_TRUE(recorder().events().empty());
}

TEST_F(ViewModelBasicsTest, LiveAndPreviewInstancesOwnMatchingProviders)
{
    make(true);
    EXPECT_TRUE(vm().playbackProvider().isMonitoringEnabled());
    EXPECT_TRUE(vm().lyricsProvider().usesLiveServices());
    EXPECT_TRUE(vm().lyricsProvider().observesMediaQueue());

    // The second call replaces the live instance with a preview one, even though the fixture still
    // holds the media objects made for the first.
    make(false);
    EXPECT_FALSE(vm().enablesLiveServices());
    EXPECT_FALSE(vm().playbackProvider().isMonitoringEnabled());
    EXPECT_FALSE(vm().lyricsProvider().usesLiveServices());
    // Starting a preview's provider by hand must have no effect, so a preview cannot begin
    // monitoring by accident.
    vm().playbackProvider().start();
    EXPECT_FALSE(vm().playbackProvider().isStarted());
}

TEST_F(ViewModelBasicsTest, InitialCompactModeFollowsTheCustomSideIcons)
{
    struct Case {
        bool custom;
        SettingsHomeSideIcon left;
        SettingsHomeSideIcon right;
        CompactCapsuleContentMode expected;
    };
    // One icon on either side is enough for the status mode. With both sides empty the camera mode
    // is chosen, and with custom icons switched off it is chosen whatever the sides say, as the
    // last case shows.
    const Case cases[] = {
        {true, SettingsHomeSideIcon::none, SettingsHomeSideIcon::none, CompactCapsuleContentMode::camera},
        {true, SettingsHomeSideIcon::weather, SettingsHomeSideIcon::none, CompactCapsuleContentMode::status},
        {true, SettingsHomeSideIcon::none, SettingsHomeSideIcon::battery, CompactCapsuleContentMode::status},
        {false, SettingsHomeSideIcon::weather, SettingsHomeSideIcon::battery, CompactCapsuleContentMode::camera},
    };
    for (const auto &c : cases) {
        settings->general().setShowCustomCompactIcons(c.custom);
        settings->home().setCompactLeftSideIcon(c.left);
        settings->home().setCompactRightSideIcon(c.right);
        // The initial mode is under test, so each combination needs a new view model created after
        // its settings are in place.
        make();
        EXPECT_EQ(vm().capsule().compactContentMode(), c.expected) << c.custom << int(c.left) << int(c.right);
    }
}

TEST_F(ViewModelBasicsTest, ReduceMotionFollowsTheAccessibilityPreferences)
{
    accessibility.setReduceMotion(true);
    make();
    EXPECT_TRUE(vm().reduceMotionEnabled());
    // The change must reach an existing view model. The recorder began after the first value was
    // applied, so this is the single announcement counted below.
    accessibility.setReduceMotion(false);
    EXPECT_FALSE(vm().reduceMotionEnabled());
    ASSERT_EQ(recorder().all(P::reduceMotionEnabled).size(), 1u);
}

TEST_F(ViewModelBasicsTest, NotchGeometryIsPublishedOnlyWhenAFieldDiffers)
{
    make();
    QSignalSpy spy(&vm().capsule(), &IslandCompactCapsule::notchGeometryChanged);
    // An empty geometry equals the starting one, so no signal may follow; the later repeat of the
    // same pill geometry checks the same rule for a value that was set.
    vm().capsule().updateNotchGeometry(NotchGeometry{});
    EXPECT_EQ(spy.count(), 0);
    NotchGeometry pill;
    pill.usesFloatingPillShell = true;
    vm().capsule().updateNotchGeometry(pill);
    EXPECT_EQ(spy.count(), 1);
    vm().capsule().updateNotchGeometry(pill);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ViewModelBasicsTest, CompactModeAppliesItsCapsuleSize)
{
    make();
    ASSERT_EQ(vm().capsule().compactContentMode(), CompactCapsuleContentMode::status); // default side icons
    QSignalSpy sizes(&vm().capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged);
    vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::status); // unchanged
    EXPECT_TRUE(recorder().events().empty());
    vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::lyrics);
    EXPECT_EQ(vm().capsule().compactCapsuleSize(), QSizeF(460, 24));
    // Giving the camera mode the same 460 by 24 size as the lyrics mode makes the next switch
    // change the mode but not the size, so the signal count stays at 1.
    vm().capsule().setCompactCameraCapsuleSize({460, 24});
    vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::camera); // same size: no size change
    EXPECT_EQ(sizes.count(), 1);
    // The mode is already camera, so the new size has to be applied without a mode change. The
    // setter and the apply call together may add just one size signal.
    vm().capsule().setCompactCameraCapsuleSize({110, 32});
    vm().capsule().applyCompactCapsuleSizeForCurrentMode();
    EXPECT_EQ(vm().capsule().compactCapsuleSize(), QSizeF(110, 32));
    EXPECT_EQ(sizes.count(), 2);
}

TEST_F(ViewModelBasicsTest, OverflowHeightRoundsUpAndIgnoresSmallMoves)
{
    make();
    struct Step {
        double input;
        double published;
        bool announced;
    };
    // The steps build on each other. 10.2 rounds up to 11, and 10.6 gives 11 again, so nothing is
    // announced. -5 is held at 0, then 0.4 rounds up to 1. A NaN leaves the 1 in place, so the
    // order of the rows matters.
    const Step steps[] = {{10.2, 11, true}, {10.6, 11, false}, {-5, 0, true},
                          {0.4, 1, true},   {1, 1, false},     {std::numeric_limits<double>::quiet_NaN(), 1, false}};
    for (const auto &s : steps) {
        recorder().clear();
        vm().setExpandedContentOverflowHeight(s.input);
        EXPECT_EQ(vm().expandedContentOverflowHeight(), s.published) << s.input;
        EXPECT_EQ(recorder().all(P::expandedContentOverflowHeight).size(), s.announced ? 1u : 0u) << s.input;
    }
}

TEST_F(ViewModelBasicsTest, EveryAlertAndAuthorisationRequestIsDistinct)
{
    make();
    vm().relay().presentStandaloneAlert(QStringLiteral("无法导入"), QStringLiteral("文件"), QStringLiteral("好"));
    // This is a copy, so the first request can still be compared after the second has replaced it.
    const auto first = vm().relay().pendingAlertRequest();
    vm().relay().presentStandaloneAlert(QStringLiteral("无法导入"), QStringLiteral("文件"), QStringLiteral("好"));
    const auto second = vm().relay().pendingAlertRequest();
    ASSERT_TRUE(first && second);
    // Without distinct ids an identical second alert would equal the first, and an observer that
    // compares values could not tell that it was raised again.
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->title, QStringLiteral("无法导入"));
    EXPECT_EQ(recorder().all(P::pendingAlertRequest).size(), 2u);

    vm().relay().requestFileDataAuthorization(true);
    const auto a = vm().relay().pendingFileAuthorizationRequest();
    vm().relay().requestFileDataAuthorization(true);
    ASSERT_TRUE(a && vm().relay().pendingFileAuthorizationRequest());
    EXPECT_NE(a->id, vm().relay().pendingFileAuthorizationRequest()->id);
    EXPECT_TRUE(a->useDefault);
}

TEST_F(ViewModelBasicsTest, AlertCancelsAScheduledCollapse)
{
    make();
    openAndSettle();
    vm().hoverPin().scheduleCollapse(0.5);
    ASSERT_TRUE(vm().hoverPin().hasScheduledCollapse());
    vm().relay().presentStandaloneAlert(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_FALSE(vm().hoverPin().hasScheduledCollapse());
    // One second runs past the 0.5 deadline, so a collapse that was still pending would show up in
    // the phase.
    advance(1);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(ViewModelBasicsTest, ExpandedVisualItemCountByTabAndModules)
{
    struct Case {
        int modules;
        IslandTopTab tab;
        int expected;
    };
    // On the home tab the count is the number of modules plus one, but at least 2: 0 and 1 modules
    // give 2, 3 give 4 and 8 give 9. The other tabs give 2 here however many modules are shown.
    const Case cases[] = {{0, IslandTopTab::home, 2},         {1, IslandTopTab::home, 2},
                          {3, IslandTopTab::home, 4},         {8, IslandTopTab::home, 9},
                          {3, IslandTopTab::files, 2},        {3, IslandTopTab::applications, 2},
                          {0, IslandTopTab::clipboard, 2}};
    for (const auto &c : cases) {
        showModules(c.modules);
        make();
        if (c.tab != IslandTopTab::home) {
            vm().selectTopTab(c.tab);
            advance(1);
        }
        EXPECT_EQ(vm().expandedVisualItemCount(), c.expected) << c.modules << int(c.tab);
    }
}

TEST_F(ViewModelBasicsTest, ChangesMadeTogetherAreAnnouncedOnceTheStepIsComplete)
{
    make();
    // An observer of the phase sees the rest of the step already applied.
    std::vector<bool> mountedWhenPhaseChanged;
    // The handler reads the mount flag at the instant the phase signal arrives. If the phase were
    // announced halfway through the step, the flag could still hold its old value.
    QObject::connect(&vm(), &IslandViewModel::presentationPhaseChanged, &vm(),
                     [&]() { mountedWhenPhaseChanged.push_back(vm().shouldMountExpandedContent()); });
    vm().toggleExpandedByClick();
    // The click takes effect on the next turn, so the clock must move before any phase change
    // exists; 0.01 reaches only the first step of the opening.
    advance(0.01);
    ASSERT_FALSE(mountedWhenPhaseChanged.empty());
    EXPECT_TRUE(mountedWhenPhaseChanged.front());
}

TEST_F(ViewModelBasicsTest, ReleasingTheViewModelStopsEverything)
{
    make();
    vm().toggleExpandedByClick();
    advance(0.5);
    // Guards the test itself: without pending work at this point, a count of zero at the end would
    // prove nothing.
    ASSERT_GT(clock.pendingCount(), 0);
    make(); // the first instance is released mid-opening
    // Five seconds would run every remaining step of the abandoned opening. Both instances share
    // the clock, so a surviving timer of the first would also appear in its pending count.
    advance(5);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(clock.pendingCount(), 0);
}

// ---------------------------------------------------------------------------
// Hover preview and opening

class ViewModelOpeningTest : public ViewModelFixture {};

// Follows one hover opening from the swelling of the capsule to the active runtime. With an
// opening time of 0.78 starting at 0.42, loading begins at 0.42 + 0.61 * 0.78 = 0.8958 and the
// shell motion ends at 0.42 + 0.78 = 1.20. The content steps are counted from the start of
// loading: 0.08 later the first card, 0.13 later all of them, 0.37 later the expanded phase, and
// the runtime 0.05 after that.
TEST_F(ViewModelOpeningTest, HoverOpeningReplaysTheDefaultTimeline)
{
    showThreeModules();
    make();
    // The pointer state is set before the preview is requested, in the same order as in the other
    // hover tests.
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    advance(3);

    const auto &r = recorder();
    EXPECT_EVENT_AT(r, hoverPhase, "preview", 0);
    EXPECT_EVENT_AT(r, compactCapsuleScaleX, "1.08", 0);
    EXPECT_EQ(r.first(P::compactCapsuleScaleY, QStringLiteral("1.04"))->animation,
              IslandDesignTokens::compactHoverPreviewAnimation());
    EXPECT_EVENT_AT(r, hoverPhase, "waiting", 0.12);
    EXPECT_EVENT_AT(r, presentationPhase, "expandingShell", 0.42);
    EXPECT_EVENT_AT(r, hoverPhase, "expanded", 0.42);
    EXPECT_EVENT_AT(r, openingMotionPhase, "opening", 0.42);
    EXPECT_EVENT_AT(r, usesOpeningKeyframes, "true", 0.42);
    EXPECT_EVENT_AT(r, openingAnimationTrigger, "1", 0.42);
    EXPECT_EQ(r.first(P::compactContentRevealProgress, QStringLiteral("0"))->animation, Animation::easeOut(0.1));
    EXPECT_EVENT_AT(r, presentationPhase, "loadingContent", 0.8958);
    EXPECT_EVENT_AT(r, contentRevealProgress, "1", 0.8958);
    EXPECT_EVENT_AT(r, visibleCardCount, "1", 0.9758);
    EXPECT_EVENT_AT(r, secondaryContentRevealProgress, "1", 0.9758);
    EXPECT_EQ(r.first(P::visibleCardCount, QStringLiteral("1"))->animation, criticalSpringOf(0.22));
    EXPECT_EVENT_AT(r, visibleCardCount, "4", 1.0258);
    EXPECT_EQ(r.first(P::visibleCardCount, QStringLiteral("4"))->animation, criticalSpringOf(0.26));
    // The shell motion ends after the cards have been announced: loading overlaps the last part of
    // the keyframes instead of waiting for them.
    EXPECT_EVENT_AT(r, openingMotionPhase, "expanded", 1.20);
    EXPECT_EVENT_AT(r, presentationPhase, "expanded", 1.2658);
    EXPECT_EVENT_AT(r, isExpandedRuntimeActive, "true", 1.3158);

    // The keyframes start from the swollen capsule.
    const QSizeF open = IslandShellLayout::contentSize(*settings, IslandTopTab::home);
    const auto start = r.first(P::openingKeyframeStartState, describe(vm(), P::openingKeyframeStartState));
    // The preview widened the capsule by 300 * 0.08 = 24 and heightened it by 24 * 0.04 = 0.96.
    // Divided by the distance to the open size, that is the progress already covered, so the shell
    // grows on from what is visible instead of jumping back.
    EXPECT_NEAR(vm().openingKeyframeStartState().widthProgress, 300 * (1.08 - 1) / (open.width() - 300), 1e-12);
    EXPECT_NEAR(vm().openingKeyframeStartState().heightProgress, 24 * (1.04 - 1) / (open.height() - 24), 1e-12);
    EXPECT_EQ(vm().openingKeyframeStartState().morphProgress, 0);
    // The swelling now lives in the keyframe start state; keeping the scale as well would apply it
    // twice.
    EXPECT_EQ(vm().hoverPin().compactCapsuleScaleX(), 1);
    // The single haptic belongs to the opening at 0.42; the swelling at 0 plays none.
    EXPECT_EQ(haptics.events(), std::vector{alignmentAt(0.42)});
}

TEST_F(ViewModelOpeningTest, OpeningTimeFollowsTheOpenSpeedWithinBounds)
{
    struct Case {
        double openSpeed;
        double t;
    };
    // A larger setting means a longer opening. The cases fit the speed plus 0.19, held between
    // 0.69 and 0.87: 0.59 gives 0.78 and 0.6 gives 0.79, while 0.2 and 1.5 land on the two bounds.
    const Case cases[] = {{0.59, 0.78}, {0.2, 0.69}, {1.5, 0.87}, {0.6, 0.79}};
    for (const auto &c : cases) {
        EXPECT_NEAR(IslandMotionTiming::openingDuration(c.openSpeed), c.t, 1e-12) << c.openSpeed;
        settings->island().setOpenSpeed(c.openSpeed);
        make();
        // The clock is not reset between cases, so later rounds start at 2, 4 and 6 and need their
        // own origin.
        const double t0 = now();
        vm().toggleExpandedByClick();
        advance(2);
        const auto &r = recorder();
        // Loading starts at the end of the rebound (0.61 t); the keyframes end at t.
        EXPECT_EVENT_AT(r, presentationPhase, "loadingContent", t0 + 0.61 * c.t);
        EXPECT_EVENT_AT(r, openingMotionPhase, "expanded", t0 + c.t);
    }
}

TEST_F(ViewModelOpeningTest, LeavingEarlyShrinksTheCapsuleBackWithoutOpening)
{
    make();
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    // At 0.1 the preview has not yet reached its waiting phase at 0.12, let alone the opening at
    // 0.42.
    advance(0.1);
    vm().hoverPin().setCameraHoverActive(false);
    vm().hoverPin().restoreCapsuleAfterHoverExit();
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::collapsing);
    EXPECT_EQ(vm().hoverPin().compactCapsuleScaleX(), 1);
    EXPECT_EQ(vm().lastAnimation(P::compactCapsuleScaleX), IslandDesignTokens::compactHoverRestoreAnimation());
    advance(2);
    // The idle phase follows 0.15 after the pointer left at 0.1. Until then the hover phase stays
    // at collapsing, although the scale already reads 1 as the target of its animation.
    EXPECT_EVENT_AT(recorder(), hoverPhase, "idle", 0.25);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_FALSE(recorder().first(P::presentationPhase, QStringLiteral("expandingShell")));
    EXPECT_TRUE(haptics.events().empty());
}

TEST_F(ViewModelOpeningTest, HoverDelayShorterThanThePreviewStillWaitsForIt)
{
    // The delay of 0.05 would end before the preview does at 0.12, so the opening is held until
    // the preview is over.
    settings->island().setHoverExpansionDelay(0.05);
    make();
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    advance(0.5);
    EXPECT_EVENT_AT(recorder(), presentationPhase, "expandingShell", 0.12);
}

TEST_F(ViewModelOpeningTest, ClickModeNeverSwellsOrOpensOnHover)
{
    settings->island().setExpansionMode(IslandExpansionMode::click);
    make();
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    advance(2);
    // No event at all means that the capsule did not even swell; the click that follows shows that
    // the same instance can still open.
    EXPECT_TRUE(recorder().events().empty());
    vm().toggleExpandedByClick();
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(ViewModelOpeningTest, ClickOpensOnTheNextTurnFromTheClosedShell)
{
    make();
    vm().toggleExpandedByClick();
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed); // deferred
    // Advancing by 0 runs the work that is due now without moving the time.
    advance(0);
    EXPECT_EQ(vm().presentationPhase(), Phase::expandingShell);
    // There was no hover preview, so the keyframes start from the plain closed state and not from
    // a swollen capsule.
    EXPECT_EQ(vm().openingKeyframeStartState(), IslandShellAnimationState::closed());
}

TEST_F(ViewModelOpeningTest, ExpandDuringAnOpeningDoesNothing)
{
    make();
    vm().toggleExpandedByClick();
    // For a click at 0 and an opening time of 0.78, these moments fall while the shell grows
    // (before 0.4758), during loading before the first card at 0.5558, during loading after the
    // last card at 0.6058, and after the runtime became active at 0.8958.
    for (double t : {0.1, 0.5, 0.65, 1.2}) {
        advanceTo(t);
        const int generation = vm().presentationGeneration();
        vm().expand();
        // An unchanged generation shows that the call began no new presentation, which could
        // otherwise make the steps of the running one stale.
        EXPECT_EQ(vm().presentationGeneration(), generation) << t;
    }
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_EQ(vm().openingAnimationTrigger(), 1);
}

// With reduced motion the shell uses one 0.18 spring in place of keyframes, and loading waits for
// its end. The cards then arrive together 0.02 later instead of in two stages, the expanded phase
// follows at 0.32, and the runtime keeps its usual 0.05 distance.
TEST_F(ViewModelOpeningTest, ReducedMotionGrowsWithAShortSpringAndFadesTheContentIn)
{
    accessibility.setReduceMotion(true);
    showThreeModules();
    make();
    vm().toggleExpandedByClick();
    advance(2);
    const auto &r = recorder();
    EXPECT_FALSE(r.first(P::usesOpeningKeyframes, QStringLiteral("true")));
    // The trigger counts keyframe openings, so it must stay at 0 here.
    EXPECT_EQ(vm().openingAnimationTrigger(), 0);
    const auto grow = r.first(P::shellAnimationState, QStringLiteral("(1, 1, 1)"));
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->animation, criticalSpringOf(0.18));
    EXPECT_EVENT_AT(r, openingMotionPhase, "expanded", 0.18);
    EXPECT_EVENT_AT(r, presentationPhase, "loadingContent", 0.18);
    EXPECT_EVENT_AT(r, visibleCardCount, "4", 0.20);
    EXPECT_EQ(r.first(P::visibleCardCount, QStringLiteral("4"))->animation, Animation::easeOut(0.12));
    EXPECT_EVENT_AT(r, presentationPhase, "expanded", 0.32);
    EXPECT_EVENT_AT(r, isExpandedRuntimeActive, "true", 0.37);
}

TEST_F(ViewModelOpeningTest, PagesWithFewItemsRevealInTwoSprings)
{
    struct Case {
        int modules;
        IslandTopTab tab;
    };
    // All three pages have two items: the home tab never counts fewer than 2, with no module or
    // with one, and the files tab has 2.
    for (const Case c : {Case{0, IslandTopTab::home}, Case{1, IslandTopTab::home}, Case{3, IslandTopTab::files}}) {
        showModules(c.modules);
        make();
        if (c.tab != IslandTopTab::home)
            vm().selectTopTab(c.tab);
        // Lets a tab switch finish first, so that its own card announcements are cleared and
        // cannot be mistaken for those of the opening.
        advance(1);
        recorder().clear();
        vm().toggleExpandedByClick();
        advance(2);
        const double loading = recorder().first(P::presentationPhase, QStringLiteral("loadingContent"))->time;
        const auto counts = recorder().all(P::visibleCardCount);
        ASSERT_EQ(counts.size(), 4u); // 0 when the shell starts and when loading starts, then 1, then 2
        EXPECT_NEAR(counts[2].time, loading + 0.08, timeTolerance);
        EXPECT_EQ(counts[2].value, QStringLiteral("1"));
        EXPECT_NEAR(counts[3].time, loading + 0.13, timeTolerance);
        EXPECT_EQ(counts[3].value, QStringLiteral("2"));
        // The expanded phase comes 0.37 after loading, the same distance as on a page with more
        // cards.
        EXPECT_EVENT_AT(recorder(), presentationPhase, "expanded", loading + 0.37);
    }
}

TEST_F(ViewModelOpeningTest, ACollapseDuringTheOpeningLeavesItsLaterStepsInert)
{
    // 0.3: the shell still grows; 0.5 and 0.7: the content is loading.
    for (double offset : {0.0, 0.3, 0.5, 0.7}) {
        make();
        vm().toggleExpandedByClick();
        // The click is deferred, so even the offset 0 needs this call; without it the collapse
        // would meet an island that has not begun to open.
        advance(offset);
        vm().collapse();
        const double collapsedAt = now();
        advance(3);
        EXPECT_EQ(vm().presentationPhase(), Phase::collapsed) << offset;
        EXPECT_FALSE(recorder().first(P::isExpandedRuntimeActive, QStringLiteral("true"))) << offset;
        EXPECT_FALSE(recorder().first(P::presentationPhase, QStringLiteral("expanded"))) << offset;
        // Events at the moment of the collapse are its own and are skipped. Whatever comes later
        // must not be a leftover opening step, which would show a non-zero card count or enter the
        // loading phase.
        for (const auto &e : recorder().after(collapsedAt)) {
            if (e.property == P::visibleCardCount) {
                EXPECT_EQ(e.value, QStringLiteral("0")) << offset << " at " << e.time;
            }
            if (e.property == P::presentationPhase) {
                EXPECT_NE(e.value, QStringLiteral("loadingContent")) << offset << " at " << e.time;
            }
        }
    }
}

TEST_F(ViewModelOpeningTest, ClickOnAnOpenIslandPlaysTheHapticAndCollapsesUnlessPinned)
{
    make();
    openAndSettle();
    vm().hoverPin().togglePin();
    haptics.clear();
    vm().toggleExpandedByClick();
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    // The time is 3 because openAndSettle() advanced the clock that far from 0. The pin's own
    // haptic was cleared above, so this one belongs to the click that the pin kept from closing
    // the island.
    EXPECT_EQ(haptics.events(), std::vector{alignmentAt(3)});

    vm().hoverPin().togglePin(); // unpinning collapses after the close delay (0)
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    openAndSettle();
    vm().toggleExpandedByClick();
    // No clock advance is needed: a click on an open island collapses at once, whereas a click on
    // a closed one is deferred to the next turn.
    EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);
    EXPECT_EQ(haptics.events().size(), 1u);
}

TEST_F(ViewModelOpeningTest, ContinuousFeedbackPlaysItsSecondHaptic)
{
    settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::continuous);
    make();
    vm().toggleExpandedByClick();
    advance(2);
    ASSERT_EQ(haptics.events().size(), 2u);
    EXPECT_EQ(haptics.events()[0].pattern, HapticFeedbackPattern::alignment);
    EXPECT_EQ(haptics.events()[1].pattern, HapticFeedbackPattern::levelChange);
    EXPECT_NEAR(haptics.events()[1].time - haptics.events()[0].time, 0.07, timeTolerance);

    // The mode is changed on an existing view model and must hold for its very next click, which
    // closes the island silently.
    settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::off);
    haptics.clear();
    vm().toggleExpandedByClick();
    advance(2);
    EXPECT_TRUE(haptics.events().empty());
}

// ---------------------------------------------------------------------------
// Collapse

class ViewModelCollapseTest : public ViewModelFixture {};

// Runs a full collapse for each setting. The content fades first, then the shell shrinks, and the
// compact capsule returns during the last part of the shrink, so every expected time is the sum of
// the stages before it.
TEST_F(ViewModelCollapseTest, FadeAndShellTimesFollowCloseSpeedAndReducedMotion)
{
    struct Case {
        double closeSpeed;
        bool reduceMotion;
        double fade;
        double shell;
    };
    // Close speeds are held between 0.34 and 0.68 and mapped in a straight line to 0.25 up to
    // 0.63. For 0.59 that is 0.25 + 0.38 * 0.25 / 0.34, about 0.5294. Reduced motion replaces this
    // by a fixed 0.16, with a fade of 0.08.
    const Case cases[] = {
        {0.2, false, 0.12, 0.25},  {0.34, false, 0.12, 0.25}, {0.59, false, 0.12, 0.25 + 0.38 * (0.25 / 0.34)},
        {0.68, false, 0.12, 0.63}, {1.0, false, 0.12, 0.63},  {0.59, true, 0.08, 0.16},
    };
    EXPECT_NEAR(IslandMotionTiming::collapseShellDuration(0.59, false), 0.5294, 1e-4);
    for (const auto &c : cases) {
        EXPECT_NEAR(IslandMotionTiming::collapseShellDuration(c.closeSpeed, c.reduceMotion), c.shell, 1e-12);
        const double shell = IslandMotionTiming::collapseShellDuration(c.closeSpeed, c.reduceMotion);
        settings->island().setCloseSpeed(c.closeSpeed);
        accessibility.setReduceMotion(c.reduceMotion);
        make();
        openAndSettle();
        const double t0 = now();
        vm().collapse();
        advance(2);
        const auto &r = recorder();
        // The capsule fades in over at most 0.1 and finishes together with the shell. At a speed
        // of 0.59 it starts about 0.5494 after the collapse began and ends at 0.6494, when the
        // phase becomes collapsed.
        const double reveal = std::min(shell, 0.1);
        EXPECT_EVENT_AT(r, presentationPhase, "hidingContent", t0);
        EXPECT_EVENT_AT(r, openingMotionPhase, "closing", t0);
        EXPECT_EVENT_AT(r, hoverPhase, "collapsing", t0);
        // The recorder was cleared once the island was open, so the first 0 is that of this
        // collapse and not the reset at the start of the opening.
        EXPECT_EQ(r.first(P::contentRevealProgress, QStringLiteral("0"))->animation, Animation::easeOut(c.fade));
        EXPECT_EVENT_AT(r, presentationPhase, "collapsingShell", t0 + c.fade);
        const auto shrink = r.first(P::shellAnimationState, QStringLiteral("(0, 0, 0)"));
        ASSERT_TRUE(shrink);
        EXPECT_NEAR(shrink->time, t0 + c.fade, timeTolerance);
        EXPECT_EQ(shrink->animation, c.reduceMotion ? Animation::easeOut(shell)
                                                    : Animation::timingCurve(0.28, 0.46, 0.32, 1.0, shell));
        const auto capsule = r.first(P::compactContentRevealProgress, QStringLiteral("1"));
        ASSERT_TRUE(capsule);
        EXPECT_NEAR(capsule->time, t0 + c.fade + shell - reveal, timeTolerance) << c.closeSpeed;
        EXPECT_EQ(capsule->animation, Animation::easeOut(reveal));
        EXPECT_EVENT_AT(r, presentationPhase, "collapsed", t0 + c.fade + shell);
        EXPECT_EVENT_AT(r, hoverPhase, "idle", t0 + c.fade + shell);
        EXPECT_FALSE(vm().shouldMountExpandedContent());
        EXPECT_EQ(vm().openingMotionPhase(), Motion::collapsed);
        EXPECT_FALSE(vm().isExpandedRuntimeActive());
    }
}

TEST_F(ViewModelCollapseTest, CollapseWhileTheShellStillGrowsShrinksWithAnEaseOut)
{
    make();
    vm().toggleExpandedByClick();
    // At 0.2 the shell is still growing, as loading would begin at 0.4758. A collapse from here
    // uses a plain ease-out instead of the timing curve expected from a settled island; the
    // duration formula is the same.
    advance(0.2);
    ASSERT_EQ(vm().presentationPhase(), Phase::expandingShell);
    vm().collapse();
    advance(2);
    const double shell = IslandMotionTiming::collapseShellDuration(0.59, false);
    EXPECT_EQ(recorder().first(P::shellAnimationState, QStringLiteral("(0, 0, 0)"))->animation,
              Animation::easeOut(shell));
}

TEST_F(ViewModelCollapseTest, CollapseDoesNothingWhenPinnedClosedClosingOrChoosing)
{
    make();
    vm().collapse(); // collapsed
    EXPECT_TRUE(recorder().events().empty());

    openAndSettle();
    vm().hoverPin().togglePin();
    recorder().clear();
    vm().collapse();
    EXPECT_TRUE(recorder().events().empty());
    // Unpinning closes the island, and the advance lets that finish, because openAndSettle() below
    // toggles and needs a closed island.
    vm().hoverPin().togglePin();
    advance(2);

    openAndSettle();
    vm().collapse();
    const int generation = vm().presentationGeneration();
    vm().collapse(); // hiding
    // Just past the 0.12 fade, so the next call meets the shrinking shell rather than the fading
    // content.
    advance(0.13);
    vm().collapse(); // shrinking
    // Repeated calls must not restart the collapse; a new generation would mean that its timing
    // began again.
    EXPECT_EQ(vm().presentationGeneration(), generation);

    advance(2);
    // While a file drop is being chosen, neither a direct collapse nor a scheduled one without
    // delay may change anything.
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    recorder().clear();
    vm().collapse();
    vm().hoverPin().scheduleCollapse(0);
    EXPECT_TRUE(recorder().events().empty());
}

TEST_F(ViewModelCollapseTest, ExpandWhileHidingReversesTheFade)
{
    showThreeModules();
    make();
    openAndSettle();
    vm().collapse();
    // 0.05 lies inside the 0.12 fade, so the shell is still fully open and only the content has to
    // come back.
    advance(0.05);
    const int trigger = vm().openingAnimationTrigger();
    const double t0 = now();
    vm().expand();
    EXPECT_EQ(vm().presentationPhase(), Phase::loadingContent);
    EXPECT_EQ(vm().openingMotionPhase(), Motion::expanded);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::collapsing); // the reversal leaves the hover phase alone
    // The full count returns at once, without the staged reveal of a normal opening, since the
    // shell does not have to grow first.
    EXPECT_EQ(vm().visibleCardCount(), 4);
    EXPECT_EQ(vm().lastAnimation(P::contentRevealProgress), criticalSpringOf(0.32));
    advance(2);
    EXPECT_EVENT_AT(recorder(), presentationPhase, "expanded", t0 + 0.32);
    EXPECT_EVENT_AT(recorder(), isExpandedRuntimeActive, "true", t0 + 0.37);
    EXPECT_EQ(vm().openingAnimationTrigger(), trigger);
    // The pending shrink step of the abandoned collapse must not run after the reversal.
    EXPECT_FALSE(recorder().first(P::presentationPhase, QStringLiteral("collapsingShell")));
}

TEST_F(ViewModelCollapseTest, ExpandWhileShrinkingRegrowsWithASpringOfTheOpeningTime)
{
    make();
    openAndSettle();
    vm().collapse();
    // 0.2 is past the 0.12 fade and before the end of the shrink at about 0.6494, so the reversal
    // starts from a partly shrunken shell.
    advance(0.2);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsingShell);
    recorder().clear();
    const double t0 = now();
    vm().expand();
    advance(3);
    const auto &r = recorder();
    EXPECT_EVENT_AT(r, presentationPhase, "expandingShell", t0);
    EXPECT_EQ(vm().openingAnimationTrigger(), 1); // no keyframes
    const auto grow = r.first(P::shellAnimationState, QStringLiteral("(1, 1, 1)"));
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->animation, criticalSpringOf(0.78));
    EXPECT_EVENT_AT(r, openingMotionPhase, "expanded", t0 + 0.78);
    // Loading waits for the whole 0.78 here. A keyframe opening would already start it at 0.61 of
    // that time, so the later steps shift with it.
    EXPECT_EVENT_AT(r, presentationPhase, "loadingContent", t0 + 0.78);
    EXPECT_EVENT_AT(r, presentationPhase, "expanded", t0 + 0.78 + 0.37);
    EXPECT_FALSE(r.first(P::presentationPhase, QStringLiteral("collapsed")));
    EXPECT_EQ(haptics.events().size(), 1u);
}

TEST_F(ViewModelCollapseTest, ScheduleCollapseDelays)
{
    struct Case {
        const char *name;
        std::optional<double> delay;
        double closeDelay;
        double expectedAt; // after the call
    };
    // Zero, negative and not-a-number delays collapse at once. A missing delay falls back to the
    // close delay setting, and a given one wins over it, as 0.3 does over 5. The first rows use a
    // setting of 1 so that a wrong fallback would be noticed.
    const Case cases[] = {
        {"zero", 0.0, 1, 0},
        {"negative", -1.0, 1, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1, 0},
        {"setting", std::nullopt, 0.3, 0.3},
        {"setting zero", std::nullopt, 0, 0},
        {"given", 0.3, 5, 0.3},
    };
    for (const auto &c : cases) {
        settings->island().setCloseDelay(c.closeDelay);
        make();
        openAndSettle();
        const double t0 = now();
        vm().hoverPin().scheduleCollapse(c.delay);
        // An immediate collapse leaves nothing scheduled, so the flag may be set only for delays
        // above zero.
        EXPECT_EQ(vm().hoverPin().hasScheduledCollapse(), c.expectedAt > 0) << c.name;
        advance(2);
        EXPECT_EVENT_AT(recorder(), presentationPhase, "hidingContent", t0 + c.expectedAt);
    }
}

TEST_F(ViewModelCollapseTest, ASecondScheduleReplacesTheFirst)
{
    settings->island().setCloseDelay(0.3);
    make();
    openAndSettle();
    const double t0 = now();
    vm().hoverPin().scheduleCollapse();
    advance(0.2);
    vm().hoverPin().scheduleCollapse();
    advance(2);
    // The second call came at 0.2 and starts its 0.3 afresh, giving 0.5; the first schedule would
    // have fired at 0.3.
    EXPECT_EVENT_AT(recorder(), presentationPhase, "hidingContent", t0 + 0.5);
    EXPECT_EQ(recorder().all(P::presentationPhase).front().value, QStringLiteral("hidingContent"));
}

TEST_F(ViewModelCollapseTest, AScheduledCollapseRechecksWhenItRuns)
{
    make();
    openAndSettle();
    vm().hoverPin().scheduleCollapse(0.3);
    // The pin lands before the delay of 0.3 is over, so the pending collapse must leave the island
    // open when its time has passed.
    vm().hoverPin().togglePin();
    advance(1);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

// ---------------------------------------------------------------------------
// Pin

class ViewModelPinTest : public ViewModelFixture {};

TEST_F(ViewModelPinTest, PinningSnapsOpenAndActivatesTheRuntimeLater)
{
    showThreeModules();
    make();
    openAndSettle();
    vm().collapse();
    // 0.3 after the collapse began the shell is shrinking, so the pin has to override a motion in
    // progress.
    advance(0.3);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsingShell);
    const double t0 = now();
    vm().hoverPin().togglePin();
    EXPECT_TRUE(vm().hoverPin().isPinned());
    EXPECT_EQ(vm().lastAnimation(P::isPinned), Animation::spring(settings->island().springAnimation()));
    // Everything checked before the next advance is in place as soon as the call returns. The
    // phase and the shell jump without animation; only the pin state itself is animated, with the
    // spring from the settings.
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_EQ(vm().lastAnimation(P::presentationPhase), Animation::none());
    EXPECT_EQ(vm().shellAnimationState(), IslandShellAnimationState::open());
    EXPECT_EQ(vm().lastAnimation(P::shellAnimationState), Animation::none());
    EXPECT_EQ(vm().visibleCardCount(), 4);
    EXPECT_EQ(vm().compactContentRevealProgress(), 0);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::expanded);
    EXPECT_EQ(haptics.events(), std::vector{alignmentAt(t0)});
    advance(2);
    // The runtime is not part of the snap: it follows 0.05 later, the same pause as after a normal
    // opening.
    EXPECT_EVENT_AT(recorder(), isExpandedRuntimeActive, "true", t0 + 0.05);
    // The rest of the interrupted collapse would have run within these two seconds and must have
    // been dropped.
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(ViewModelPinTest, UnpinningCollapsesAfterTheCloseDelay)
{
    settings->island().setCloseDelay(0.3);
    make();
    openAndSettle();
    vm().hoverPin().togglePin();
    advance(1);
    const double t0 = now();
    vm().hoverPin().togglePin();
    EXPECT_FALSE(vm().hoverPin().isPinned());
    advance(2);
    EXPECT_EVENT_AT(recorder(), presentationPhase, "hidingContent", t0 + 0.3);
    // One haptic for pinning and one for unpinning; the collapse that follows adds none.
    EXPECT_EQ(haptics.events().size(), 2u);
}

// ---------------------------------------------------------------------------
// Tabs

class ViewModelTabTest : public ViewModelFixture {};

TEST_F(ViewModelTabTest, SwitchingTabsSizesTheCanvasAndRevealsAfterTheSettle)
{
    struct Case {
        IslandTopTab from;
        IslandTopTab to;
        double settle;
    };
    // Switching to any tab but home settles in 0.4, while returning home takes 0.44.
    const Case cases[] = {{IslandTopTab::home, IslandTopTab::files, 0.4},
                          {IslandTopTab::files, IslandTopTab::clipboard, 0.4},
                          {IslandTopTab::applications, IslandTopTab::home, 0.44}};
    for (const auto &c : cases) {
        showThreeModules();
        make();
        if (c.from != IslandTopTab::home) {
            // Selecting on the closed island sets the starting tab before the opening, so that
            // this preparatory switch leaves no trace in the events checked later.
            vm().selectTopTab(c.from);
            advance(1);
        }
        openAndSettle();
        const double t0 = now();
        vm().selectTopTab(c.to);
        const QSizeF a = IslandShellLayout::contentSize(*settings, c.from);
        const QSizeF b = IslandShellLayout::contentSize(*settings, c.to);
        ASSERT_TRUE(vm().tabTransitionCanvasSize());
        // The canvas takes the larger width and the larger height of the two pages, each on its
        // own, so both pages fit while the shell moves between them.
        EXPECT_EQ(*vm().tabTransitionCanvasSize(),
                  QSizeF(std::max(a.width(), b.width()), std::max(a.height(), b.height())));
        EXPECT_EQ(vm().contentRevealProgress(), 0);
        // The old content vanishes without a fade; only the reveal after the settle is animated.
        EXPECT_EQ(vm().lastAnimation(P::contentRevealProgress), Animation::none());
        EXPECT_EQ(vm().lastAnimation(P::selectedTopTab), c.to == IslandTopTab::home
                                                            ? IslandDesignTokens::tabReturnHomeAnimation()
                                                            : IslandDesignTokens::tabSwitchAnimation());
        EXPECT_EQ(haptics.events(), std::vector{alignmentAt(t0)});
        advance(1);
        // Removing the canvas and revealing the new page belong to the same moment, so the content
        // never appears inside the temporary canvas size.
        EXPECT_EVENT_AT(recorder(), tabTransitionCanvasSize, "none", t0 + c.settle);
        const auto reveal = recorder().first(P::contentRevealProgress, QStringLiteral("1"));
        ASSERT_TRUE(reveal);
        EXPECT_NEAR(reveal->time, t0 + c.settle, timeTolerance);
        EXPECT_EQ(reveal->animation, Animation::easeOut(0.18));
        EXPECT_EQ(vm().visibleCardCount(), vm().expandedVisualItemCount());
    }
}

TEST_F(ViewModelTabTest, HomeToFilesAndBackOnlyTheReturnSettles)
{
    showThreeModules();
    make();
    openAndSettle();
    const double t0 = now();
    vm().selectTopTab(IslandTopTab::files);
    // The return starts at 0.2, before the first switch would settle at 0.4.
    advance(0.2);
    vm().selectTopTab(IslandTopTab::home);
    advance(2);
    const auto clears = recorder().all(P::tabTransitionCanvasSize);
    ASSERT_EQ(clears.size(), 3u); // set, set, cleared once
    EXPECT_EQ(clears[2].value, QStringLiteral("none"));
    // The return begins its own 0.44, so the canvas goes at 0.64. A leftover settle of the first
    // switch would clear it at 0.4 and add a fourth announcement.
    EXPECT_NEAR(clears[2].time, t0 + 0.2 + 0.44, timeTolerance);
    EXPECT_EQ(recorder().all(P::contentRevealProgress).back().value, QStringLiteral("1"));
    EXPECT_EQ(vm().visibleCardCount(), 4);
}

TEST_F(ViewModelTabTest, SelectingTheCurrentTabDoesNothing)
{
    make();
    openAndSettle();
    vm().selectTopTab(IslandTopTab::home);
    EXPECT_TRUE(haptics.events().empty());
    EXPECT_TRUE(recorder().events().empty());
}

TEST_F(ViewModelTabTest, ASwitchOnACollapsedIslandRevealsNothing)
{
    make();
    vm().selectTopTab(IslandTopTab::clipboard);
    advance(1);
    // The choice itself is kept for the next opening, but without visible content there is neither
    // a canvas nor a reveal.
    EXPECT_EQ(vm().selectedTopTab(), IslandTopTab::clipboard);
    EXPECT_FALSE(vm().tabTransitionCanvasSize());
    EXPECT_EQ(vm().contentRevealProgress(), 0);
    EXPECT_FALSE(recorder().first(P::contentRevealProgress, QStringLiteral("1")));
}

TEST_F(ViewModelTabTest, ACollapseEndsTheTabSwitch)
{
    make();
    openAndSettle();
    vm().setExpandedContentOverflowHeight(40);
    vm().selectTopTab(IslandTopTab::files);
    // The overflow belonged to the page being left, so the switch resets it at once.
    EXPECT_EQ(vm().expandedContentOverflowHeight(), 0);
    // 0.1 is before the settle at 0.4, so the reveal is still pending when the collapse begins and
    // must not bring the content back afterwards.
    advance(0.1);
    vm().collapse();
    advance(2);
    EXPECT_FALSE(vm().tabTransitionCanvasSize());
    EXPECT_FALSE(recorder().first(P::contentRevealProgress, QStringLiteral("1")));
}
