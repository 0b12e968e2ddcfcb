/*
 * Checks how pointer moves, clicks, file drags and alerts open the island, hold it open or let it
 * collapse. The tests move a fake pointer, advance the virtual clock and then read the
 * presentation phase, the hover phase and the tracker's own flags. Many run a table of cases on
 * one fixture, so each pass has to undo its pins, holds and tab changes and wait for the collapse
 * before the next one starts. Immediate effects are checked right after a move, and delayed ones
 * after advancing the clock.
 */
#include <gtest/gtest.h>

#include "pointer_test_support.h"

#include "island/window/IslandPageAlerts.h"
#include "platform/testing/RecordingAlertPresenter.h"

using Phase = IslandPresentationPhase;
namespace Geometry = IslandPointerGeometry;

namespace {

// Adds to the pointer fixture the link from the drop chooser's visibility to the tracker, which
// the tests here need because they run without a drop controller.
class IslandPointerTrackerTest : public PointerFixture {
protected:
    // Opens the island and puts the pointer on its shell.
    void openWithPointerOnShell()
    {
        openAndSettle();
        // The shell is looked up after opening, because the tracker reports the shell as it is at
        // the time of the call.
        moveTo(shellRect().center());
        ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
    }
    void SetUp() override
    {
        // The base setup creates the view model and the tracker that the connection below needs.
        // With the tracker as its context, the connection ends when TearDown destroys the tracker,
        // so the callback cannot run on a reset pointer.
        PointerFixture::SetUp();
        // The chooser's observer tells the pointer layer at once.
        QObject::connect(&vm().fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, tracker.get(),
                         [this] { tracker->fileDropChooserVisibilityDidChange(vm().fileDrop().isFileDropChooserVisible()); });
    }

    // Closes the chooser after a drop, leaving the island collapsed.
    void dropClosesTheIsland()
    {
        // The callers put the pointer on the capsule first, because where it rests when the
        // chooser closes matters to what follows. The first wait lets the chooser appear, the
        // second lets it hide and the island collapse; the two assertions at the end confirm that
        // state.
        vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
        advance(2);
        vm().fileDrop().finishFileDropInteraction();
        advance(2);
        ASSERT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    }
};

// The panel's rectangle and the capsule's outline are told apart here: a corner counts as inside
// the panel but must not start a hover.
TEST_F(IslandPointerTrackerTest, HoverStartsOnTheOutlineAndNotInATransparentCorner)
{
    for (const bool pill : {true, false}) {
        SCOPED_TRACE(pill ? "floating pill" : "notch outline");
        host->floatingPill = pill;
        // Leaving first and waiting gives each outline a fresh entry, so the second pass does not
        // inherit a hover from the first.
        moveTo(farAway());
        advance(1);
        const QRectF capsule = capsuleRect();
        // The lower corners of the capsule's rectangle lie outside both outlines.
        for (const QPointF corner : {QPointF(capsule.left() + 1.5, capsule.top() + 1.5),
                                     QPointF(capsule.right() - 1.5, capsule.top() + 1.5)}) {
            moveTo(corner);
            // The point is 1.5 inside the rectangle on both axes, so a plain rectangle test would
            // take it for the capsule. Only the check against the rounded outline keeps the hover
            // phase idle.
            EXPECT_TRUE(tracker->isMouseInsidePanel());
            EXPECT_FALSE(tracker->isCameraAreaHovered());
            EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::idle);
        }
        moveTo(capsuleCentre());
        EXPECT_TRUE(tracker->isCameraAreaHovered());
        EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        // Resting there opens the island after the hover delay.
        advance(settings->island().hoverExpansionDelay() + 0.01);
        // Any phase other than collapsed will do, as the opening may still be under way 0.01 after
        // the delay.
        EXPECT_NE(vm().presentationPhase(), Phase::collapsed);
        moveTo(farAway());
        advance(3);
        EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    }
}

