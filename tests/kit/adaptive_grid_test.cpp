/*
 * Checks grid metrics against a table of widths, including zero, negative and NaN, which fall back
 * to one column of width 1.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kit/grid/AdaptiveGrid.h"

TEST(AdaptiveGridConfigurationTest, ColumnsItemWidthAndPitch)
{
    struct Case {
        double width;
        AdaptiveGridMetrics expected;
    };
    // With 24 a side and a gap of 14, 900 leaves 852: floor(866 / 98) = 8 columns, each (852 - 98)
    // / 8 = 94.25 wide.
    const Case cases[] = {
        {900, {8, 94.25, 108.25}},
        {0, {1, 1, 15}},
        {-50, {1, 1, 15}},
        {132, {1, 84, 98}},
        {229.9, {1, 181.9, 195.9}},
        {230, {2, 84, 98}},
        {std::numeric_limits<double>::quiet_NaN(), {1, 1, 15}},
    };
    const AdaptiveGridConfiguration grid = AdaptiveGridConfiguration::island();
    EXPECT_EQ(grid, (AdaptiveGridConfiguration{84, 116, 14, 18, 24}));
    for (const Case &c : cases) {
        const AdaptiveGridMetrics m = grid.metrics(c.width);
        EXPECT_EQ(m.columnCount, c.expected.columnCount) << c.width;
        EXPECT_NEAR(m.itemWidth, c.expected.itemWidth, 1e-9) << c.width;
        EXPECT_NEAR(m.itemPitch, c.expected.itemPitch, 1e-9) << c.width;
    }
}
