/*
 * Turns pointer moves, button presses and view-model signals into changes of the island's hover
 * and collapse state. A move goes through trackPanel, which detects crossings of the panel frame
 * and the capsule outline, and then through handlePointerMoved, which checks the island as a
 * whole. Both build a fresh PointerModes snapshot, ask IslandPointerRules what to do, and apply
 * the answer to the hover pin and to the flags kept here. Those flags record a file drag, the wait
 * after a drop, the hold after an alert, a tab transition and the grace period. Move tracking and
 * the post-alert hold share one PointerMonitor, so whichever of them ends last stops it.
 */
#include "island/pointer/IslandPointerTracker.h"

#include "foundation/Scheduler.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/pointer/IslandPointerHost.h"
#include "platform/PointerMonitor.h"
#include "platform/ScreenDescription.h"

using namespace IslandPointerRules;
namespace Geometry = IslandPointerGeometry;

IslandPointerTracker::IslandPointerTracker(IslandPointerHost &host, PointerMonitor &pointer, QObject *parent)
    : QObject(parent), m_host(host), m_pointer(pointer)
{
}

IslandPointerTracker::~IslandPointerTracker()
{
    removePointerMonitors();
    QObject::disconnect(m_holdMonitor);
}

void IslandPointerTracker::observe()
{
    // A second round of connections would run each reaction twice per signal.
    if (m_observing)
        return;
    m_observing = true;
    IslandViewModel *vm = &m_host.viewModel();
    // Puts a reaction off to the scheduler's next turn, so it reads the model as it is then and
    // not in the middle of the change that raised the signal.
    const auto later = [this](auto fn) { Scheduler::instance().nextTurn(this, std::move(fn)); };
    connect(&vm->relay(), &IslandRelay::externalInteractiveFrameChanged, this,
            [later, this] { later([this] { externalInteractiveFrameDidChange(); }); });
    connect(&vm->hoverPin(), &IslandHoverPinRules::hoverPhaseChanged, this, [later, this] {
        later([this] {
            if (m_host.viewModel().presentationPhase() == IslandPresentationPhase::collapsed)
                updateCompactHoverState(m_host.pointerLocation());
        });
    });
    // Runs directly, without the delay used for the other signals, so the wait is dropped as part
    // of the phase change. The rule looks only at the flag and the phase, which is why no pointer
    // position is passed.
    connect(vm, &IslandViewModel::presentationPhaseChanged, this, [this] {
        if (!openingEndsFreshEntryWait(modes(std::nullopt)))
            return;
        m_fileDropHoverSuppressionRect.reset();
        m_requiresFreshNotchHoverAfterFileDrop = false;
    });
    connect(&vm->capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged, this,
            [later, this] { later([this] { updateCompactHoverState(m_host.pointerLocation()); }); });
}

// ---------------------------------------------------------------- where the island is

Geometry::ShellState IslandPointerTracker::shellState()
{
    IslandViewModel &vm = m_host.viewModel();
    Geometry::ShellState state;
    state.presentationPhase = vm.presentationPhase();
    state.isFileDropChooserVisible = vm.fileDrop().isFileDropChooserVisible();
    state.compactCapsuleSize = vm.capsule().compactCapsuleSize();
    state.selectedTabContentSize = IslandShellLayout::contentSize(vm.settings(), vm.selectedTopTab());
    state.tabTransitionCanvasSize = vm.tabTransitionCanvasSize();
    state.expandedContentOverflowHeight = vm.expandedContentOverflowHeight();
    state.externalInteractiveFrame = vm.relay().externalInteractiveFrame();
    return state;
}

// Differs from m_isMouseInside, which trackPanel derives from the panel frame alone: this test
// also takes the shell state and the capsule outline into account. The pointer can therefore be in
// the frame and still count as off the island.
bool IslandPointerTracker::isPointerInsidePanel()
{
    return isPointerInsidePanel(m_host.pointerLocation());
}

bool IslandPointerTracker::isPointerInsidePanel(QPointF p)
{
    return Geometry::isPointerInsidePanel(p, m_host.panelFrame(), shellState(), m_outline,
                                          m_host.usesFloatingPillOutline());
}

QRectF IslandPointerTracker::currentInteractiveShellRect()
{
    return Geometry::currentInteractiveShellRect(m_host.panelFrame(), shellState());
}