TEST_F(IslandPointerTrackerTest, LeavingTheOpenIslandCollapsesAtOnceUnlessPinned)
{
    // A delay of 2 makes the two paths easy to tell apart: moveTo runs pending work without
    // advancing the clock, so a collapse that waited for the delay would still show as expanded at
    // the check.
    settings->island().setCloseDelay(2);
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        openWithPointerOnShell();
        if (pinned)
            vm().hoverPin().togglePin();
        moveTo(farAway());
        EXPECT_EQ(vm().presentationPhase(), pinned ? Phase::expanded : Phase::hidingContent)
            << "no close delay on this path";
        // togglePin flips the state, so this second call takes back the first and lets the
        // collapse below start from an unpinned island.
        if (pinned)
            vm().hoverPin().togglePin();
        vm().collapse();
        advance(3);
    }
}

TEST_F(IslandPointerTrackerTest, AFloatingPanelThatClosesLeavesAGracePeriod)
{
    // The centre, (1600, 450), lies right of the panel's frame, which ends at x = 1560, and below
    // its lower edge at 580. Nothing but the external frame can keep the island open there.
    const QRectF floating(1500, 300, 200, 300);
    for (const bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack ? "pointer comes back" : "pointer stays away");
        openWithPointerOnShell();
        vm().relay().setExternalInteractiveFrame(floating);
        clock.runPending();
        moveTo(floating.center());
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded) << "the floating panel counts as the island";
        // The floating panel goes away under a resting pointer, so no move reports that the
        // pointer is now off the island. The tracker sets a deadline instead of collapsing at
        // once.
        vm().relay().setExternalInteractiveFrame(std::nullopt);
        clock.runPending();
        ASSERT_TRUE(tracker->externalInteractionDismissGraceDeadline());
        advance(0.5);
        if (comesBack)
            moveTo(shellRect().center());
        // The waits close in on the deadline from both sides: 0.5 + 0.34 = 0.84 is still within
        // the grace period, and 0.84 + 0.02 = 0.86 is past it. A pointer that returned at 0.5
        // keeps the island open beyond that.
        advance(0.34);
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
        advance(0.02);
        EXPECT_EQ(vm().presentationPhase(), comesBack ? Phase::expanded : Phase::hidingContent);
        vm().collapse();
        advance(3);
        moveTo(farAway());
    }
}

TEST_F(IslandPointerTrackerTest, TheTabSwitchCorridorKeepsAStraightMoveAndEndsOnADetour)
{
    // Home wide with every module, a plain tab narrower.
    showModules(8);
    const QSizeF wide = IslandShellLayout::contentSize(*settings, IslandTopTab::home);
    const QSizeF narrow = IslandShellLayout::contentSize(*settings, IslandTopTab::files);
    // With both shells centred, a difference of more than 40 leaves more than 20 on each side. The
    // origin, halfway across that strip, is then more than 10 from the new shell, too far to count
    // as being on it already.
    ASSERT_GT(wide.width(), narrow.width() + 40);

    struct Case {
        const char *name;
        bool detour;
    } cases[] = {{"straight towards the new shell", false}, {"a detour off the corridor", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWithPointerOnShell();
        const QRectF oldShell = shellRect();
        const QRectF newShell = tracker->interactiveShellRect(narrow);
        // On the old shell, right of the new one, near the top they share.
        const QPointF origin(newShell.right() + (oldShell.right() - newShell.right()) / 2,
                             oldShell.y() + oldShell.height() - 20);
        moveTo(origin);
        vm().selectTopTab(IslandTopTab::files);
        // The call needs both shells: the one the pointer is leaving and the one it has to reach.
        // It comes after the pointer has been put on the origin, since the pointer's place decides
        // whether ownership begins.
        tracker->beginTabTransitionPointerOwnership(tracker->currentInteractiveShellRect(),
                                                    tracker->interactiveShellRect(narrow));
        ASSERT_TRUE(tracker->tabTransitionOwnership());
        // Waiting until the transition's canvas size is gone shows that ownership outlasts the
        // resize. From here on the corridor has to keep the island open for a pointer beside the
        // narrower shell.
        advance(1.5);
        ASSERT_FALSE(vm().tabTransitionCanvasSize());
        if (c.detour) {
            // The move goes 60 down but only 5 towards the new shell, so it heads out of the
            // corridor. Ownership ends with it and the island starts to collapse in the same turn.
            moveTo(origin + QPointF(-5, -60));
            EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);
            EXPECT_FALSE(tracker->tabTransitionOwnership());
        } else {
            // The target is 10 inside the new shell at the origin's height, so the path is level.
            // Five equal steps check the points between as well, because one jump to the target
            // would never test the corridor itself.
            const QPointF target(newShell.right() - 10, origin.y());
            for (int step = 1; step <= 5; ++step) {
                moveTo(origin + (target - origin) * (step / 5.0));
                EXPECT_EQ(vm().presentationPhase(), Phase::expanded) << "step " << step;
            }
            // Leaving the new shell away from the corridor closes the island.
            moveTo(QPointF(newShell.center().x(), newShell.y() - 40));
            EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);
            EXPECT_FALSE(tracker->tabTransitionOwnership());
        }
        vm().collapse();
        advance(3);
        // The wide home tab has to be back before the next case, which again takes its old shell
        // from the open island.
        vm().selectTopTab(IslandTopTab::home);
        moveTo(farAway());
    }
}

