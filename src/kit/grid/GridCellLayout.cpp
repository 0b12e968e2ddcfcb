/*
 * Turns slots into cell frames and points back into slots. Both directions use the same column
 * metrics, so hit tests agree with the places of the cells. The stored frame's origin carries the
 * scrolling, which slotOrigin leaves out and cellFrame adds.
 */
#include "kit/grid/GridCellLayout.h"

#include <algorithm>
#include <cmath>

bool GridCellLayout::setFrame(const QRectF &frame)
{
    // Compared with the stored frame, so slow drift adds up: of steps of 0.2, the third is stored.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5; };
    if (near(frame.x(), m_frame.x()) && near(frame.y(), m_frame.y()) && near(frame.width(), m_frame.width())
        && near(frame.height(), m_frame.height()))
        return false;
    m_frame = frame;
    return true;
}

bool GridCellLayout::hasTopOverflow() const
{
    return m_frame.top() < -1;
}

bool GridCellLayout::hasBottomOverflow() const
{
    // An area without a positive height, such as the default before setAreaSize, never overflows.
    return m_areaSize.height() > 0 && m_frame.bottom() > m_areaSize.height() + 1;
}

AdaptiveGridMetrics GridCellLayout::metrics() const
{
    return metrics(m_columnsWidth.value_or(m_frame.width()));
}

QPointF GridCellLayout::slotOrigin(int slot) const
{
    const AdaptiveGridMetrics m = metrics();
    const int row = slot / m.columnCount, column = slot % m.columnCount;
    // In an item 100 wide, a cell 80 wide starts 10 in.
    return {m_spec.insetLeft + column * m.itemPitch + (m.itemWidth - m_spec.cellWidth) / 2,
            m_spec.insetTop + row * m_spec.rowPitch};
}

std::optional<QRectF> GridCellLayout::cellFrame(int slot) const
{
    // The negated comparison refuses a NaN width too.
    if (slot < 0 || !(m_frame.width() > 0))
        return std::nullopt;
    const AdaptiveGridMetrics m = metrics();
    const int row = slot / m.columnCount, column = slot % m.columnCount;
    return QRectF(m_frame.x() + m_spec.insetLeft + column * m.itemPitch + (m.itemWidth - m_spec.cellWidth) / 2,
                  m_frame.y() + m_spec.insetTop + row * m_spec.rowPitch, m_spec.cellWidth, m_spec.cellHeight);
}

std::optional<int> GridCellLayout::slotAt(const QPointF &point) const
{
    if (!(m_frame.width() > 0))
        return std::nullopt;
    const double dx = point.x() - m_frame.x() - m_spec.insetLeft;
    const double dy = point.y() - m_frame.y() - m_spec.insetTop;
    if (dx < 0 || dy < 0 || !std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    const AdaptiveGridMetrics m = metrics();
    // With a pitch of 110 and 3 columns, dx 250 gives column 2, and dx 400 gives 3, clamped to 2.
    const int column = std::max(0, std::min(m.columnCount - 1, int(std::floor(dx / m.itemPitch))));
    const double rows = std::floor(dy / m_spec.rowPitch);
    // Checked while still a double, to keep the cast to int in range.
    if (rows > 1e7)
        return std::nullopt;
    return int(rows) * m.columnCount + column;
}

double GridCellLayout::contentHeight(int count, int columnCount) const
{
    // Rounds up: 7 slots in 3 columns make (7 + 2) / 3 = 3 rows, with 2 gaps between them.
    const int rows = std::max(1, (count + columnCount - 1) / columnCount);
    return m_spec.insetTop + rows * m_spec.cellHeight + (rows - 1) * (m_spec.rowPitch - m_spec.cellHeight)
           + m_spec.insetBottom;
}