QRectF IslandPointerTracker::interactiveShellRect(QSizeF size)
{
    return Geometry::interactiveShellRect(m_host.panelFrame(), size, shellState());
}

bool IslandPointerTracker::compactCapsuleContains(QPointF p)
{
    return m_outline.contains(p, m_host.panelFrame(), m_host.viewModel().capsule().compactCapsuleSize(),
                              m_host.usesFloatingPillOutline());
}

// Builds the region in the panel's own coordinates, with y growing downward from the top edge,
// while the rectangles it starts from are island screen coordinates with y growing upward.
QPainterPath IslandPointerTracker::interactiveRegion()
{
    const QRectF frame = m_host.panelFrame();
    const Geometry::ShellState state = shellState();
    // Island rectangle -> the panel's own coordinates.
    const auto local = [&frame](const QRectF &r) {
        // Flips y around the panel's top edge. With a frame at x 100, y 500 and height 200, a
        // rectangle at x 120, y 650 and height 50 has its top at 700, level with the frame's top,
        // and maps to x 20, y 0.
        return QRectF(r.x() - frame.x(), frame.y() + frame.height() - (r.y() + r.height()), r.width(), r.height());
    };
    // Collapsed, only the capsule's outline belongs to the region, without the tolerance added to
    // the open shell below. A visible chooser takes the open path even in the collapsed phase.
    if (state.presentationPhase == IslandPresentationPhase::collapsed && !state.isFileDropChooserVisible) {
        const QSizeF size = state.compactCapsuleSize;
        const QRectF bounds(QPointF(0, 0), frame.size());
        const QRectF capsule = Geometry::topCentredWidgetRect(bounds, size);
        return m_outline.path(size, m_host.usesFloatingPillOutline()).translated(capsule.topLeft());
    }
    // Overlapping parts are united (not added), so no overlap becomes a hole.
    QPainterPath region;
    const auto unite = [&region](const QRectF &r) {
        QPainterPath part;
        part.addRect(r);
        region = region.isEmpty() ? part : region.united(part);
    };
    // The same shell rectangle and tolerance decide in handlePostAlertMouseDown whether a press
    // hit the island; change both together.
    unite(local(Geometry::grown(Geometry::currentInteractiveShellRect(frame, state), Geometry::islandTolerance)));
    if (state.externalInteractiveFrame)
        unite(local(Geometry::grown(*state.externalInteractiveFrame, Geometry::islandTolerance)));
    // Content that overflows the shell adds the whole panel frame to the region.
    if (state.expandedContentOverflowHeight > 0)
        unite(local(Geometry::grown(frame, Geometry::islandTolerance)));
    return region;
}

// ---------------------------------------------------------------- modes

bool IslandPointerTracker::isMouseButtonPressed() const
{
    return m_pointer.pressedButtons() != Qt::NoButton;
}

// Takes the snapshot the rules work on. Without a pointer, pointerInSuppressionRect is false, so
// pass a position whenever the rule to be asked looks at the suppression area. The snapshot does
// not follow later changes; take a new one after resetting a flag.
PointerModes IslandPointerTracker::modes(std::optional<QPointF> pointer)
{
    IslandViewModel &vm = m_host.viewModel();
    PointerModes m;
    m.phase = vm.presentationPhase();
    m.chooserVisible = vm.fileDrop().isFileDropChooserVisible();
    m.presentingModal = m_modalDepth > 0;
    m.externalFileDrag = m_isExternalFileDragSessionActive;
    m.buttonPressed = isMouseButtonPressed();
    m.freshEntryRequired = m_requiresFreshNotchHoverAfterFileDrop;
    m.pointerInSuppressionRect =
        pointer && m_fileDropHoverSuppressionRect && Geometry::contains(*m_fileDropHoverSuppressionRect, *pointer);
    m.postAlertHold = m_requiresFreshPointerEntryAfterAlert;
    m.attachedSheet = m_host.hasAttachedSheet();
    return m;
}

// ---------------------------------------------------------------- events

