#pragma once

#include "island/model/IslandModelTypes.h"

#include <optional>

// The pointer layer's decisions as pure functions: given the island's modes
// and where the pointer is, what happens. The order of the checks inside
// each function is the priority of the modes; IslandPointerTracker carries
// the answers out.
namespace IslandPointerRules {

// The modes the decisions depend on, read at the moment of the event.
struct PointerModes {
    IslandPresentationPhase phase = IslandPresentationPhase::collapsed;
    bool chooserVisible = false;
    // A modal alert or the shelf-folder prompt is up.
    bool presentingModal = false;
    // A file drag from another application is over the island.
    bool externalFileDrag = false;
    // A mouse button is held.
    bool buttonPressed = false;
    // After a drop closed the island, hover waits for a fresh entry.
    bool freshEntryRequired = false;
    // The area the pointer must leave first is set and holds the pointer.
    bool pointerInSuppressionRect = false;
    // The hold after a modal alert is active.
    bool postAlertHold = false;
    // The panel has a sheet attached.
    bool attachedSheet = false;
};

bool isCollapsedOrClosing(IslandPresentationPhase phase);

// The pointer entered (inside) or left the panel.
enum class PanelEntryAction {
    holdOpen,            // cancel the pending collapse
    cancelPendingExpand, // a drag or a held button: no hover
    keepSuppression,     // fresh entry required, pointer still in the area
    releaseSuppression,  // fresh entry required, pointer left the area: forget the area
    keepOpen,            // on the island: end the post-alert hold, cancel the pending collapse
    collapseIfOutside,   // the open island: collapse unless something holds it
    updateCompactHover,  // the capsule: hover follows the outline
};
PanelEntryAction panelEntryAction(const PointerModes &modes, bool inside, bool pointerOnIsland);

// The pointer reached or left the capsule's outline.
enum class CapsuleHoverAction {
    cancelPendingExpand,
    releaseSuppressionAndCancelExpand,
    unchanged,
    beginPreview,
    restoreCapsule,
};
CapsuleHoverAction capsuleHoverAction(const PointerModes &modes, bool hovered, bool cameraHoverActive);

// Any pointer move: what follows once a finished drag was forgotten
// (`endsExternalFileDrag`) and the fresh-entry rule was asked
// (`suppressedAfterDrop`, asked only when the chooser is hidden).
enum class PointerMoveAction { holdChooser, suppressed, reconcileOpenIsland, updateCompactHover };
// A drag that is over while no button is held and no chooser shows ended
// somewhere else.
bool endsExternalFileDrag(const PointerModes &modes);
PointerMoveAction pointerMoveAction(const PointerModes &modes, bool suppressedAfterDrop);

// Capsule hover while collapsed.
enum class CompactHoverAction { ignore, keepSuppression, releaseSuppression, unchanged, beginPreview, restoreCapsule };
CompactHoverAction compactHoverAction(const PointerModes &modes, bool onCapsule, bool cameraHoverActive);

// The fresh-entry rule after a drop closed the island.
struct FreshEntryDecision {
    bool suppress = false;
    bool releaseSuppressionRect = false;
    bool clearRequirement = false;

    friend bool operator==(const FreshEntryDecision &, const FreshEntryDecision &) = default;
};
FreshEntryDecision freshEntryAfterFileDrop(const PointerModes &modes, bool allowsRelease, bool onCapsule);
// The island opened (a click) while a fresh entry was still awaited: the
// wait is over, and the open island follows the pointer again.
bool openingEndsFreshEntryWait(const PointerModes &modes);

// The open island checked against the pointer.
enum class ReconcileAction { none, collapseIfOutside, keepOpen };
ReconcileAction reconcileAction(const PointerModes &modes, bool pointerOnIsland);

// The open island when the pointer may be off it, in the order of the
// modes' priority.
enum class ExitAction {
    holdOpen,              // drag, modal or sheet: cancel the pending collapse
    keepForTabTransition,  // the pointer heads for the new tab's shell
    pointerOnIsland,       // end the hold, the corridor and the grace; cancel the collapse
    holdAfterAlert,        // the post-alert hold: cancel the pending collapse
    collapse,              // schedule the collapse (after the remaining grace)
};
ExitAction exitAction(const PointerModes &modes, bool tabTransitionHolds, bool pointerOnIsland);

// Seconds before the collapse after a pointer exit: what is left of the
// grace period, 0 when none is left or none was set.
double exitCollapseDelay(std::optional<double> graceDeadline, double now);

} // namespace IslandPointerRules
