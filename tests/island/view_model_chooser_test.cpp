/*
 * Drives the island view model through file drags on a clock the tests move by hand, and compares
 * recorded property changes with expected values, times and animations. A drag opens the chooser
 * from the capsule or the open island; ending it shrinks the chooser to the capsule, and picking a
 * tab grows it into the open island. Most chooser tests call make(), bring the model to a settled
 * state, note now() and then act, so expected times are offsets from that moment. The last tests
 * switch the island off at various points of these sequences and check that no step left over
 * still runs.
 */
#include "island/view_model_support.h"

#include "island/geometry/IslandShellLayout.h"
#include "nowplaying/PlaybackProvider.h"

#include <functional>

using P = IslandViewModel::Property;
using Phase = IslandPresentationPhase;
using Hover = IslandHoverPhase;

namespace {

// The spring expected of the shell when it closes, resumes or turns into the open island. It
// differs from the items' spring in its second argument, 1.0 against 0.88, and comparisons with a
// recorded animation tell the two apart.
Animation criticalSpring(double response)
{
    return Animation::spring(response, 1.0, 0);
}

const Animation itemSpring = Animation::spring(0.34, 0.88, 0);

// The chooser's opening time T at the default open speed 0.59.
constexpr double openingTime = 0.48;

} // namespace

// Tests of the chooser's opening, closing, resuming and handover. openChooser() needs make()
// first. Its ASSERT lines end only the helper, not the calling test, so a test goes on after a
// failed opening.
class ChooserTest : public ViewModelFixture {
protected:
    // Opens the chooser from the capsule and lets it settle.
    void openChooser()
    {
        vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
        // Two seconds outlast both openings: the last item is due at 0.48 + 0.18 = 0.66 with
        // keyframes and at 0.20 with reduced motion.
        advance(2);
        ASSERT_TRUE(vm().fileDrop().isFileDropChooserVisible());
        ASSERT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
        // Drops what the opening recorded, so that first() and the event counts in a test see only
        // what the test itself causes.
        recorder().clear();
        haptics.clear();
    }
};

// Checks in two stages: first what beginFileDrop() sets at once, before the clock moves, then the
// steps that follow. The drag starts at time zero, so event times are compared with T directly.
TEST_F(ChooserTest, OpensFromTheCapsuleWithKeyframesAndRevealsItsItems)
{
    make();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::expanded);
    EXPECT_EQ(vm().fileDrop().fileDropPreviewName(), QStringLiteral("a.txt"));
    EXPECT_EQ(vm().fileDrop().fileDropOpeningSourceSize(), QSizeF(300, 24));
    EXPECT_EQ(vm().fileDrop().fileDropOpeningSourceMorphProgress(), 0);
    // The canvas is larger than the final 560 by 176 shell to leave room for overshoot. The extra
    // width 7.28 is 2.8% of the growth from 300 to 560, and the extra height 2.888 is 1.9% of the
    // growth from 24 to 176.
    EXPECT_NEAR(vm().fileDrop().fileDropShellCanvasSize().width(), 567.28, 1e-9);
    EXPECT_NEAR(vm().fileDrop().fileDropShellCanvasSize().height(), 178.888, 1e-9);
    EXPECT_EQ(vm().fileDrop().fileDropShellSize(), QSizeF(560, 176));
    EXPECT_TRUE(vm().fileDrop().usesFileDropOpeningKeyframes());
    EXPECT_EQ(vm().fileDrop().fileDropOpeningAnimationTrigger(), 1);
    EXPECT_EQ(vm().fileDrop().fileDropContentOpacity(), 0);
    EXPECT_EQ(vm().fileDrop().fileDropSourceShellOpacity(), 0);
    EXPECT_FALSE(vm().shouldMountExpandedContent());
    // The chooser's visibility switches without an animation; the movement comes from the
    // keyframes, which the trigger above sets off.
    EXPECT_EQ(vm().lastAnimation(P::isFileDropChooserVisible), Animation::none());

    advance(2);
    const auto &r = recorder();
    const double T = openingTime;
    EXPECT_EVENT_AT(r, usesFileDropOpeningKeyframes, "false", T);
    EXPECT_EVENT_AT(r, fileDropContentOpacity, "1", T);
    const auto items = r.all(P::fileDropVisibleItemCount);
    ASSERT_EQ(items.size(), 5u); // 0 at the start, 0 when loading, then 1, 2, 3
    // The items come one by one, 0.05 apart: at 0.56, 0.61 and 0.66.
    const double expected[] = {T + 0.08, T + 0.13, T + 0.18};
    for (int n = 1; n <= 3; ++n) {
        // The two leading zeros shift the index, so the event for count n is items[n + 1]; count 1
        // is items[2].
        EXPECT_EQ(items[std::size_t(n + 1)].value, QString::number(n));
        EXPECT_NEAR(items[std::size_t(n + 1)].time, expected[n - 1], timeTolerance);
        EXPECT_EQ(items[std::size_t(n + 1)].animation, itemSpring);
    }
    // A finished opening leaves no step waiting on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
}