void IslandPointerTracker::handleMouseInsideChanged(bool inside)
{
    IslandViewModel &vm = m_host.viewModel();
    const QPointF p = m_host.pointerLocation();
    const PointerModes m = modes(p);
    // Only asked when it decides: the pointer test builds the outline.
    const bool onIsland = inside && !m.chooserVisible && !m.presentingModal && !m.externalFileDrag
                          && !m.buttonPressed && !m.freshEntryRequired && isPointerInsidePanel(p);
    switch (panelEntryAction(m, inside, onIsland)) {
    case PanelEntryAction::holdOpen:
        vm.hoverPin().cancelScheduledCollapse();
        break;
    case PanelEntryAction::cancelPendingExpand:
        vm.hoverPin().cancelPendingCapsuleExpand();
        break;
    case PanelEntryAction::keepSuppression:
        break;
    // Only the area is forgotten. m_requiresFreshNotchHoverAfterFileDrop stays set until
    // shouldSuppressHoverAfterFileDrop finds the pointer on the collapsed capsule, or the island
    // opens.
    case PanelEntryAction::releaseSuppression:
        m_fileDropHoverSuppressionRect.reset();
        break;
    case PanelEntryAction::keepOpen:
        clearPostAlertExpandedHold();
        vm.hoverPin().cancelScheduledCollapse();
        break;
    case PanelEntryAction::collapseIfOutside:
        collapseImmediatelyIfPointerOutsidePanel();
        break;
    case PanelEntryAction::updateCompactHover:
        updateCompactHoverState(p);
        break;
    }
}

// Two hover records exist: m_isCameraAreaHovered is the raw crossing seen by trackPanel, while the
// hover pin holds the hover that was accepted. They may differ, for example when a crossing is
// reported while a button is held.
void IslandPointerTracker::handleCameraAreaHoverChanged(bool hovered)
{
    IslandViewModel &vm = m_host.viewModel();
    const QPointF p = m_host.pointerLocation();
    switch (capsuleHoverAction(modes(p), hovered, vm.hoverPin().isCameraHoverActive())) {
    case CapsuleHoverAction::releaseSuppressionAndCancelExpand:
        m_fileDropHoverSuppressionRect.reset();
        vm.hoverPin().cancelPendingCapsuleExpand();
        break;
    case CapsuleHoverAction::cancelPendingExpand:
        vm.hoverPin().cancelPendingCapsuleExpand();
        break;
    case CapsuleHoverAction::unchanged:
        break;
    case CapsuleHoverAction::beginPreview:
        // Recorded along with starting the preview, so the following moves on the capsule compare
        // as unchanged and do not start it again.
        vm.hoverPin().setCameraHoverActive(true);
        vm.hoverPin().beginCapsuleHoverPreviewIfNeeded();
        break;
    case CapsuleHoverAction::restoreCapsule:
        vm.hoverPin().setCameraHoverActive(false);
        vm.hoverPin().restoreCapsuleAfterHoverExit();
        break;
    }
}

void IslandPointerTracker::handleExternalFileDragSessionChanged(bool active)
{
    // Repeated reports of the same state must not cancel or schedule anything again.
    if (active == m_isExternalFileDragSessionActive)
        return;
    m_isExternalFileDragSessionActive = active;
    IslandViewModel &vm = m_host.viewModel();
    if (active) {
        // While files are dragged over the island, a pending visibility check, collapse or
        // expansion must not change the panel beneath them.
        m_host.cancelPanelVisibilityReconciliation();
        vm.hoverPin().cancelScheduledCollapse();
        vm.hoverPin().cancelPendingCapsuleExpand();
    } else if (!vm.fileDrop().isFileDropChooserVisible()) {
        m_host.schedulePanelVisibilityReconciliation(0.3);
    }
}

void IslandPointerTracker::installPointerMonitors()
{
    if (m_monitorsInstalled)
        return;
    m_monitorsInstalled = true;
    connect(&m_pointer, &PointerMonitor::moved, this, &IslandPointerTracker::pointerMonitorMoved);
    m_pointer.start();
}

void IslandPointerTracker::removePointerMonitors()
{
    if (!m_monitorsInstalled)
        return;
    m_monitorsInstalled = false;
    disconnect(&m_pointer, &PointerMonitor::moved, this, &IslandPointerTracker::pointerMonitorMoved);
    // The post-alert hold still needs the monitor for presses. In that case
    // clearPostAlertExpandedHold stops it later, because m_monitorsInstalled is already false by
    // then.
    if (!m_holdMonitor)
        m_pointer.stop();
    // With both records cleared, the first move after a new install counts as a fresh entry if the
    // pointer is inside.
    m_isMouseInside = false;
    m_isCameraAreaHovered = false;
}

