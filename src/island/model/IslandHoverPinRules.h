#pragma once

#include "foundation/Scheduler.h"
#include "island/model/IslandModelTypes.h"
#include "island/model/MotionTask.h"

#include <QObject>

#include <optional>

class IslandHoverPinHost;
class IslandViewModel;

// The pointer's rules for the island, owned by its IslandViewModel (which
// they reach only through `IslandHoverPinHost`): the
// closed capsule's hover preview (it swells, then opens the island once the
// hover delay has passed) and its undoing when the pointer leaves, the
// delayed collapse once the pointer has left the open island, and the pin
// that keeps the island open.
//
// Its published members (`hoverPhase`, `isPinned`, `compactCapsuleScaleX`,
// `compactCapsuleScaleY`) are the view model's like any other: listed in
// `IslandViewModel::Property`, announced with the view model's other changes
// of the same step, with the view model's `propertyChanged()` and
// `lastAnimation()`, and with the change signals below.
//
// Main thread only.
class IslandHoverPinRules : public QObject {
    Q_OBJECT
public:
    explicit IslandHoverPinRules(IslandHoverPinHost &host);

    // ---- published state -------------------------------------------------
    IslandHoverPhase hoverPhase() const { return m_hoverPhase; }
    bool isPinned() const { return m_isPinned; }
    double compactCapsuleScaleX() const { return m_compactCapsuleScaleX; }
    double compactCapsuleScaleY() const { return m_compactCapsuleScaleY; }

    // The pointer rests on the capsule's camera area (written by the window
    // controller's camera-area hover handling).
    bool isCameraHoverActive() const { return m_isCameraHoverActive; }
    void setCameraHoverActive(bool active) { m_isCameraHoverActive = active; }

    // ---- hover preview ----------------------------------------------------------
    void beginCapsuleHoverPreviewIfNeeded();
    void restoreCapsuleAfterHoverExit();
    void cancelPendingCapsuleExpand();

    // ---- pin and the delayed collapse --------------------------------------------
    void togglePin();
    // With no delay the close-delay setting applies; 0, negative or NaN collapse at once.
    void scheduleCollapse(std::optional<double> delay = std::nullopt);
    // A collapse is scheduled (scheduleCollapse with a positive delay).
    bool hasScheduledCollapse() const { return m_collapseWork.isPending(); }
    // Cancels the scheduled collapse, if any.
    void cancelScheduledCollapse() { m_collapseWork.cancel(); }
    // A drag over the island: no delayed collapse, no hover preview going on
    // to open it, the camera area no longer hovered.
    void stopForDrag();

signals:
    void hoverPhaseChanged();
    void isPinnedChanged();
    void compactCapsuleScaleXChanged();
    void compactCapsuleScaleYChanged();

private:
    // The view model moves the hover phase and the swell with its own steps.
    friend class IslandViewModel;

    // Assigns the capsule's hover scale (both axes) inside the current step.
    void assignCapsuleScale(double x, double y);
    // Leaves no rule running (the island was switched off or is going away).
    void cancelAll();

    IslandHoverPinHost &m_host;
    IslandHoverPhase m_hoverPhase = IslandHoverPhase::idle;
    bool m_isPinned = false;
    double m_compactCapsuleScaleX = 1;
    double m_compactCapsuleScaleY = 1;
    bool m_isCameraHoverActive = false;
    TaskSlot m_collapseWork;
    MotionTaskSlot m_capsuleExpandTask;
};