TEST_F(IslandPointerTrackerTest, NoCorridorForAPointerOnTheNewShellOrOffTheOldOne)
{
    // The old shell covers x 500 to 1100 and the new one x 600 to 1000, and every test point has y
    // = 950, inside both. So x alone decides: 1050 is on the old shell and 50 off the new; 1003 is
    // 3 off the new and counts as there; 1105 is 5 off the old and too far; 1103 is 3 off it and
    // still counts.
    const QRectF oldShell(500, 800, 600, 280);
    const QRectF newShell(600, 900, 400, 180);
    struct Case {
        const char *name;
        QPointF pointer;
        bool corridor;
    } cases[] = {
        {"on the old shell only", QPointF(1050, 950), true},
        {"within 4 of the new shell", QPointF(1003, 950), false},
        {"more than 4 off the old shell", QPointF(1105, 950), false},
        {"within 4 of the old shell", QPointF(1103, 950), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pointer.moveTo(host->space.toQt(c.pointer));
        // The cases share one tracker. The first leaves an ownership behind, so the second passes
        // only if that one is gone as well as no new one begun.
        tracker->beginTabTransitionPointerOwnership(oldShell, newShell);
        EXPECT_EQ(tracker->tabTransitionOwnership().has_value(), c.corridor);
    }
}

// Covers both orders: a button already down when the pointer arrives, and one pressed after the
// preview has begun.
TEST_F(IslandPointerTrackerTest, AHeldButtonSuppressesHover)
{
    // Held before reaching the capsule: no preview at all.
    pointer.setButtons(Qt::LeftButton);
    moveTo(capsuleCentre());
    advance(1);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::idle);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    pointer.setButtons({});
    // Leaving with the button up makes the next move onto the capsule a fresh entry, which the
    // second half needs for its preview.
    moveTo(farAway());

    // Pressed while the expansion waits: the expansion is cancelled.
    moveTo(capsuleCentre());
    ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
    pointer.press();
    // The pointer moves by 3 and stays near the capsule's centre, so it is the button and not a
    // departure that stops the expansion.
    moveTo(capsuleCentre() + QPointF(3, 0));
    advance(1);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_FALSE(vm().hoverPin().isCameraHoverActive());
}