// A drag that arrives during the hover preview must start from the capsule as it is drawn, scaled
// up, or the shell would jump: 300 * 1.08 = 324 wide and 24 * 1.04 = 24.96 high.
TEST_F(ChooserTest, OpensFromTheHoverScaledCapsule)
{
    make();
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    advance(0.05);
    vm().fileDrop().beginFileDrop(std::nullopt);
    EXPECT_NEAR(vm().fileDrop().fileDropOpeningSourceSize().width(), 300 * 1.08, 1e-9);
    EXPECT_NEAR(vm().fileDrop().fileDropOpeningSourceSize().height(), 24 * 1.04, 1e-9);
    // The chooser has taken over the scaled size as its source, so the hover state and its scale
    // are cleared at once.
    EXPECT_EQ(vm().hoverPin().compactCapsuleScaleX(), 1);
    EXPECT_FALSE(vm().hoverPin().isCameraHoverActive());
    advance(2);
    // The hover preview would have gone on to open the island. That phase must not turn up in the
    // two seconds after the drag took over.
    EXPECT_FALSE(recorder().first(P::presentationPhase, QStringLiteral("expandingShell")));
}

TEST_F(ChooserTest, OpensFromTheOpenIslandAndFadesTheIslandOut)
{
    showThreeModules();
    make();
    openAndSettle();
    const double t0 = now();
    vm().fileDrop().beginFileDrop(QStringLiteral("2 个项目"));
    EXPECT_EQ(vm().fileDrop().fileDropOpeningSourceSize(), IslandShellLayout::contentSize(*settings, IslandTopTab::home));
    EXPECT_EQ(vm().fileDrop().fileDropOpeningSourceMorphProgress(), 1);
    EXPECT_EQ(vm().fileDrop().fileDropShellCanvasSize(),
              IslandFileDropLayout::openingCanvasSize(vm().fileDrop().fileDropOpeningSourceSize(), settings->island().bounceLevel()));
    EXPECT_EQ(vm().fileDrop().fileDropSourceShellOpacity(), 1);
    // The island's content stays mounted so that it can fade out, while its runtime stops at once.
    // The content is unmounted when the opening ends, at t0 + 0.48.
    EXPECT_TRUE(vm().shouldMountExpandedContent());
    EXPECT_FALSE(vm().isExpandedRuntimeActive());
    // Runs the steps that are due now without moving time. The fade to 0 is such a step, so the
    // opacity of 1 is set first and gives the animation a value to start from.
    advance(0);
    EXPECT_EQ(vm().fileDrop().fileDropSourceShellOpacity(), 0);
    EXPECT_EQ(vm().lastAnimation(P::fileDropSourceShellOpacity), Animation::easeOut(0.12));
    advance(2);
    EXPECT_EVENT_AT(recorder(), shouldMountExpandedContent, "false", t0 + openingTime);
}