// A panel that appears under a resting pointer gets no move, so the current position is run
// through the same two steps as a move. Does nothing until installPointerMonitors has run.
void IslandPointerTracker::panelDidAppear()
{
    if (!m_monitorsInstalled)
        return;
    const QPointF p = m_host.pointerLocation();
    trackPanel(p);
    handlePointerMoved(p);
}

void IslandPointerTracker::pointerMonitorMoved(QPointF qtPosition)
{
    const QPointF p = m_host.coordinateSpace().fromQt(qtPosition);
    trackPanel(p);
    handlePointerMoved(p);
}

void IslandPointerTracker::pointerMonitorPressed(Qt::MouseButton button, QPointF qtPosition)
{
    // The hold ends on the left or right button only.
    if (m_requiresFreshPointerEntryAfterAlert && (button == Qt::LeftButton || button == Qt::RightButton))
        handlePostAlertMouseDown(m_host.coordinateSpace().fromQt(qtPosition));
}

// Reports only crossings of the frame to handleMouseInsideChanged, but rechecks the capsule on
// each move inside it, since the capsule's outline can be crossed without leaving the panel.
void IslandPointerTracker::trackPanel(QPointF p)
{
    // Only a panel on screen tracks the pointer.
    if (!m_host.isPanelVisible()) {
        // Cleared without calling the handlers: a hidden panel causes no leave reaction, and one
        // shown again under the pointer reports a new entry.
        m_isMouseInside = false;
        m_isCameraAreaHovered = false;
        return;
    }
    const bool inside = Geometry::contains(m_host.panelFrame(), p);
    if (inside != m_isMouseInside) {
        m_isMouseInside = inside;
        if (inside) {
            // Entering reports the panel first and the capsule second; leaving reverses this, so
            // the capsule's hover has ended before the panel exit decides about a collapse.
            handleMouseInsideChanged(true);
            updateCameraHoverState(p, true);
        } else {
            updateCameraHoverState(p, false);
            handleMouseInsideChanged(false);
        }
    } else if (inside) {
        updateCameraHoverState(p, true);
    }
}

void IslandPointerTracker::updateCameraHoverState(QPointF p, bool insidePanel)
{
    // A drop or a held button forces the raw hover off. Once both are over, the next move on the
    // capsule is a change again and gets reported.
    if (m_isFileDropActive || isMouseButtonPressed()) {
        if (m_isCameraAreaHovered)
            setCameraHover(false);
        return;
    }
    const bool hovered = insidePanel && compactCapsuleContains(p);
    if (hovered != m_isCameraAreaHovered)
        setCameraHover(hovered);
}

void IslandPointerTracker::setCameraHover(bool hovered)
{
    // Stored before the handler runs, so the record is already current if the handler leads back
    // here.
    m_isCameraAreaHovered = hovered;
    handleCameraAreaHoverChanged(hovered);
}

void IslandPointerTracker::handlePointerMoved(QPointF p)
{
    IslandViewModel &vm = m_host.viewModel();
    // Set directly instead of through handleExternalFileDragSessionChanged, so no visibility check
    // is scheduled for a drag that ended elsewhere.
    if (endsExternalFileDrag(modes(std::nullopt)))
        m_isExternalFileDragSessionActive = false;
    const bool chooser = vm.fileDrop().isFileDropChooserVisible();
    // Must come before the snapshot in the next statement, because this call may clear the area
    // and the wait. When the pointer reaches the collapsed capsule after a drop, the wait ends
    // here, the new snapshot shows it as over, and the same move can start the preview.
    const bool suppressed = !chooser && shouldSuppressHoverAfterFileDrop(p, true);
    switch (pointerMoveAction(modes(p), suppressed)) {
    case PointerMoveAction::holdChooser:
        vm.hoverPin().cancelScheduledCollapse();
        break;
    case PointerMoveAction::suppressed:
        break;
    case PointerMoveAction::reconcileOpenIsland:
        reconcilePointerHoverState();
        break;
    case PointerMoveAction::updateCompactHover:
        updateCompactHoverState(p);
        break;
    }
}