// Two things hold hover back after such a drop: an area around the capsule that the pointer must
// leave, and a flag that lasts until it enters the capsule again.
TEST_F(IslandPointerTrackerTest, AfterADropClosedTheIslandHoverWaitsForAFreshEntry)
{
    moveTo(capsuleCentre());
    dropClosesTheIsland();
    const QRectF area = *tracker->fileDropHoverSuppressionRect();
    EXPECT_EQ(area.size(), QSizeF(576, 192));
    EXPECT_TRUE(tracker->requiresFreshNotchHoverAfterFileDrop());

    struct Step {
        const char *name;
        QPointF at;
        bool areaKept;
        bool freshRequired;
        IslandHoverPhase hover;
    } steps[] = {
        {"resting on the capsule", capsuleCentre() + QPointF(2, 0), true, true, IslandHoverPhase::idle},
        {"in the area beside the capsule", capsuleCentre() + QPointF(250, -100), true, true, IslandHoverPhase::idle},
        {"out of the area", capsuleCentre() + QPointF(0, -250), false, true, IslandHoverPhase::idle},
        {"back in the area, off the capsule", capsuleCentre() + QPointF(200, -50), false, true,
         IslandHoverPhase::idle},
        {"back on the capsule", capsuleCentre(), false, false, IslandHoverPhase::preview},
    };
    // The steps build on each other and must keep their order. With the area 576 wide, an offset
    // of 250 stays within its half width of 288, while 250 down exceeds its height of 192. Leaving
    // drops the area for good, yet the flag stays through the return beside the capsule and clears
    // only on the capsule, where the preview starts.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        moveTo(s.at);
        EXPECT_EQ(tracker->fileDropHoverSuppressionRect().has_value(), s.areaKept);
        EXPECT_EQ(tracker->requiresFreshNotchHoverAfterFileDrop(), s.freshRequired);
        EXPECT_EQ(vm().hoverPin().hoverPhase(), s.hover);
    }
}

// A pointer moved by a program (a warp, as xdotool's mousemove does) makes no
// device motion: nothing reports it leaving the chooser's area after a drop.
// While hover waits for that, the pointer is asked for now and then, so the
// first return onto the capsule opens the island all the same.
TEST_F(IslandPointerTrackerTest, APointerWarpedOutOfTheDropAreaAndBackIsAFreshEntry)
{
    moveTo(capsuleCentre());
    dropClosesTheIsland();
    ASSERT_TRUE(tracker->fileDropHoverSuppressionRect());

    // Resting in the area, the question changes nothing.
    advance(1);
    EXPECT_TRUE(tracker->fileDropHoverSuppressionRect());
    // Unlike moveTo, the warp sends no move, so the tracker can learn of it only by asking. The
    // point is 400 down, well past the area's height of 192, and one check interval is enough to
    // notice.
    pointer.warpTo(host->space.toQt(capsuleCentre() + QPointF(0, -400)));
    advance(IslandPointerTracker::fileDropAreaCheckInterval);
    EXPECT_FALSE(tracker->fileDropHoverSuppressionRect()) << "the pointer left the area";
    // The count is taken once the area is gone. If it stayed the same over the next 2, the
    // repeated asking has ended and does not go on while the island is idle.
    const int asked = pointer.refreshCount;
    advance(2);
    EXPECT_EQ(pointer.refreshCount, asked) << "no more questions once it has left";

    // Back by another warp: the window's own enter reports it (a move).
    moveTo(capsuleCentre());
    EXPECT_FALSE(tracker->requiresFreshNotchHoverAfterFileDrop());
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview) << "the first return is a fresh entry";
}

// The counterpart of a drop that closes the island: the chooser hides here because another tab is
// selected. The tracker gets the same visibility change, but with the island expanded it must set
// neither the area nor the flag.
TEST_F(IslandPointerTrackerTest, AChooserThatHidesWhileTheIslandStaysOpenAsksNoFreshEntry)
{
    openAndSettle();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(2);
    vm().selectTopTab(IslandTopTab::files);
    advance(1);
    ASSERT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_FALSE(tracker->fileDropHoverSuppressionRect());
    EXPECT_FALSE(tracker->requiresFreshNotchHoverAfterFileDrop());
}

