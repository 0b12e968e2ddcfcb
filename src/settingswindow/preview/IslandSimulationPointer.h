#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class IslandSettings;
class IslandViewModel;

// The preview island's pointer and drag rules, on points of the unscaled
// canvas: crossing the hover band around the island runs the view model's
// hover steps once per crossing (opening it in the hover expansion mode),
// leaving collapses it after 0.16 s unless the preview is meant to stay
// open, a tap on the resting capsule asks for the expanded preview, and a
// file drag plays the file-drop chooser without importing anything.
class IslandSimulationPointer {
public:
    static constexpr double collapseDelayAfterLeaving = 0.16;
    static QString dropRehearsalName() { return QStringLiteral("拖入文件预演（不导入）"); }

    IslandSimulationPointer(IslandViewModel &viewModel, IslandSettings &settings)
        : m_viewModel(viewModel), m_settings(settings)
    {
    }

    void setCanvasWidth(double width) { m_canvasWidth = width; }
    double canvasWidth() const { return m_canvasWidth; }
    void setKeepsExpandedOpen(bool keeps) { m_keepsExpandedOpen = keeps; }
    bool keepsExpandedOpen() const { return m_keepsExpandedOpen; }
    bool isHoveringIsland() const { return m_isHoveringIsland; }
    bool isDragTargeted() const { return m_isDragTargeted; }

    // The island's size now: the open shell of the selected tab, or the capsule.
    QSizeF islandSize() const;
    // The tap area while the island rests, else an empty rectangle.
    QRectF tapArea() const;

    void pointerMoved(QPointF canvasPoint);
    void pointerLeftCanvas();
    // True when the press at `canvasPoint` is a tap on the resting capsule
    // (the caller then asks for the expanded preview).
    bool isExpandTap(QPointF canvasPoint) const;

    // Files dragged over the canvas (true) or gone (false).
    void setDragTargeted(bool targeted);
    // Files dropped: the chooser closes; nothing is read or copied.
    void dropped();

private:
    void enter();
    void leave();

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    double m_canvasWidth = 0;
    bool m_keepsExpandedOpen = false;
    bool m_isHoveringIsland = false;
    bool m_isDragTargeted = false;
};
