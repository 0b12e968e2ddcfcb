#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "foundation/Scheduler.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/pointer/IslandPointerRules.h"

class IslandPointerHost;
class IslandViewModel;
class PointerMonitor;

// The island's pointer layer: decides at every moment whether the pointer
// is on the island and turns that into hover behaviour. The capsule starts
// its hover preview when the pointer rests on its real outline; the open
// island collapses at once when the pointer leaves it, unless a modal, a
// file drag, the hold after an alert, the tab-switch corridor or the grace
// after a floating panel closed keeps it; after a drop closed the island,
// hover waits until the pointer left the chooser's area and came back.
//
// Input comes from the PointerMonitor (every move and button anywhere on
// the desktop) and from the view model's state, which the window
// controller and `observe()` forward. Two views of the pointer are kept, as
// the panel's own tracking would give them: whether it is inside the
// panel's frame, and whether it is on the capsule's outline.
//
// It also owns the modal state of the island's alerts and folder prompt
// and the hold after them: a modal closed with the pointer off the open
// island keeps the island open until the next click (a click off the
// island collapses it) or until the pointer comes back.
//
// Main thread only. Points are island screen coordinates (y up).
class IslandPointerTracker : public QObject {
    Q_OBJECT
public:
    IslandPointerTracker(IslandPointerHost &host, PointerMonitor &pointer, QObject *parent = nullptr);
    ~IslandPointerTracker() override;

    // Subscribes to the view model's changes that move the pointer layer
    // (external interactive frame, hover phase, capsule size); each
    // reaction runs in a later turn. Call once, after the window
    // controller's own subscriptions, so that the panel is re-framed first.
    void observe();

    // ---- where the island is ---------------------------------------------------
    IslandPointerGeometry::ShellState shellState();
    bool isPointerInsidePanel();
    bool isPointerInsidePanel(QPointF p);
    QRectF currentInteractiveShellRect();
    QRectF interactiveShellRect(QSizeF size);
    bool compactCapsuleContains(QPointF p);
    // Where clicks land on the island, in the panel's own coordinates
    // (origin top-left, y down): the capsule's outline while collapsed,
    // else the shell (grown by 2), the whole panel while content hangs
    // below the shell, and the external interactive frame. Its parts are
    // united; more parts must be joined with QPainterPath::united() too,
    // never added (an overlap would become a hole).
    QPainterPath interactiveRegion();

    // ---- events --------------------------------------------------------------------
    void handleMouseInsideChanged(bool inside);
    void handleCameraAreaHoverChanged(bool hovered);
    void handleExternalFileDragSessionChanged(bool active);
    void installPointerMonitors();
    void removePointerMonitors();
    bool arePointerMonitorsInstalled() const { return m_monitorsInstalled; }
    // The panel was put on screen (at start, or back after it was hidden):
    // a pointer resting where it appeared moves no more, so it is taken
    // where it is, as if it had just moved there.
    void panelDidAppear();
    void handlePointerMoved(QPointF p);
    void updateCompactHoverState(QPointF p);
    bool shouldSuppressHoverAfterFileDrop(QPointF p, bool allowsRelease);
    void reconcilePointerHoverState();
    void collapseImmediatelyIfPointerOutsidePanel();
    double pointerExitCollapseDelay();

    // ---- tab switch ------------------------------------------------------------------
    void beginTabTransitionPointerOwnership(const QRectF &retaining, const QRectF &target);
    bool shouldRetainTabTransitionPointerOwnership(QPointF p);
    void clearTabTransitionPointerOwnership() { m_tabTransition.reset(); }
    std::optional<IslandPointerGeometry::TabTransitionOwnership> tabTransitionOwnership() const
    {
        return m_tabTransition;
    }

    // ---- reactions to the view model ----------------------------------------------
    void externalInteractiveFrameDidChange();
    // The chooser shown or hidden: the fresh-entry area after a drop.
    void fileDropChooserVisibilityDidChange(bool visible);
    // The island was switched off.
    void resetForIslandDisabled();

