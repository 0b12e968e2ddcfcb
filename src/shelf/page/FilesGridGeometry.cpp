#include "shelf/page/FilesGridGeometry.h"

#include <algorithm>
#include <cmath>

bool FilesGridGeometry::updateFrame(const QRectF &frame)
{
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5; };
    if (near(frame.x(), m_frame.x()) && near(frame.y(), m_frame.y()) && near(frame.width(), m_frame.width())
        && near(frame.height(), m_frame.height()))
        return false;
    m_frame = frame;
    const bool scrolledOut = frame.width() > 0 && frame.y() + topInset < 0;
    if (scrolledOut == m_scrolledOut)
        return false;
    m_scrolledOut = scrolledOut;
    return true;
}

std::optional<QRectF> FilesGridGeometry::cellFrame(int gridIndex) const
{
    if (!(m_frame.width() > 0) || gridIndex < 0)
        return std::nullopt;
    const AdaptiveGridMetrics m = metrics(m_frame.width());
    const int column = gridIndex % m.columnCount;
    const int row = gridIndex / m.columnCount;
    const double x = m_frame.x() + horizontalInset + m.itemPitch * column + (m.itemWidth - cellWidth) / 2;
    const double y = m_frame.y() + topInset + rowPitch * row;
    return QRectF(x, y, cellWidth, cellHeight);
}

std::optional<int> FilesGridGeometry::unclampedFileIndex(const QPointF &point) const
{
    if (!(m_frame.width() > 0))
        return std::nullopt;
    const double dx = point.x() - m_frame.x() - horizontalInset;
    const double dy = point.y() - m_frame.y() - topInset;
    if (dx < 0 || dy < 0 || !std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    const AdaptiveGridMetrics m = metrics(m_frame.width());
    const int column = std::max(0, std::min(m.columnCount - 1, int(std::floor(dx / m.itemPitch))));
    const double rows = std::floor(dy / rowPitch);
    if (rows > 1e7)
        return std::nullopt;
    const int row = std::max(0, int(rows));
    return row * m.columnCount + column - 1;
}

QRectF FilesGridGeometry::floatingSendFrame() const
{
    if (!(m_frame.width() > 0))
        return QRectF();
    const AdaptiveGridMetrics m = metrics(m_frame.width());
    return QRectF(m_frame.x() + horizontalInset + (m.itemWidth - cellWidth) / 2, topInset, cellWidth, cellHeight);
}

double FilesGridGeometry::gridHeight(double width, int count)
{
    const AdaptiveGridMetrics m = metrics(width);
    const int positions = count + 1;
    const int rows = (positions + m.columnCount - 1) / m.columnCount;
    return topInset + rows * cellHeight + (rows - 1) * rowSpacing + bottomInset;
}
