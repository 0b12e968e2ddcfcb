#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class IslandViewModel;
class ScreenCoordinateSpace;

// What the island's pointer layer (IslandPointerTracker) and its drop
// target (IslandDropController) need of the window controller that owns
// them. Points and rectangles are island screen coordinates (y grows
// upward) unless a name says otherwise.
class IslandPointerHost {
public:
    virtual ~IslandPointerHost() = default;

    virtual IslandViewModel &viewModel() = 0;

    // The panel's frame; without a panel, the frame it would get.
    virtual QRectF panelFrame() = 0;
    virtual bool hasPanel() = 0;
    virtual bool isPanelVisible() = 0;
    // The capsule's outline is the floating pill (no camera housing, or a
    // narrow one), else the notch outline.
    virtual bool usesFloatingPillOutline() = 0;
    // The pointer now.
    virtual QPointF pointerLocation() = 0;
    // The plane of the pointer monitor's Qt coordinates.
    virtual ScreenCoordinateSpace coordinateSpace() = 0;
    // A sheet is attached to the panel (the island keeps it open).
    virtual bool hasAttachedSheet() { return false; }

    // Panel work for the file-drop chooser.
    virtual QRectF panelRect(QSizeF size) = 0;
    virtual void applyPanelFrame(const QRectF &frame, bool display, bool layoutImmediately) = 0;
    virtual void setPanelFrameToCurrentEnvelope(bool display) = 0;
    virtual void schedulePanelVisibilityReconciliation(double delaySeconds) = 0;
    virtual void cancelPanelVisibilityReconciliation() = 0;
    // The region that takes clicks and drops changed (a drag began or
    // ended): the panel's input region must be set again.
    virtual void panelInputRegionChanged() = 0;
};