// Two ways for a drag to end are covered: a move with no button down, and an explicit report that
// the session is over.
TEST_F(IslandPointerTrackerTest, AFileDragHoldsTheIslandUntilItEnds)
{
    openWithPointerOnShell();
    tracker->handleExternalFileDragSessionChanged(true);
    EXPECT_EQ(host->reconciliationCancels, 1);
    // The button goes down before the move, because a move without one makes the tracker forget
    // the drag, as the second half shows.
    pointer.setButtons(Qt::LeftButton);
    moveTo(farAway());
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_TRUE(tracker->isExternalFileDragSessionActive());

    // The button came up elsewhere: the next move forgets the drag and
    // finds the pointer off the island.
    pointer.setButtons({});
    moveTo(farAway() + QPointF(5, 5));
    EXPECT_FALSE(tracker->isExternalFileDragSessionActive());
    EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);

    // A session that ends while the chooser is hidden re-checks visibility.
    tracker->handleExternalFileDragSessionChanged(true);
    tracker->handleExternalFileDragSessionChanged(false);
    // The whole list is compared, so this also shows that the drag forgotten on a move asked for
    // no check. The single 0.3 comes from the reported end.
    EXPECT_EQ(host->reconciliations, QList<double>{0.3});
}

// After an alert closes, an open island with the pointer off it is held open until a click or the
// pointer's return. Each row sets the state at closing and then the click that may end the hold.
TEST_F(IslandPointerTrackerTest, ThePostAlertHold)
{
    struct Case {
        const char *name;
        bool open;
        bool pointerOnIslandAtClose;
        bool pinned;
        bool holds;
        // Empty means no click at all, true a click on the shell, and false one far from the
        // island.
        std::optional<bool> clickOnIsland; // then the click
        Qt::MouseButton button;
        Phase after;
    } cases[] = {
        {"click elsewhere collapses", true, false, false, true, false, Qt::LeftButton, Phase::hidingContent},
        {"right click elsewhere collapses", true, false, false, true, false, Qt::RightButton, Phase::hidingContent},
        {"middle click keeps the hold", true, false, false, true, false, Qt::MiddleButton, Phase::expanded},
        {"click on the shell ends only the hold", true, false, false, true, true, Qt::LeftButton, Phase::expanded},
        {"pinned stays open", true, false, true, true, false, Qt::LeftButton, Phase::expanded},
        {"pointer on the island: no hold", true, true, false, false, std::nullopt, Qt::LeftButton, Phase::expanded},
        {"collapsed: no hold", false, false, false, false, std::nullopt, Qt::LeftButton, Phase::collapsed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.open)
            openWithPointerOnShell();
        if (c.pinned)
            vm().hoverPin().togglePin();
        ASSERT_TRUE(tracker->beginStandaloneModal());
        // A refused call must leave the first modal in force, as the single endStandaloneModal
        // below has to clear the flag.
        EXPECT_FALSE(tracker->beginStandaloneModal()) << "one modal at a time";
        // The alert took the pointer away.
        pointer.moveTo(host->space.toQt(c.pointerOnIslandAtClose ? shellRect().center() : farAway()));
        // Whether a hold starts is decided here, from the island's phase and the pointer's place
        // at this moment. That is why the pointer is moved before the call.
        tracker->endStandaloneModal();
        EXPECT_FALSE(tracker->isPresentingStandaloneAlert());
        EXPECT_EQ(tracker->isPostAlertHoldActive(), c.holds);
        if (c.holds) {
            // Moving about off the island does not collapse it.
            moveTo(farAway() + QPointF(10, 10));
            EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
        }
        if (c.clickOnIsland) {
            pointer.moveTo(host->space.toQt(*c.clickOnIsland ? shellRect().center() : farAway()));
            pointer.press(c.button);
            pointer.release(c.button);
            EXPECT_EQ(vm().presentationPhase(), c.after);
            // A left or right click ends the hold even where the island stays open, on the shell
            // or pinned. Only the middle button leaves it active.
            EXPECT_EQ(tracker->isPostAlertHoldActive(), c.button == Qt::MiddleButton);
        } else {
            EXPECT_EQ(vm().presentationPhase(), c.after);
        }
        // The middle click case still has its hold at this point, and it would carry over into the
        // next row.
        tracker->clearPostAlertExpandedHold();
        if (c.pinned)
            vm().hoverPin().togglePin();
        vm().collapse();
        advance(3);
        pointer.moveTo(host->space.toQt(farAway()));
    }
}