// With reduced motion the shell starts at the capsule's size and is eased to full size by a step
// due at once. The keyframe trigger stays at 0.
TEST_F(ChooserTest, ReducedMotionGrowsTheShellWithoutKeyframes)
{
    accessibility.setReduceMotion(true);
    make();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    EXPECT_FALSE(vm().fileDrop().usesFileDropOpeningKeyframes());
    EXPECT_EQ(vm().fileDrop().fileDropOpeningAnimationTrigger(), 0);
    EXPECT_EQ(vm().fileDrop().fileDropShellSize(), QSizeF(300, 24));
    EXPECT_EQ(vm().fileDrop().fileDropShellMorphProgress(), 0);
    advance(0);
    EXPECT_EQ(vm().fileDrop().fileDropShellSize(), QSizeF(560, 176));
    EXPECT_EQ(vm().lastAnimation(P::fileDropShellSize), Animation::easeOut(0.18));
    advance(2);
    const auto three = recorder().first(P::fileDropVisibleItemCount, QStringLiteral("3"));
    ASSERT_TRUE(three);
    // The items wait for the 0.18 growth and 0.02 more, then appear together: the count goes to 3
    // at 0.20 and a count of 1 is never recorded.
    EXPECT_NEAR(three->time, 0.18 + 0.02, timeTolerance);
    EXPECT_EQ(three->animation, Animation::easeOut(0.12));
    EXPECT_FALSE(recorder().first(P::fileDropVisibleItemCount, QStringLiteral("1")));
}

// Three calls give two events, because naming the target that is already set must not start its
// animation again.
TEST_F(ChooserTest, HoverTargetAnimatesOnlyOnAChange)
{
    make();
    openChooser();
    vm().fileDrop().updateFileDropTarget(IslandFileDropTarget::staging);
    vm().fileDrop().updateFileDropTarget(IslandFileDropTarget::staging);
    vm().fileDrop().updateFileDropTarget(IslandFileDropTarget::airDrop);
    const auto targets = recorder().all(P::fileDropHoverTarget);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].value, QStringLiteral("staging"));
    EXPECT_EQ(targets[0].animation, Animation::easeOut(0.12));
    EXPECT_EQ(targets[1].value, QStringLiteral("airDrop"));
}

// The chooser opened over the open island, yet finishing leads to the capsule and not back to the
// island. The content fades at t0, the shell shrinks from t0 + 0.08, and after its 0.26 the
// chooser goes at t0 + 0.34.
TEST_F(ChooserTest, FinishingClosesToTheCapsule)
{
    showThreeModules();
    make();
    openAndSettle();
    openChooser();
    const double t0 = now();
    vm().fileDrop().finishFileDropInteraction();
    EXPECT_FALSE(vm().fileDrop().fileDropHoverTarget());
    EXPECT_FALSE(vm().fileDrop().fileDropPreviewName());
    EXPECT_EQ(vm().lastAnimation(P::fileDropPreviewName), Animation::easeOut(0.12));
    advance(2);
    const auto &r = recorder();
    EXPECT_EVENT_AT(r, fileDropContentOpacity, "0", t0);
    EXPECT_EQ(r.first(P::fileDropContentOpacity, QStringLiteral("0"))->animation, Animation::easeOut(0.08));
    EXPECT_EVENT_AT(r, fileDropShellSize, "300x24", t0 + 0.08);
    EXPECT_EQ(r.first(P::fileDropShellSize, QStringLiteral("300x24"))->animation, criticalSpring(0.26));
    EXPECT_EVENT_AT(r, isFileDropChooserVisible, "false", t0 + 0.34);
    EXPECT_EVENT_AT(r, presentationPhase, "collapsed", t0 + 0.34);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::idle);
    EXPECT_EQ(vm().compactContentRevealProgress(), 1);
    EXPECT_FALSE(vm().shouldMountExpandedContent());
}