void IslandPointerTracker::updateCompactHoverState(QPointF p)
{
    IslandViewModel &vm = m_host.viewModel();
    const PointerModes m = modes(p);
    // Mirrors the early checks of compactHoverAction so that the outline is tested only when the
    // answer depends on it. A new check there belongs here as well.
    const bool decides = !m.externalFileDrag && !m.buttonPressed && !m.chooserVisible && !m.freshEntryRequired
                         && m.phase == IslandPresentationPhase::collapsed;
    const bool onCapsule = decides && compactCapsuleContains(p);
    switch (compactHoverAction(m, onCapsule, vm.hoverPin().isCameraHoverActive())) {
    case CompactHoverAction::ignore:
    case CompactHoverAction::keepSuppression:
    case CompactHoverAction::unchanged:
        break;
    // The wait for a fresh entry goes on; this only notes that the pointer has left the chooser's
    // area.
    case CompactHoverAction::releaseSuppression:
        m_fileDropHoverSuppressionRect.reset();
        break;
    case CompactHoverAction::beginPreview:
        vm.hoverPin().setCameraHoverActive(true);
        vm.hoverPin().beginCapsuleHoverPreviewIfNeeded();
        break;
    case CompactHoverAction::restoreCapsule:
        vm.hoverPin().setCameraHoverActive(false);
        vm.hoverPin().restoreCapsuleAfterHoverExit();
        break;
    }
}

// Returns whether hover must be ignored, and also applies the rule's answer to the two members
// behind the wait. It is therefore not a plain query: calling it can end the wait. With
// allowsRelease false the area may still be forgotten, but the wait itself remains.
bool IslandPointerTracker::shouldSuppressHoverAfterFileDrop(QPointF p, bool allowsRelease)
{
    const PointerModes m = modes(p);
    const bool onCapsule = m.freshEntryRequired && !m.pointerInSuppressionRect && allowsRelease
                           && m.phase == IslandPresentationPhase::collapsed && compactCapsuleContains(p);
    const FreshEntryDecision decision = freshEntryAfterFileDrop(m, allowsRelease, onCapsule);
    if (decision.releaseSuppressionRect)
        m_fileDropHoverSuppressionRect.reset();
    if (decision.clearRequirement)
        m_requiresFreshNotchHoverAfterFileDrop = false;
    return decision.suppress;
}

void IslandPointerTracker::reconcilePointerHoverState()
{
    const QPointF p = m_host.pointerLocation();
    const PointerModes m = modes(p);
    // Gives the same result as the rule's own first check, but skips the pointer test while the
    // island is closed or closing.
    if (isCollapsedOrClosing(m.phase))
        return;
    switch (reconcileAction(m, isPointerInsidePanel(p))) {
    case ReconcileAction::none:
        break;
    case ReconcileAction::collapseIfOutside:
        collapseImmediatelyIfPointerOutsidePanel();
        break;
    case ReconcileAction::keepOpen:
        clearPostAlertExpandedHold();
        m_host.viewModel().hoverPin().cancelScheduledCollapse();
        break;
    }
}

// Despite the name, the collapse goes through the hover pin's schedule with whatever grace is
// left, and the pointer is read again here, so callers need not know where it is.
void IslandPointerTracker::collapseImmediatelyIfPointerOutsidePanel()
{
    IslandViewModel &vm = m_host.viewModel();
    const QPointF p = m_host.pointerLocation();
    const PointerModes m = modes(p);
    // Checked ahead of exitAction because the tab-transition test below can end the transition.
    // During a drag, a modal or a sheet, that state must survive untouched.
    if (m.externalFileDrag || m.presentingModal || m.attachedSheet) {
        vm.hoverPin().cancelScheduledCollapse();
        return;
    }
    const bool holds = shouldRetainTabTransitionPointerOwnership(p);
    // A pointer held by the transition skips the panel test, since the rule answers
    // keepForTabTransition before it looks at that value.
    switch (exitAction(m, holds, !holds && isPointerInsidePanel(p))) {
    case ExitAction::holdOpen:
    // Nothing is left to do: shouldRetainTabTransitionPointerOwnership has already cancelled the
    // scheduled collapse.
    case ExitAction::keepForTabTransition:
        break;
    case ExitAction::pointerOnIsland:
        clearPostAlertExpandedHold();
        // Back on the island, the pointer needs neither the transition nor the grace period, and a
        // later exit starts without them.
        m_tabTransition.reset();
        vm.hoverPin().cancelScheduledCollapse();
        m_externalInteractionDismissGraceDeadline.reset();
        break;
    case ExitAction::holdAfterAlert:
        vm.hoverPin().cancelScheduledCollapse();
        break;
    case ExitAction::collapse:
        vm.hoverPin().scheduleCollapse(pointerExitCollapseDelay());
        break;
    }
}