TEST_F(IslandPointerTrackerTest, TheHoldEndsWhenThePointerComesBack)
{
    openWithPointerOnShell();
    ASSERT_TRUE(tracker->beginStandaloneModal());
    // The pointer is moved while the modal is up, so that closing finds it off the island and
    // starts the hold.
    pointer.moveTo(host->space.toQt(farAway()));
    tracker->endStandaloneModal();
    ASSERT_TRUE(tracker->isPostAlertHoldActive());
    moveTo(shellRect().center());
    EXPECT_FALSE(tracker->isPostAlertHoldActive());
    // With the hold gone, leaving the shell collapses the island in the same turn, as it does
    // without any alert.
    moveTo(farAway());
    EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);
}

// An alert a page asks for, through the island's presenter: the open island
// stays open while the pointer is off it on the alert, whichever way the
// alert runs, also with the view model's own alert asked meanwhile; the
// hold after it follows once the last one closed.
TEST_F(IslandPointerTrackerTest, APagesAlertHoldsTheOpenIslandWhileItIsUp)
{
    // Runs `whileUp` inside each modal call, as the user's time with it.
    struct ModalAlerts final : AlertPresenter {
        std::function<void()> whileUp;
        // The callback runs before the call returns, so its checks see the state in the middle of
        // a modal alert.
        void runModal(const AlertContent &) override { whileUp(); }
        bool runConfirmation(const ConfirmationContent &) override
        {
            whileUp();
            return true;
        }
    };
    enum class Run { modal, choice, confirmation, presented };
    for (const Run run : {Run::modal, Run::choice, Run::confirmation, Run::presented}) {
        SCOPED_TRACE(int(run));
        openWithPointerOnShell();
        ModalAlerts modal;
        RecordingAlertPresenter recording;
        // The alert stays up until dismissPresented is called, which gives the test time to act
        // while it is shown.
        recording.keepsPresentedOpen = true;
        // The two presenters are unrelated classes, so one side is cast to the common base to give
        // the conditional expression a single type.
        IslandPageAlerts alerts(run == Run::presented ? static_cast<AlertPresenter &>(recording) : modal);
        alerts.setTracker(tracker.get());
        // While up: the pointer goes down onto the alert, time passes.
        std::optional<Phase> underTheAlert;
        // The same checks serve all four ways of running an alert. They capture by reference, and
        // the phase is stored only here.
        modal.whileUp = [&] {
            EXPECT_TRUE(tracker->isPresentingStandaloneAlert());
            EXPECT_FALSE(tracker->beginStandaloneModal()) << "the view model's alert waits for it";
            moveTo(farAway());
            advance(2);
            underTheAlert = vm().presentationPhase();
        };
        const AlertContent alert{QStringLiteral("文件操作失败"), QStringLiteral("x"), QStringLiteral("知道了")};
        switch (run) {
        case Run::modal:
            alerts.runModal(alert);
            break;
        case Run::choice:
            alerts.runModalChoice(alert);
            break;
        case Run::confirmation:
            EXPECT_TRUE(alerts.runConfirmation({QStringLiteral("移到回收站？"), {}, QStringLiteral("取消"),
                                                QStringLiteral("移到回收站"), true}));
            break;
        case Run::presented: {
            bool dismissed = false;
            // present returns while the alert is still up, so the test runs the checks itself and
            // then dismisses it. The handle stays in scope over both steps.
            auto handle = alerts.present(alert, [&] { dismissed = true; });
            modal.whileUp();
            recording.dismissPresented();
            EXPECT_TRUE(dismissed);
            break;
        }
        }
        // The optional starts empty and an empty one does not equal expanded, so this also fails
        // if the checks never ran.
        EXPECT_EQ(underTheAlert, Phase::expanded) << "the island closed under the alert";
        EXPECT_FALSE(tracker->isPresentingStandaloneAlert());
        EXPECT_TRUE(tracker->isPostAlertHoldActive());
        tracker->clearPostAlertExpandedHold();
        vm().collapse();
        advance(3);
        pointer.moveTo(host->space.toQt(farAway()));
    }
}

