/*
 * Answers hit tests and placement from one stored grid frame: updateFrame refreshes it, and the
 * queries read it back through the shared cell layout.
 */
#include "shelf/page/FilesGridGeometry.h"

bool FilesGridGeometry::updateFrame(const QRectF &frame)
{
    if (!m_cells.setFrame(frame))
        return false;
    // With topInset 14, a frame at y = −14 still counts as inline; at −15 the flag turns on. A
    // frame without width never counts as scrolled out.
    const bool scrolledOut = frame.width() > 0 && frame.y() + topInset < 0;
    if (scrolledOut == m_scrolledOut)
        return false;
    m_scrolledOut = scrolledOut;
    return true;
}

std::optional<QRectF> FilesGridGeometry::cellFrame(int gridIndex) const
{
    return m_cells.cellFrame(gridIndex);
}

std::optional<int> FilesGridGeometry::unclampedFileIndex(const QPointF &point) const
{
    const std::optional<int> slot = m_cells.slotAt(point);
    return slot ? std::optional<int>(*slot - 1) : std::nullopt;
}

QRectF FilesGridGeometry::floatingSendFrame() const
{
    const std::optional<QRectF> first = m_cells.cellFrame(0);
    return first ? QRectF(first->x(), topInset, cellWidth, cellHeight) : QRectF();
}

double FilesGridGeometry::gridHeight(double width, int count)
{
    return GridCellLayout(cells).contentHeight(count + 1, metrics(width).columnCount);
}
