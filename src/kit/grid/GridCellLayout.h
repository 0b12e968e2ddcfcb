#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "kit/grid/AdaptiveGrid.h"

// The cell arithmetic of one of the island's painted grids, in the grid
// area's coordinates (origin at the top left of the visible area, y
// downwards). Cells of one fixed size stand one slot after another, row by
// row, left to right, each centred in its column of an adaptive grid. The
// grid area reports the grid's frame (the whole content, scrolled) and its
// own size; hit tests follow from them and never ask the drawing code.
class GridCellLayout {
public:
    struct Spec {
        AdaptiveGridConfiguration columns;
        double insetLeft = 0;
        double insetTop = 0;
        double insetBottom = 0;
        double cellWidth = 0;
        double cellHeight = 0;
        // Cell height plus row spacing.
        double rowPitch = 0;
    };

    constexpr explicit GridCellLayout(const Spec &spec) : m_spec(spec) {}

    const Spec &spec() const { return m_spec; }

    QRectF frame() const { return m_frame; }
    // Stores a new frame unless every edge moved by 0.5 or less; whether it
    // stored it.
    bool setFrame(const QRectF &frame);
    // The size of the visible grid area.
    QSizeF areaSize() const { return m_areaSize; }
    void setAreaSize(const QSizeF &size) { m_areaSize = size; }
    // The content reaches above the visible area (by more than 1)...
    bool hasTopOverflow() const;
    // ... or below it.
    bool hasBottomOverflow() const;

    // The columns follow a fixed width from now on instead of the frame's.
    void setColumnsWidth(double width) { m_columnsWidth = width; }
    AdaptiveGridMetrics metrics() const;
    AdaptiveGridMetrics metrics(double width) const { return m_spec.columns.metrics(width); }

    // The top left of `slot` in the content (its top left at 0, 0).
    QPointF slotOrigin(int slot) const;
    // The cell of `slot`; none for a negative slot or without a frame.
    std::optional<QRectF> cellFrame(int slot) const;
    // The slot under `point`, possibly past the last cell; none in the left
    // inset, above the first row or without a frame. Beyond the last column
    // counts as the last column.
    std::optional<int> slotAt(const QPointF &point) const;
    // The height of `count` slots in `columnCount` columns, insets included
    // (one row at least).
    double contentHeight(int count, int columnCount) const;

private:
    Spec m_spec;
    QRectF m_frame;
    QSizeF m_areaSize;
    std::optional<double> m_columnsWidth;
};