// A finish at 0.2 falls inside the 0.48 of keyframes and is held until they end. The closing then
// runs from T: the shell shrinks at 0.56 and the chooser goes at 0.82.
TEST_F(ChooserTest, ADragThatEndsDuringTheKeyframesClosesOnceTheyEnd)
{
    make();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(0.2);
    vm().fileDrop().finishFileDropInteraction();
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    advance(2);
    const auto &r = recorder();
    EXPECT_EVENT_AT(r, fileDropShellSize, "300x24", openingTime + 0.08);
    EXPECT_EVENT_AT(r, isFileDropChooserVisible, "false", openingTime + 0.34);
    // The first item would have been due at 0.56, so the held finish has to cancel the reveal as
    // well.
    EXPECT_FALSE(r.first(P::fileDropVisibleItemCount, QStringLiteral("1")));
}

// The drag is back at 0.3, before the keyframes end at 0.48, so the held finish must be dropped;
// otherwise the chooser would close under the drag.
TEST_F(ChooserTest, ADragThatComesBackDuringTheKeyframesKeepsTheChooser)
{
    make();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(0.2);
    vm().fileDrop().finishFileDropInteraction();
    advance(0.1);
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    EXPECT_EQ(vm().fileDrop().fileDropOpeningAnimationTrigger(), 1); // the opening is not restarted
    advance(2);
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
}

TEST_F(ChooserTest, ADragThatComesBackWhileClosingResumes)
{
    for (bool reduceMotion : {false, true}) {
        accessibility.setReduceMotion(reduceMotion);
        make();
        openChooser();
        vm().fileDrop().finishFileDropInteraction();
        // With full motion, 0.12 lies between the start of the shrinking at 0.08 and the end of
        // the chooser at 0.34.
        advance(0.12); // the shell is shrinking back to the capsule
        ASSERT_TRUE(vm().fileDrop().isFileDropChooserVisible());
        const double t0 = now();
        vm().fileDrop().beginFileDrop(QStringLiteral("b.txt"));
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
        EXPECT_EQ(vm().fileDrop().fileDropContentOpacity(), 0);
        // One number serves twice: it is the length given to the growing animation and the delay
        // after which the content shows again.
        const double resume = reduceMotion ? 0.18 : 0.78;
        advance(3);
        const auto &r = recorder();
        // openChooser() cleared the recorder, so the first full size found here is the growth on
        // resuming, not the original opening.
        const auto grow = r.first(P::fileDropShellSize, QStringLiteral("560x176"));
        ASSERT_TRUE(grow);
        EXPECT_NEAR(grow->time, t0, timeTolerance);
        EXPECT_EQ(grow->animation, reduceMotion ? Animation::easeOut(resume) : criticalSpring(resume));
        const auto shown = r.all(P::fileDropContentOpacity).back();
        EXPECT_EQ(shown.value, QStringLiteral("1"));
        EXPECT_NEAR(shown.time, t0 + resume, timeTolerance);
        EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
        // The interrupted closing had its last step still to come, with full motion at t0 + 0.22.
        // If it ran, it would hide the chooser the drag had just brought back.
        EXPECT_FALSE(r.first(P::isFileDropChooserVisible, QStringLiteral("false"))) << reduceMotion;
    }
}

// The content fades for 0.1, the shell grows for 0.32, and at t0 + 0.42 the chooser hands over to
// the island's usual loading: cards at t0 + 0.55, expanded at t0 + 0.79, runtime at t0 + 0.84.
TEST_F(ChooserTest, ChoosingATabTurnsTheChooserIntoTheOpenIsland)
{
    showThreeModules();
    make();
    openChooser();
    const double t0 = now();
    vm().selectTopTab(IslandTopTab::files);
    EXPECT_EQ(vm().selectedTopTab(), IslandTopTab::files);
    // The target is held while the shell grows and must be empty again once the island is open.
    EXPECT_EQ(vm().fileDrop().fileDropRestorationTarget(), IslandTopTab::files);
    EXPECT_EQ(haptics.events().size(), 1u);
    advance(3);
    const auto &r = recorder();
    const QSizeF files = IslandShellLayout::contentSize(*settings, IslandTopTab::files);
    EXPECT_EQ(r.first(P::fileDropContentOpacity, QStringLiteral("0"))->animation, Animation::easeOut(0.1));
    const auto grow = r.all(P::fileDropShellSize).back();
    EXPECT_EQ(grow.value, describe(vm(), P::fileDropShellSize));
    EXPECT_EQ(vm().fileDrop().fileDropShellSize(), files);
    EXPECT_NEAR(grow.time, t0 + 0.1, timeTolerance);
    EXPECT_EQ(grow.animation, criticalSpring(0.32));
    EXPECT_EVENT_AT(r, isFileDropChooserVisible, "false", t0 + 0.42);
    EXPECT_EVENT_AT(r, presentationPhase, "loadingContent", t0 + 0.42);
    EXPECT_EVENT_AT(r, visibleCardCount, "2", t0 + 0.42 + 0.13);
    EXPECT_EVENT_AT(r, presentationPhase, "expanded", t0 + 0.42 + 0.37);
    EXPECT_EVENT_AT(r, isExpandedRuntimeActive, "true", t0 + 0.42 + 0.42);
    EXPECT_FALSE(vm().fileDrop().fileDropRestorationTarget());
    EXPECT_TRUE(vm().shouldMountExpandedContent());
}

