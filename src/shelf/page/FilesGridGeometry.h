#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

#include "kit/grid/GridCellLayout.h"

// The arithmetic of the files page's grid, in the grid area's coordinates
// (origin at the top-left of the visible grid area, y downwards). Position 0
// is the send cell, position i + 1 is entry i of the visible list; positions
// run row by row, left to right, in the island grids' cell layout.
// Everything follows from the grid's frame (side and top insets included),
// so hit tests never ask the drawing code.
class FilesGridGeometry {
public:
    static constexpr double minimumColumnWidth = 96;
    static constexpr double maximumColumnWidth = 132;
    static constexpr double columnSpacing = 14;
    static constexpr double rowSpacing = 24;
    static constexpr double horizontalInset = 30;
    static constexpr double topInset = 14;
    static constexpr double bottomInset = 18;
    static constexpr double cellWidth = 92;
    static constexpr double cellHeight = 94;
    static constexpr double rowPitch = cellHeight + rowSpacing; // 118
    // The folder target's zones: entered in its middle 48 × 46, kept in 64 × 62.
    static constexpr double enterInsetX = 22, enterInsetY = 24;
    static constexpr double keepInsetX = 14, keepInsetY = 16;
    // Beyond this many points past the left, right or bottom edge a drag
    // leaves the island.
    static constexpr double dragOutMargin = 28;

    static constexpr AdaptiveGridConfiguration configuration{minimumColumnWidth, cellHeight, columnSpacing, rowSpacing,
                                                             horizontalInset};
    static constexpr GridCellLayout::Spec cells{configuration, horizontalInset, topInset, bottomInset,
                                                cellWidth,     cellHeight,      rowPitch};

    static AdaptiveGridMetrics metrics(double width) { return configuration.metrics(width); }

    QRectF frame() const { return m_cells.frame(); }
    // The size of the visible grid area.
    QSizeF areaSize() const { return m_cells.areaSize(); }
    void setAreaSize(const QSizeF &size) { m_cells.setAreaSize(size); }
    bool isInlineSendCellScrolledOut() const { return m_scrolledOut; }
    // Stores a new grid frame unless every edge moved by 0.5 or less;
    // returns whether the scrolled-out flag flipped.
    bool updateFrame(const QRectF &frame);

    std::optional<QRectF> cellFrame(int gridIndex) const;
    // The entry index under `point` (−1 over the send cell, possibly past
    // the list); none in the left inset, above the first row or without a
    // frame. Beyond the last column counts as the last column.
    std::optional<int> unclampedFileIndex(const QPointF &point) const;
    // Where the floating send cell stands: the first column, 14 below the
    // top of the grid area; the zero rectangle without a frame.
    QRectF floatingSendFrame() const;
    // Total height of the grid for `count` entries (send cell included).
    static double gridHeight(double width, int count);
    // The grid area's width below which the toolbar is compact.
    static constexpr double compactToolbarWidth = 760;

private:
    GridCellLayout m_cells{cells};
    bool m_scrolledOut = false;
};