TEST_F(IslandPointerTrackerTest, WhereClicksLandOnThePanel)
{
    // The region is in panel coordinates with y growing downwards, while the test's points have y
    // growing upwards. The lambda flips y within the host's frame, as dragAt does in the support
    // header.
    const auto local = [this](QPointF p) {
        return QPointF(p.x() - host->frame.x(), host->frame.y() + host->frame.height() - p.y());
    };
    const QRectF capsule = capsuleRect();
    QPainterPath region = tracker->interactiveRegion();
    EXPECT_TRUE(region.contains(local(capsule.center())));
    EXPECT_FALSE(region.contains(local(QPointF(capsule.left() + 1, capsule.top() + 1))));
    // Subtracting from y goes down, so this point is 40 below the capsule's centre and has to let
    // clicks through.
    EXPECT_FALSE(region.contains(local(capsule.center() - QPointF(0, 40))));

    openAndSettle();
    region = tracker->interactiveRegion();
    const QRectF shell = shellRect();
    EXPECT_TRUE(region.contains(local(QPointF(shell.left() - 1.5, shell.center().y()))));
    // The region reaches a little past the shell: 1.5 outside its left edge still takes clicks,
    // and 3 outside does not.
    EXPECT_FALSE(region.contains(local(QPointF(shell.left() - 3, shell.center().y()))));

    // A floating panel overlapping the shell leaves no hole where they overlap.
    vm().relay().setExternalInteractiveFrame(QRectF(shell.center() - QPointF(50, 50), QSizeF(100, 100)));
    region = tracker->interactiveRegion();
    // A QPainterPath fills by the odd-even rule unless told otherwise, so simply adding two
    // overlapping shapes would leave their common part empty. The shell's centre lies in both.
    EXPECT_TRUE(region.contains(local(shell.center())));
    vm().relay().setExternalInteractiveFrame(std::nullopt);

    // Content hanging below the shell: the whole panel takes clicks.
    vm().setExpandedContentOverflowHeight(40);
    region = tracker->interactiveRegion();
    // The point is 1 inside the panel's lower left corner, far from the shell, so it can be hit
    // only if the region covers the whole panel.
    EXPECT_TRUE(region.contains(local(QPointF(host->frame.left() + 1, host->frame.top() + 1))));
    EXPECT_TRUE(region.contains(local(shell.center())));
    // This check takes the point in island coordinates, so it is passed without the conversion
    // used for the region.
    EXPECT_TRUE(tracker->isPointerInsidePanel(QPointF(host->frame.left() + 1, host->frame.top() + 1)));
}

// Switching the island off has to stop the monitors and also clear what a drop left behind, or a
// later start would hold hover back.
TEST_F(IslandPointerTrackerTest, MonitorsFollowTheIslandSwitch)
{
    EXPECT_TRUE(pointer.isRunning());
    tracker->handleExternalFileDragSessionChanged(true);
    moveTo(capsuleCentre());
    dropClosesTheIsland();
    tracker->resetForIslandDisabled();
    EXPECT_FALSE(pointer.isRunning());
    EXPECT_FALSE(tracker->isExternalFileDragSessionActive());
    EXPECT_FALSE(tracker->fileDropHoverSuppressionRect());
    EXPECT_FALSE(tracker->requiresFreshNotchHoverAfterFileDrop());

    // Without monitors nothing moves the island.
    moveTo(capsuleCentre() + QPointF(1, 0));
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::idle);
    tracker->installPointerMonitors();
    EXPECT_TRUE(pointer.isRunning());
    // The first entry after reinstalling brings the preview at once, which it could not do if the
    // flag for a fresh entry had survived the reset.
    moveTo(capsuleCentre());
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
}

// Hover reaches the tracker in two ways: the panel's own tracking, which needs a visible panel,
// and the pointer monitors, which do not.
TEST_F(IslandPointerTrackerTest, AHiddenPanelTracksNothing)
{
    host->visible = false;
    moveTo(capsuleCentre());
    EXPECT_FALSE(tracker->isMouseInsidePanel());
    EXPECT_FALSE(tracker->isCameraAreaHovered());
    // The pointer monitors still see the capsule.
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
}

} // namespace
