#pragma once

#include <QPointF>
#include <QRectF>

class GridDragPreviewPosition;
class QObject;

// The pointer side of dragging a cell in one of the island's painted grids:
// whether a drag runs, the frame the dragged cell started from and where its
// floating preview stands. The preview follows the pointer at most once a
// display frame, unless the pointer moved 8 points or more.
class GridCellDrag {
public:
    // The preview's position lives as a child of `owner`.
    explicit GridCellDrag(QObject *owner);

    bool isActive() const { return m_active; }
    // The dragged cell's frame when the drag began.
    QRectF sourceFrame() const { return m_sourceFrame; }
    GridDragPreviewPosition &preview() const { return *m_preview; }

    // A drag of the cell at `sourceFrame` begins: the preview stands at
    // `location` at once.
    void begin(const QRectF &sourceFrame, const QPointF &location);
    // The preview moves to `location`, at once when `force`d; whether it
    // moved.
    bool follow(const QPointF &location, bool force);
    // No drag: no source frame, the preview at the origin.
    void end();

private:
    GridDragPreviewPosition *m_preview;
    bool m_active = false;
    QRectF m_sourceFrame;
    double m_lastFollowTime = 0;
};
