/*
 * Pins down the files grid's arithmetic: column metrics from a width alone, then cell frames, hit
 * tests and the scrolled-out state, which depend on the frame last stored by updateFrame. Slot 0
 * is the send cell, so file indices run one behind the slots.
 */
#include <gtest/gtest.h>

#include "shelf/page/FilesGridGeometry.h"

namespace {

using G = FilesGridGeometry;

TEST(FilesGridGeometryTest, ColumnsWidthAndPitchFollowTheGridWidth)
{
    struct Case {
        double width;
        int columns;
        double columnWidth;
        double pitch;
    };
    // At 500 the insets of 30 leave 440, filled by four columns of 99.5 and three gaps of 14. 266
    // leaves 206, just two columns of 96.
    const Case cases[] = {
        {500, 4, 99.5, 113.5},
        {60, 1, 1, 15},  // nothing left between the insets: one column of 1
        {40, 1, 1, 15},
        {155, 1, 95, 109},
        {170, 1, 110, 124},
        {266, 2, 96, 110},
    };
    for (const Case &c : cases) {
        const AdaptiveGridMetrics m = G::metrics(c.width);
        EXPECT_EQ(m.columnCount, c.columns) << c.width;
        EXPECT_NEAR(m.itemWidth, c.columnWidth, 1e-9) << c.width;
        EXPECT_NEAR(m.itemPitch, c.pitch, 1e-9) << c.width;
    }
}

TEST(FilesGridGeometryTest, CellFramesAndIndicesFromTheStoredFrame)
{
    G g;
    EXPECT_FALSE(g.cellFrame(0)) << "no frame before the first report";
    EXPECT_FALSE(g.unclampedFileIndex({100, 100}));
    EXPECT_EQ(g.floatingSendFrame(), QRectF());

    g.updateFrame(QRectF(0, -40, 500, 900));
    // Slot 5 is second row, second column: 30 + 113.5, plus 3.75 to centre 92 in 99.5, gives
    // 147.25.
    const auto fifth = g.cellFrame(5);
    ASSERT_TRUE(fifth);
    EXPECT_NEAR(fifth->x(), 147.25, 1e-9);
    EXPECT_NEAR(fifth->y(), -40 + 14 + 118, 1e-9);
    EXPECT_EQ(fifth->size(), QSizeF(92, 94));

    struct Case {
        QPointF point;
        std::optional<int> index;
    };
    // The index is row times 4 plus column, less 1: row 10, column 0 gives 39.
    const Case cases[] = {
        {{29, 0}, std::nullopt},         // the left inset
        {{100, -40 + 13}, std::nullopt}, // above the first row
        {{31, -40 + 15}, -1},            // the send cell
        {{150, -40 + 15}, 0},            // second column, first row
        {{499, -40 + 15}, 2},            // beyond the last column: the last column
        {{2000, -40 + 15 + 118}, 6},
        {{31, -40 + 14 + 118 * 10}, 39}, // past the list: not clamped
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.unclampedFileIndex(c.point), c.index) << c.point.x() << "," << c.point.y();

    const QRectF floating = g.floatingSendFrame();
    EXPECT_NEAR(floating.x(), 30 + 3.75, 1e-9);
    EXPECT_EQ(floating.y(), 14) << "pinned to the top of the grid area, not the scrolled grid";
}

TEST(FilesGridGeometryTest, ScrolledOutFlipsPastTheSendCellsTopAndIgnoresJitter)
{
    G g;
    EXPECT_FALSE(g.updateFrame(QRectF(0, 0, 500, 900)));
    EXPECT_FALSE(g.isInlineSendCellScrolledOut());
    EXPECT_FALSE(g.updateFrame(QRectF(0, -14, 500, 900))) << "exactly at the top is still in view";
    // True reports a flip, not a new frame. The send cell starts 14 down, so -14 puts its top at 0
    // and -14.6 above the edge.
    EXPECT_TRUE(g.updateFrame(QRectF(0, -14.6, 500, 900)));
    EXPECT_TRUE(g.isInlineSendCellScrolledOut());
    EXPECT_FALSE(g.updateFrame(QRectF(0.3, -14.9, 500.4, 900.2))) << "sub-point jitter is dropped";
    EXPECT_EQ(g.frame(), QRectF(0, -14.6, 500, 900));
    EXPECT_TRUE(g.updateFrame(QRectF(0, 0, 500, 900)));
    EXPECT_FALSE(g.isInlineSendCellScrolledOut());
    G empty;
    EXPECT_FALSE(empty.updateFrame(QRectF(0, -100, 0, 900))) << "a frame without width never scrolls out";
}

} // namespace
