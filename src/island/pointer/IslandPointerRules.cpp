/*
 * Each function reads a PointerModes snapshot plus a few facts about the pointer and returns one
 * answer through a ladder of early returns, so the first matching check wins. Nothing is stored or
 * changed here; the caller applies the answer. Because the snapshot is passed by reference and
 * never refreshed, a caller that changes its flags must build a new one before it asks the next
 * question.
 */
#include "island/pointer/IslandPointerRules.h"

namespace IslandPointerRules {

bool isCollapsedOrClosing(IslandPresentationPhase phase)
{
    return phase == IslandPresentationPhase::collapsed || phase == IslandPresentationPhase::hidingContent
           || phase == IslandPresentationPhase::collapsingShell;
}

PanelEntryAction panelEntryAction(const PointerModes &m, bool inside, bool pointerOnIsland)
{
    if (m.chooserVisible || m.presentingModal)
        return PanelEntryAction::holdOpen;
    // Tested before the fresh-entry rule, so a drag or a held button leaves the suppression area
    // as it is, even when the pointer has left it.
    if (m.externalFileDrag || m.buttonPressed)
        return PanelEntryAction::cancelPendingExpand;
    // Neither answer ends the wait itself; releasing forgets only the area, and hover stays
    // blocked while freshEntryRequired is set.
    if (m.freshEntryRequired)
        return m.pointerInSuppressionRect ? PanelEntryAction::keepSuppression : PanelEntryAction::releaseSuppression;
    if (inside && pointerOnIsland)
        return PanelEntryAction::keepOpen;
    if (m.phase != IslandPresentationPhase::collapsed)
        return PanelEntryAction::collapseIfOutside;
    return PanelEntryAction::updateCompactHover;
}

CapsuleHoverAction capsuleHoverAction(const PointerModes &m, bool hovered, bool cameraHoverActive)
{
    if (m.externalFileDrag || m.buttonPressed || m.chooserVisible)
        return CapsuleHoverAction::cancelPendingExpand;
    if (m.freshEntryRequired)
        return m.pointerInSuppressionRect ? CapsuleHoverAction::cancelPendingExpand
                                          : CapsuleHoverAction::releaseSuppressionAndCancelExpand;
    // Hover already matches what is recorded, so a repeated report neither restarts the preview
    // nor restores the capsule twice.
    if (cameraHoverActive == hovered)
        return CapsuleHoverAction::unchanged;
    // Only the capsule takes a hover: one recorded while the island is open
    // or closing would start no preview and, once the island has closed,
    // would hide the pointer resting on the capsule from the hover check.
    if (hovered && m.phase != IslandPresentationPhase::collapsed)
        return CapsuleHoverAction::unchanged;
    return hovered ? CapsuleHoverAction::beginPreview : CapsuleHoverAction::restoreCapsule;
}

bool endsExternalFileDrag(const PointerModes &m)
{
    return m.externalFileDrag && !m.chooserVisible && !m.buttonPressed;
}

PointerMoveAction pointerMoveAction(const PointerModes &m, bool suppressedAfterDrop)
{
    if (m.chooserVisible)
        return PointerMoveAction::holdChooser;
    if (suppressedAfterDrop)
        return PointerMoveAction::suppressed;
    // The closing phases also land here; the reconcile step then does nothing for them.
    if (m.phase != IslandPresentationPhase::collapsed)
        return PointerMoveAction::reconcileOpenIsland;
    return PointerMoveAction::updateCompactHover;
}

CompactHoverAction compactHoverAction(const PointerModes &m, bool onCapsule, bool cameraHoverActive)
{
    if (m.externalFileDrag || m.buttonPressed || m.chooserVisible)
        return CompactHoverAction::ignore;
    if (m.freshEntryRequired)
        return m.pointerInSuppressionRect ? CompactHoverAction::keepSuppression : CompactHoverAction::releaseSuppression;
    if (m.phase != IslandPresentationPhase::collapsed)
        return CompactHoverAction::ignore;
    if (onCapsule == cameraHoverActive)
        return CompactHoverAction::unchanged;
    return onCapsule ? CompactHoverAction::beginPreview : CompactHoverAction::restoreCapsule;
}

// The three values are suppress, releaseSuppressionRect and clearRequirement, in that order. Hover
// stays suppressed until the pointer is out of the area, release is allowed, and the pointer is on
// the collapsed capsule.
FreshEntryDecision freshEntryAfterFileDrop(const PointerModes &m, bool allowsRelease, bool onCapsule)
{
    if (!m.freshEntryRequired)
        return {};
    if (m.pointerInSuppressionRect)
        return {true, false, false};
    if (!allowsRelease)
        return {true, true, false};
    // The one case that ends the wait: hover is allowed for this very move.
    if (m.phase == IslandPresentationPhase::collapsed && onCapsule)
        return {false, true, true};
    return {true, true, false};
}

bool openingEndsFreshEntryWait(const PointerModes &m)
{
    return m.freshEntryRequired && !isCollapsedOrClosing(m.phase);
}

ReconcileAction reconcileAction(const PointerModes &m, bool pointerOnIsland)
{
    if (isCollapsedOrClosing(m.phase))
        return ReconcileAction::none;
    return pointerOnIsland ? ReconcileAction::keepOpen : ReconcileAction::collapseIfOutside;
}

ExitAction exitAction(const PointerModes &m, bool tabTransitionHolds, bool pointerOnIsland)
{
    if (m.externalFileDrag || m.presentingModal || m.attachedSheet)
        return ExitAction::holdOpen;
    if (tabTransitionHolds)
        return ExitAction::keepForTabTransition;
    // Ranks above the post-alert hold, so a pointer that comes back can end that hold.
    if (pointerOnIsland)
        return ExitAction::pointerOnIsland;
    if (m.postAlertHold)
        return ExitAction::holdAfterAlert;
    return ExitAction::collapse;
}

// With a deadline of 20.5, a call at 20.25 gives 0.25 and a call at 21 gives 0, never a negative
// delay.
double exitCollapseDelay(std::optional<double> graceDeadline, double now)
{
    if (!graceDeadline)
        return 0;
    const double left = *graceDeadline - now;
    return left > 0 ? left : 0;
}

} // namespace IslandPointerRules