// An expired deadline is dropped, while a running one is kept, so repeated exits count down to the
// same moment instead of starting the grace period again.
double IslandPointerTracker::pointerExitCollapseDelay()
{
    const double delay = exitCollapseDelay(m_externalInteractionDismissGraceDeadline, Scheduler::instance().now());
    if (delay <= 0)
        m_externalInteractionDismissGraceDeadline.reset();
    return delay;
}

// ---------------------------------------------------------------- tab switch

void IslandPointerTracker::beginTabTransitionPointerOwnership(const QRectF &retaining, const QRectF &target)
{
    // Replaces an earlier transition, also when the result is empty; in that case the normal exit
    // rules apply at once.
    m_tabTransition = Geometry::beginTabTransitionPointerOwnership(m_host.pointerLocation(), retaining, target);
    if (m_tabTransition)
        m_host.viewModel().hoverPin().cancelScheduledCollapse();
}

// Has side effects: while the transition holds it cancels the scheduled collapse, and the first
// position outside ends it for good. Returning to the corridor afterwards does not bring it back.
bool IslandPointerTracker::shouldRetainTabTransitionPointerOwnership(QPointF p)
{
    if (!m_tabTransition)
        return false;
    if (Geometry::tabTransitionHolds(p, *m_tabTransition)) {
        m_host.viewModel().hoverPin().cancelScheduledCollapse();
        return true;
    }
    m_tabTransition.reset();
    return false;
}

// ---------------------------------------------------------------- reactions

void IslandPointerTracker::externalInteractiveFrameDidChange()
{
    IslandViewModel &vm = m_host.viewModel();
    if (vm.relay().externalInteractiveFrame()) {
        // Remembers that a frame existed, so that only its disappearance, and not any signal
        // without a frame, starts the grace period.
        m_hasActiveExternalInteractiveFrame = true;
        m_externalInteractionDismissGraceDeadline.reset();
        vm.hoverPin().cancelScheduledCollapse();
        return;
    }
    if (!m_hasActiveExternalInteractiveFrame)
        return;
    m_hasActiveExternalInteractiveFrame = false;
    // Must be set before the collapse call below, which reads it to work out the delay. If the
    // pointer is on the island, that call clears it again.
    m_externalInteractionDismissGraceDeadline = Scheduler::instance().now() + externalInteractionDismissGraceDelay;
    collapseImmediatelyIfPointerOutsidePanel();
}

void IslandPointerTracker::fileDropChooserVisibilityDidChange(bool visible)
{
    if (visible || !isCollapsedOrClosing(m_host.viewModel().presentationPhase())) {
        // Shown, or hidden with the island staying open.
        m_fileDropHoverSuppressionRect.reset();
        m_requiresFreshNotchHoverAfterFileDrop = false;
        return;
    }
    // The drop closed the island: the pointer must leave the chooser's
    // area (grown by 8) and come back onto the capsule.
    m_fileDropHoverSuppressionRect = Geometry::fileDropHoverSuppressionRect(m_host.panelFrame());
    m_requiresFreshNotchHoverAfterFileDrop = true;
    watchForLeavingFileDropArea();
}

// The position is not returned; it arrives as a move, and so reaches pointerMonitorMoved only
// while the move tracking is installed.
void IslandPointerTracker::readPointerNow()
{
    m_pointer.refresh();
}