    // ---- modals and the post-alert hold -------------------------------------------
    bool isPresentingStandaloneAlert() const { return m_modalDepth > 0; }
    // A modal alert or the folder prompt is about to run: false (and
    // nothing changes) when one is already up.
    bool beginStandaloneModal();
    // The modal closed: the open island reconciles with the pointer or,
    // with the pointer elsewhere, the post-alert hold begins.
    void endStandaloneModal();
    // An alert a page asked for is up (these nest: each enter is matched by
    // one leave); the modal state lasts until the last one left, then ends
    // as `endStandaloneModal` does.
    void enterModal();
    void leaveModal();
    bool isPostAlertHoldActive() const { return m_requiresFreshPointerEntryAfterAlert; }
    void beginPostAlertExpandedHold();
    void clearPostAlertExpandedHold();
    void handlePostAlertMouseDown(QPointF p);

    // ---- state, for the window controller and the drop target ------------------------
    bool isExternalFileDragSessionActive() const { return m_isExternalFileDragSessionActive; }
    std::optional<QRectF> fileDropHoverSuppressionRect() const { return m_fileDropHoverSuppressionRect; }
    bool requiresFreshNotchHoverAfterFileDrop() const { return m_requiresFreshNotchHoverAfterFileDrop; }
    std::optional<double> externalInteractionDismissGraceDeadline() const
    {
        return m_externalInteractionDismissGraceDeadline;
    }
    bool isMouseInsidePanel() const { return m_isMouseInside; }
    bool isCameraAreaHovered() const { return m_isCameraAreaHovered; }
    // Set by the drop target while it accepts a file drag.
    void setFileDropActive(bool active) { m_isFileDropActive = active; }
    // Reads the pointer monitor now (presses and releases on their way,
    // then where the pointer is), for the drop target deciding where a drop
    // lands.
    void readPointerNow();
    bool isMouseButtonPressed() const;

    // Length of the grace after the external interactive frame went away.
    static constexpr double externalInteractionDismissGraceDelay = 0.85;
    // Seconds between two questions for the pointer while hover waits for it
    // to leave the chooser's area after a drop.
    static constexpr double fileDropAreaCheckInterval = 0.25;

signals:
    // A modal alert or the folder prompt closed.
    void standaloneModalEnded();

private:
    IslandPointerRules::PointerModes modes(std::optional<QPointF> pointer);
    void pointerMonitorMoved(QPointF qtPosition);
    void pointerMonitorPressed(Qt::MouseButton button, QPointF qtPosition);
    // The panel's tracking: entry and exit of its frame, the capsule outline.
    void trackPanel(QPointF p);
    void updateCameraHoverState(QPointF p, bool insidePanel);
    // Until the pointer has left the chooser's area after a drop, asks now
    // and then where it is: a pointer moved by a program (a warp) makes no
    // device motion, and its leaving would go unseen.
    void watchForLeavingFileDropArea();
    void setCameraHover(bool hovered);

    IslandPointerHost &m_host;
    PointerMonitor &m_pointer;
    CompactCapsuleOutline m_outline;

    bool m_monitorsInstalled = false;
    bool m_isExternalFileDragSessionActive = false;
    std::optional<QRectF> m_fileDropHoverSuppressionRect;
    bool m_requiresFreshNotchHoverAfterFileDrop = false;
    bool m_hasActiveExternalInteractiveFrame = false;
    std::optional<double> m_externalInteractionDismissGraceDeadline;
    std::optional<IslandPointerGeometry::TabTransitionOwnership> m_tabTransition;
    // Alerts and prompts up now (the modal state while above zero).
    int m_modalDepth = 0;
    bool m_requiresFreshPointerEntryAfterAlert = false;
    bool m_isMouseInside = false;
    bool m_isCameraAreaHovered = false;
    bool m_isFileDropActive = false;
    bool m_observing = false;
    QMetaObject::Connection m_holdMonitor;
    TaskSlot m_fileDropAreaCheck;
};
