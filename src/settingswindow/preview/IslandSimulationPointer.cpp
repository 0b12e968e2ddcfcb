/*
 * Turns canvas points and drag changes into hover, collapse and file-drop calls on the view model.
 * Each move is tested against a band sized for the island's current phase, and only a change of
 * the hover flag runs enter or leave. Leaving schedules a delayed collapse that entering again
 * cancels. While the file-drop chooser is visible, both leave the hover state alone and only
 * cancel a pending expansion.
 */
#include "settingswindow/preview/IslandSimulationPointer.h"

#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "settingswindow/preview/PreviewGeometry.h"

QSizeF IslandSimulationPointer::islandSize() const
{
    // Every phase but collapsed counts as open, so the band has its full size from the start of
    // the opening to the end of the closing.
    if (m_viewModel.presentationPhase() != IslandPresentationPhase::collapsed)
        return IslandShellLayout::contentSize(m_settings, m_viewModel.selectedTopTab());
    return m_viewModel.capsule().compactCapsuleSize();
}

QRectF IslandSimulationPointer::tapArea() const
{
    if (m_viewModel.presentationPhase() != IslandPresentationPhase::collapsed)
        return {};
    return PreviewGeometry::tapArea(m_viewModel.capsule().compactCapsuleSize(), m_canvasWidth);
}

void IslandSimulationPointer::pointerMoved(QPointF canvasPoint)
{
    const bool inside = PreviewGeometry::isInsideHoverBand(canvasPoint, islandSize(), m_canvasWidth);
    if (inside == m_isHoveringIsland)
        return;
    m_isHoveringIsland = inside;
    if (inside)
        enter();
    else
        leave();
}

void IslandSimulationPointer::pointerLeftCanvas()
{
    // An open island the pointer never hovered, such as one opened by a tap, still goes through
    // leave, so that it can collapse.
    if (!m_isHoveringIsland && m_viewModel.presentationPhase() == IslandPresentationPhase::collapsed)
        return;
    m_isHoveringIsland = false;
    leave();
}

bool IslandSimulationPointer::isExpandTap(QPointF canvasPoint) const
{
    const QRectF area = tapArea();
    // An empty area means that the island is not resting, and then no press is a tap.
    return !area.isEmpty() && area.contains(canvasPoint);
}

void IslandSimulationPointer::setDragTargeted(bool targeted)
{
    if (targeted == m_isDragTargeted)
        return;
    m_isDragTargeted = targeted;
    if (targeted)
        m_viewModel.fileDrop().beginFileDrop(dropRehearsalName());
    else
        m_viewModel.fileDrop().finishFileDropInteraction();
}

void IslandSimulationPointer::dropped()
{
    m_isDragTargeted = false;
    m_viewModel.fileDrop().finishFileDropInteraction();
}

void IslandSimulationPointer::enter()
{
    // Coming back within the 0.16 s delay keeps the island open.
    m_viewModel.hoverPin().cancelScheduledCollapse();
    if (m_viewModel.fileDrop().isFileDropChooserVisible()) {
        m_viewModel.hoverPin().cancelPendingCapsuleExpand();
    } else if (!m_viewModel.hoverPin().isCameraHoverActive()) {
        m_viewModel.hoverPin().setCameraHoverActive(true);
        m_viewModel.hoverPin().beginCapsuleHoverPreviewIfNeeded();
    }
}

void IslandSimulationPointer::leave()
{
    if (m_viewModel.fileDrop().isFileDropChooserVisible()) {
        m_viewModel.hoverPin().cancelPendingCapsuleExpand();
    } else if (m_viewModel.hoverPin().isCameraHoverActive()) {
        m_viewModel.hoverPin().setCameraHoverActive(false);
        m_viewModel.hoverPin().restoreCapsuleAfterHoverExit();
    }
    if (!m_keepsExpandedOpen)
        m_viewModel.hoverPin().scheduleCollapse(collapseDelayAfterLeaving);
}