// A finish while pinned does not close the chooser but is not lost either: unpinning alone closes
// it, with no second finish.
TEST_F(ChooserTest, APinnedChooserStaysUntilUnpinned)
{
    make();
    openChooser();
    vm().hoverPin().togglePin();
    EXPECT_TRUE(vm().hoverPin().isPinned());
    vm().fileDrop().finishFileDropInteraction();
    advance(2);
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    vm().toggleExpandedByClick(); // the click toggle does nothing over the chooser
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());

    vm().hoverPin().togglePin();
    advance(2);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
}

TEST_F(ChooserTest, ALaterDragStillOpensAfterARestoreCutShortByACollapse)
{
    make();
    openChooser();
    vm().selectTopTab(IslandTopTab::files);
    // 0.45 is just past the handover at 0.42 and before the cards at 0.55, so the collapse cuts
    // off the rest of the restore.
    advance(0.45); // the chooser has become the open island, its content loading
    ASSERT_EQ(vm().presentationPhase(), Phase::loadingContent);
    vm().collapse();
    advance(2);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);

    // Nothing the cut restore left behind may keep a new drag from opening the chooser, or its
    // finish from closing it.
    vm().fileDrop().beginFileDrop(QStringLiteral("c.txt"));
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    vm().fileDrop().finishFileDropInteraction();
    advance(2);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
}

// A stray finish must leave an open island alone. The check for no events relies on
// openAndSettle() handing over an empty recorder.
TEST_F(ChooserTest, FinishWithoutAChooserDoesNothing)
{
    make();
    openAndSettle();
    const int generation = vm().presentationGeneration();
    vm().fileDrop().finishFileDropInteraction();
    EXPECT_EQ(vm().presentationGeneration(), generation);
    EXPECT_TRUE(recorder().events().empty());
}

// ---------------------------------------------------------------------------
// Switching the island off in the middle of any sequence

class ResetTest : public ViewModelFixture {};

