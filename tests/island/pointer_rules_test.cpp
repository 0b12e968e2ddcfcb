/*
 * Puts hand-built pointer states to the decision functions of IslandPointerRules and compares the
 * action that comes back, with no window, pointer or clock involved. Most tests are a table:
 * modes() turns a phase and a list of flags into PointerModes, the row adds the plain booleans the
 * function takes beside it, and a loop checks each row under its name. Rows that set several
 * conditions at once fix which one wins, so the order of the tests inside a rule matters as much
 * as its results. No state passes from one row to the next.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "island/pointer/IslandPointerRules.h"

using namespace IslandPointerRules;
using Phase = IslandPresentationPhase;

namespace {

// One enumerator for each PointerModes flag the rows set, so that a row lists only what is on, in
// any order.
enum class RuleMode { chooser, modal, drag, button, fresh, inArea, hold, sheet };

// Builds on a default PointerModes: a flag that is not listed keeps the struct's default, which
// the rows count on being off. For example, modes(closed, {fresh, inArea}) is the collapsed phase
// with freshEntryRequired and pointerInSuppressionRect set.
PointerModes modes(Phase phase, std::initializer_list<RuleMode> on = {})
{
    PointerModes m;
    m.phase = phase;
    for (RuleMode mode : on) {
        // There is no default label, so an enumerator added without its case would set nothing
        // here and its rows would test the bare phase.
        switch (mode) {
        case RuleMode::chooser:
            m.chooserVisible = true;
            break;
        case RuleMode::modal:
            m.presentingModal = true;
            break;
        case RuleMode::drag:
            m.externalFileDrag = true;
            break;
        case RuleMode::button:
            m.buttonPressed = true;
            break;
        case RuleMode::fresh:
            m.freshEntryRequired = true;
            break;
        case RuleMode::inArea:
            m.pointerInSuppressionRect = true;
            break;
        case RuleMode::hold:
            m.postAlertHold = true;
            break;
        case RuleMode::sheet:
            m.attachedSheet = true;
            break;
        }
    }
    return m;
}

// The two phases most rows use; a row about a phase in between spells it out.
constexpr Phase open = Phase::expanded;
constexpr Phase closed = Phase::collapsed;

} // namespace

// The first row has a drag, a hold, the corridor and the pointer on the island all at once and
// still expects holdOpen: the drag is decided first. Without the drag the same booleans give
// keepForTabTransition, and the hold counts only once the corridor has let go and the pointer is
// off the island.
TEST(IslandPointerRules, PointerExitFollowsTheModesInPriorityOrder)
{
    struct Case {
        const char *name;
        // The member hides the function modes() only inside the struct; the rows are initialised
        // in the test's own scope, where the name is still the function.
        PointerModes modes;
        bool corridorHolds;
        bool onIsland;
        ExitAction expected;
    } cases[] = {
        {"a file drag holds the island before anything else", modes(open, {RuleMode::drag, RuleMode::hold}), true, true,
         ExitAction::holdOpen},
        {"a modal holds it", modes(open, {RuleMode::modal}), false, false, ExitAction::holdOpen},
        {"an attached sheet holds it", modes(open, {RuleMode::sheet}), false, false, ExitAction::holdOpen},
        {"the corridor comes before the island test", modes(open, {RuleMode::hold}), true, true,
         ExitAction::keepForTabTransition},
        {"back on the island ends the hold", modes(open, {RuleMode::hold}), false, true, ExitAction::pointerOnIsland},
        {"off the island during the hold", modes(open, {RuleMode::hold}), false, false, ExitAction::holdAfterAlert},
        {"off the island otherwise collapses", modes(open), false, false, ExitAction::collapse},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so a failed expectation names its row and the remaining
        // rows still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exitAction(c.modes, c.corridorHolds, c.onIsland), c.expected);
    }
}

// Chooser and modal win over a drag or a held button, and those win over a required fresh entry.
// Only with none of them set does the phase decide, and loadingContent then counts as open just as
// expanded does.
TEST(IslandPointerRules, PanelEntryAndExit)
{
    struct Case {
        const char *name;
        PointerModes modes;
        bool inside;
        // Apart from inside because the panel reaches beyond the island: inside but not on the
        // island expects collapseIfOutside, not keepOpen.
        bool onIsland;
        PanelEntryAction expected;
    } cases[] = {
        {"the chooser holds, even during a drag", modes(open, {RuleMode::chooser, RuleMode::drag}), false, false,
         PanelEntryAction::holdOpen},
        {"a modal holds", modes(open, {RuleMode::modal, RuleMode::button}), false, false, PanelEntryAction::holdOpen},
        {"a drag only cancels the expansion", modes(closed, {RuleMode::drag}), true, true,
         PanelEntryAction::cancelPendingExpand},
        {"a held button only cancels the expansion", modes(closed, {RuleMode::button, RuleMode::fresh}), true, true,
         PanelEntryAction::cancelPendingExpand},
        {"fresh entry with the pointer in the area", modes(closed, {RuleMode::fresh, RuleMode::inArea}), true, true,
         PanelEntryAction::keepSuppression},
        {"fresh entry with the pointer out of the area", modes(closed, {RuleMode::fresh}), true, true,
         PanelEntryAction::releaseSuppression},
        {"entering onto the open island", modes(open), true, true, PanelEntryAction::keepOpen},
        {"entering the panel beside the open island", modes(open), true, false, PanelEntryAction::collapseIfOutside},
        {"leaving the open island", modes(Phase::loadingContent), false, false, PanelEntryAction::collapseIfOutside},
        {"entering or leaving around the capsule", modes(closed), false, false, PanelEntryAction::updateCompactHover},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelEntryAction(c.modes, c.inside, c.onIsland), c.expected);
    }
}

// Each state goes to two functions, which may answer differently: for a held button the outline
// rule cancels the pending expansion while the move rule ignores it.
TEST(IslandPointerRules, CapsuleHover)
{
    struct Case {
        const char *name;
        PointerModes modes;
        bool onCapsule;
        // On the collapsed capsule with no flags, something happens only when this differs from
        // onCapsule: true and false begins the preview, false and true restores the capsule, true
        // and true changes nothing.
        bool hoverActive;
        CapsuleHoverAction outline;
        CompactHoverAction move;
    } cases[] = {
        {"onto the outline", modes(closed), true, false, CapsuleHoverAction::beginPreview,
         CompactHoverAction::beginPreview},
        {"off the outline", modes(closed), false, true, CapsuleHoverAction::restoreCapsule,
         CompactHoverAction::restoreCapsule},
        {"no change", modes(closed), true, true, CapsuleHoverAction::unchanged, CompactHoverAction::unchanged},
        {"a held button", modes(closed, {RuleMode::button}), true, false, CapsuleHoverAction::cancelPendingExpand,
         CompactHoverAction::ignore},
        {"a file drag", modes(closed, {RuleMode::drag}), true, false, CapsuleHoverAction::cancelPendingExpand,
         CompactHoverAction::ignore},
        {"the chooser", modes(open, {RuleMode::chooser}), true, false, CapsuleHoverAction::cancelPendingExpand,
         CompactHoverAction::ignore},
        {"fresh entry, in the area", modes(closed, {RuleMode::fresh, RuleMode::inArea}), true, false,
         CapsuleHoverAction::cancelPendingExpand, CompactHoverAction::keepSuppression},
        {"fresh entry, out of the area", modes(closed, {RuleMode::fresh}), true, false,
         CapsuleHoverAction::releaseSuppressionAndCancelExpand, CompactHoverAction::releaseSuppression},
        {"the open island ignores moves over the capsule area", modes(open), true, false,
         CapsuleHoverAction::unchanged, CompactHoverAction::ignore},
        {"the closing island records no hover either", modes(Phase::collapsingShell), true, false,
         CapsuleHoverAction::unchanged, CompactHoverAction::ignore},
        {"leaving the capsule area of the open island ends a hover", modes(open), false, true,
         CapsuleHoverAction::restoreCapsule, CompactHoverAction::ignore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capsuleHoverAction(c.modes, c.onCapsule, c.hoverActive), c.outline);
        EXPECT_EQ(compactHoverAction(c.modes, c.onCapsule, c.hoverActive), c.move);
    }
}

TEST(IslandPointerRules, PointerMoves)
{
    struct Case {
        const char *name;
        PointerModes modes;
        bool suppressed;
        // Expected from endsExternalFileDrag alone. It does not alter the move's action: both
        // collapsed drag rows expect updateCompactHover, whether the drag ends or goes on.
        bool endsDrag;
        PointerMoveAction expected;
    } cases[] = {
        {"the chooser holds the island", modes(open, {RuleMode::chooser, RuleMode::drag}), false, false,
         PointerMoveAction::holdChooser},
        {"suppressed after a drop", modes(closed, {RuleMode::fresh}), true, false, PointerMoveAction::suppressed},
        {"the open island checks the pointer", modes(open), false, false, PointerMoveAction::reconcileOpenIsland},
        {"the capsule follows the outline", modes(closed), false, false, PointerMoveAction::updateCompactHover},
        {"a drag over with no button and no chooser ended elsewhere", modes(closed, {RuleMode::drag}), false, true,
         PointerMoveAction::updateCompactHover},
        {"a drag with a held button goes on", modes(closed, {RuleMode::drag, RuleMode::button}), false, false,
         PointerMoveAction::updateCompactHover},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endsExternalFileDrag(c.modes), c.endsDrag);
        EXPECT_EQ(pointerMoveAction(c.modes, c.suppressed), c.expected);
    }
}

TEST(IslandPointerRules, FreshEntryAfterADrop)
{
    struct Case {
        const char *name;
        PointerModes modes;
        bool allowsRelease;
        bool onCapsule;
        // Filled by position, so reordering the members of FreshEntryDecision would change what
        // the rows mean. The last two values are true together only when the pointer has left the
        // area, release is allowed, it is on the capsule and the phase is collapsed.
        FreshEntryDecision expected;
    } cases[] = {
        {"not required", modes(closed), true, true, {false, false, false}},
        {"still in the area", modes(closed, {RuleMode::fresh, RuleMode::inArea}), true, true, {true, false, false}},
        {"left the area, no release asked", modes(closed, {RuleMode::fresh}), false, true, {true, true, false}},
        {"left the area and back on the capsule", modes(closed, {RuleMode::fresh}), true, true, {false, true, true}},
        {"left the area, not on the capsule", modes(closed, {RuleMode::fresh}), true, false, {true, true, false}},
        {"left the area while the island opens", modes(Phase::expandingShell, {RuleMode::fresh}), true, true,
         {true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(freshEntryAfterFileDrop(c.modes, c.allowsRelease, c.onCapsule), c.expected);
    }
}

// An island on its way closed is left alone, even with the pointer on it while the shell
// collapses; one still expanding is already treated as open.
TEST(IslandPointerRules, ReconcileAndExitDelay)
{
    EXPECT_EQ(reconcileAction(modes(closed), false), ReconcileAction::none);
    EXPECT_EQ(reconcileAction(modes(Phase::hidingContent), false), ReconcileAction::none);
    EXPECT_EQ(reconcileAction(modes(Phase::collapsingShell), true), ReconcileAction::none);
    EXPECT_EQ(reconcileAction(modes(open), false), ReconcileAction::collapseIfOutside);
    EXPECT_EQ(reconcileAction(modes(Phase::expandingShell), true), ReconcileAction::keepOpen);

    // The result is the time left from the second argument to the first, never below zero: 10.5
    // against 10 leaves 0.5, while 9 against 10 gives 0 rather than -1. No deadline also means no
    // wait.
    EXPECT_DOUBLE_EQ(exitCollapseDelay(std::nullopt, 10), 0);
    EXPECT_DOUBLE_EQ(exitCollapseDelay(10.5, 10), 0.5);
    EXPECT_DOUBLE_EQ(exitCollapseDelay(10, 10), 0);
    EXPECT_DOUBLE_EQ(exitCollapseDelay(9, 10), 0);
}