// Asks for the pointer at a fixed interval and sets itself up again after each check. The chain
// ends once the area or the wait is cleared, whether by a move, by the chooser showing again or by
// the island opening.
void IslandPointerTracker::watchForLeavingFileDropArea()
{
    if (!m_requiresFreshNotchHoverAfterFileDrop || !m_fileDropHoverSuppressionRect) {
        m_fileDropAreaCheck.cancel();
        return;
    }
    // The answer comes as a move, which releases the area once the pointer
    // is out of it.
    m_fileDropAreaCheck.set(Scheduler::instance().after(fileDropAreaCheckInterval, this, [this] {
        m_pointer.refresh();
        watchForLeavingFileDropArea();
    }));
}

// Ending the hold before removing the monitors lets removePointerMonitors stop the shared monitor
// itself. The modal depth is left alone, so a modal still open can balance its enterModal later.
void IslandPointerTracker::resetForIslandDisabled()
{
    m_isExternalFileDragSessionActive = false;
    m_fileDropHoverSuppressionRect.reset();
    m_fileDropAreaCheck.cancel();
    m_requiresFreshNotchHoverAfterFileDrop = false;
    clearPostAlertExpandedHold();
    m_tabTransition.reset();
    removePointerMonitors();
}

// ---------------------------------------------------------------- modals and the hold

bool IslandPointerTracker::beginStandaloneModal()
{
    // Refused while any modal is up. A caller that got false must not call endStandaloneModal, as
    // that would take away a level belonging to the other modal.
    if (m_modalDepth > 0)
        return false;
    enterModal();
    return true;
}

void IslandPointerTracker::endStandaloneModal()
{
    leaveModal();
}

// Modals nest by count: only the step from 0 to 1 clears the hold and cancels the collapse, and
// deeper levels just raise the number.
void IslandPointerTracker::enterModal()
{
    if (m_modalDepth++ > 0)
        return;
    clearPostAlertExpandedHold();
    m_host.viewModel().hoverPin().cancelScheduledCollapse();
}

void IslandPointerTracker::leaveModal()
{
    // An unmatched call at depth 0 is ignored. Going from 2 to 1 returns here; going from 1 to 0
    // continues, and the modes then no longer report a modal.
    if (m_modalDepth == 0 || --m_modalDepth > 0)
        return;
    // If the island is still open and the pointer is off it, it would collapse as soon as the
    // alert closes, so the hold keeps it open until the pointer returns or a press decides.
    if (isCollapsedOrClosing(m_host.viewModel().presentationPhase()) || isPointerInsidePanel())
        reconcilePointerHoverState();
    else
        beginPostAlertExpandedHold();
    emit standaloneModalEnded();
}

void IslandPointerTracker::beginPostAlertExpandedHold()
{
    // Keeps a second call from adding another connection, which would leave the first one without
    // a handle to disconnect it.
    if (m_requiresFreshPointerEntryAfterAlert)
        return;
    m_requiresFreshPointerEntryAfterAlert = true;
    m_host.viewModel().hoverPin().cancelScheduledCollapse();
    // The mouse-down monitor of the hold: presses anywhere on the desktop.
    m_holdMonitor = connect(&m_pointer, &PointerMonitor::buttonPressed, this,
                            &IslandPointerTracker::pointerMonitorPressed);
    m_pointer.start();
}

// May be called when no hold is active; it then only writes a flag that is already false. The
// monitor is stopped only if move tracking does not use it.
void IslandPointerTracker::clearPostAlertExpandedHold()
{
    m_requiresFreshPointerEntryAfterAlert = false;
    if (!m_holdMonitor)
        return;
    QObject::disconnect(m_holdMonitor);
    m_holdMonitor = {};
    if (!m_monitorsInstalled)
        m_pointer.stop();
}

void IslandPointerTracker::handlePostAlertMouseDown(QPointF p)
{
    if (!m_requiresFreshPointerEntryAfterAlert)
        return;
    // Tests the grown shell rectangle, not the capsule outline or the whole panel frame.
    const bool onIsland = Geometry::contains(Geometry::grown(currentInteractiveShellRect(), Geometry::islandTolerance), p);
    // A press ends the hold wherever it lands. On the island nothing more happens; elsewhere the
    // island collapses at once, unless it is pinned or the chooser is showing.
    clearPostAlertExpandedHold();
    IslandViewModel &vm = m_host.viewModel();
    if (!onIsland && !vm.fileDrop().isFileDropChooserVisible() && !vm.hoverPin().isPinned())
        vm.collapse();
}