// Runs ten sequences, each cut by a reset at six offsets, with a new model each time. After the
// reset no property may change and no haptic may play, and the model must be back at the closed
// capsule.
TEST_F(ResetTest, ResetLeavesEveryLaterStepInert)
{
    // A start function takes the fixture as an argument, so the lambdas in the table need no
    // capture. It leaves its sequence running; the loop below adds the offset.
    struct Case {
        const char *name;
        std::function<void(ResetTest &)> start;
    };
    const Case cases[] = {
        {"hover opening",
         [](ResetTest &t) {
             t.vm().hoverPin().setCameraHoverActive(true);
             t.vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
         }},
        {"click opening", [](ResetTest &t) { t.vm().toggleExpandedByClick(); }},
        {"collapse",
         [](ResetTest &t) {
             t.openAndSettle();
             t.vm().collapse();
         }},
        {"reversed collapse",
         [](ResetTest &t) {
             t.openAndSettle();
             t.vm().collapse();
             t.advance(0.2);
             t.vm().expand();
         }},
        {"tab switch",
         [](ResetTest &t) {
             t.openAndSettle();
             t.vm().selectTopTab(IslandTopTab::files);
         }},
        {"pin",
         [](ResetTest &t) {
             t.vm().hoverPin().togglePin();
         }},
        {"scheduled collapse",
         [](ResetTest &t) {
             t.openAndSettle();
             // Offsets below 0.2 reset while the collapse is still waiting, the later ones after
             // it has begun.
             t.vm().hoverPin().scheduleCollapse(0.2);
         }},
        {"chooser opening", [](ResetTest &t) { t.vm().fileDrop().beginFileDrop(QStringLiteral("a.txt")); }},
        {"chooser closing",
         [](ResetTest &t) {
             t.vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
             t.advance(2);
             t.vm().fileDrop().finishFileDropInteraction();
         }},
        {"chooser to tab",
         [](ResetTest &t) {
             t.vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
             t.advance(2);
             t.vm().selectTopTab(IslandTopTab::clipboard);
         }},
    };
    for (const auto &c : cases) {
        // For the chooser's opening, 0.3 falls within the keyframes, 0.5 between their end at 0.48
        // and the first item at 0.56, and 0.9 after the last item.
        for (double offset : {0.0, 0.05, 0.1, 0.3, 0.5, 0.9}) {
            make();
            // Started by hand, so that the check that it is stopped means something in every case.
            vm().playbackProvider().start();
            c.start(*this);
            advance(offset);
            vm().resetForIslandDisabled();
            const double resetAt = now();
            haptics.clear();
            advance(5);
            // Takes only what came later than the reset; the reset's own changes are expected and
            // carry the time resetAt.
            const auto later = recorder().after(resetAt);
            EXPECT_TRUE(later.empty()) << c.name << " +" << offset << ": "
                                       << (later.empty() ? "" : qPrintable(describe(vm(), later.front().property)));
            EXPECT_TRUE(haptics.events().empty()) << c.name << " +" << offset;
            EXPECT_EQ(vm().presentationPhase(), Phase::collapsed) << c.name;
            EXPECT_EQ(vm().hoverPin().hoverPhase(), Hover::idle) << c.name;
            EXPECT_FALSE(vm().hoverPin().isPinned()) << c.name;
            EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible()) << c.name;
            EXPECT_FALSE(vm().isExpandedRuntimeActive()) << c.name;
            EXPECT_FALSE(vm().hoverPin().hasScheduledCollapse()) << c.name;
            EXPECT_EQ(vm().shellAnimationState(), IslandShellAnimationState::closed()) << c.name;
            EXPECT_EQ(vm().compactContentRevealProgress(), 1) << c.name;
            EXPECT_FALSE(vm().playbackProvider().isStarted()) << c.name;
        }
    }
}

// Separates what a reset keeps from what it drops. The chosen tab, the capsule's mode and the
// pending file authorisation survive; the alert request and the external frame do not.
TEST_F(ResetTest, ResetIsWithoutAnimationAndKeepsTabModeAndRequests)
{
    make();
    vm().selectTopTab(IslandTopTab::files);
    vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::lyrics);
    vm().relay().requestFileDataAuthorization(false);
    vm().relay().presentStandaloneAlert(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    openAndSettle();
    vm().hoverPin().togglePin();
    vm().relay().setExternalInteractiveFrame(QRectF(10, 10, 200, 300));
    // Leaves only the reset's own changes for the loop below, since opening and pinning may record
    // animated ones.
    recorder().clear();
    vm().resetForIslandDisabled();
    for (const auto &event : recorder().events())
        EXPECT_EQ(event.animation, Animation::none()) << int(event.property);
    EXPECT_EQ(vm().selectedTopTab(), IslandTopTab::files);
    EXPECT_EQ(vm().capsule().compactContentMode(), CompactCapsuleContentMode::lyrics);
    EXPECT_TRUE(vm().relay().pendingFileAuthorizationRequest());
    EXPECT_FALSE(vm().relay().pendingAlertRequest());
    EXPECT_FALSE(vm().relay().externalInteractiveFrame());
}
