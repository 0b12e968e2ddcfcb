#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kit/settings/AppleSettingsSlider.h"

namespace {

struct TickCase {
    double lower, upper, step;
    std::optional<int> ticks;
};

class SliderTicks : public testing::TestWithParam<TickCase> {};

TEST_P(SliderTicks, ShowsDotsOnlyForTwoToEightEqualSteps)
{
    const TickCase c = GetParam();
    EXPECT_EQ((SettingsSliderGrid{c.lower, c.upper, c.step}.tickCount()), c.ticks)
        << c.lower << "…" << c.upper << " step " << c.step;
}

INSTANTIATE_TEST_SUITE_P(Ranges, SliderTicks,
                         testing::Values(TickCase{0, 1, 0.25, 5}, TickCase{0, 8, 1, 9}, TickCase{0, 9, 1, std::nullopt},
                                         TickCase{0.15, 1.2, 0.05, std::nullopt}, TickCase{0, 1, 0, std::nullopt},
                                         TickCase{0, 1, -0.5, std::nullopt}, TickCase{0, 1, 0.5, 3},
                                         TickCase{0, 1, 1, std::nullopt},
                                         // 2.005 steps is within 0.01 of 2.
                                         TickCase{0, 2.005, 1, 3},
                                         // A range without span divides 0.0001.
                                         TickCase{1, 1, 0.25, std::nullopt}));

struct StepCase {
    double lower, upper, step, value;
    int direction;
    double expected;
};

class SliderArrowKeys : public testing::TestWithParam<StepCase> {};

TEST_P(SliderArrowKeys, StepOnAndOffTheGrid)
{
    const StepCase c = GetParam();
    const SettingsSliderGrid grid{c.lower, c.upper, c.step};
    EXPECT_DOUBLE_EQ(grid.stepped(c.value, c.direction), c.expected)
        << "value " << c.value << " direction " << c.direction;
}

INSTANTIATE_TEST_SUITE_P(
    Values, SliderArrowKeys,
    testing::Values(
        // Between grid points: the next point in the direction of travel.
        StepCase{0, 1, 0.25, 0.33, +1, 0.5}, StepCase{0, 1, 0.25, 0.33, -1, 0.25},
        // Within 1 % of a step counts as on the grid.
        StepCase{0, 1, 0.25, 0.5024, +1, 0.75}, StepCase{0, 1, 0.25, 0.4976, -1, 0.25},
        // Continuous: a hundredth of the range, rounded to four decimals.
        StepCase{0, 200, 0, 37.123456, +1, 39.1235}, StepCase{0, 200, 0, 37.123456, -1, 35.1235},
        // Clamped at the bounds.
        StepCase{0, 1, 0.25, 1, +1, 1}, StepCase{0, 1, 0.25, 0, -1, 0}, StepCase{0, 200, 0, 199.5, +1, 200},
        // A grid from the lower bound; the last partial step reaches the bound.
        StepCase{0.15, 1.2, 0.05, 0.35, +1, 0.4}, StepCase{0, 1, 0.3, 0.9, +1, 1},
        // Floating-point sums land on four decimals.
        StepCase{0.15, 1.2, 0.05, 0.3, +1, 0.35}));

struct SnapCase {
    double lower, upper, step, x;
    double expected;
};

class SliderPointer : public testing::TestWithParam<SnapCase> {};

TEST_P(SliderPointer, PressesLandOnTheGrid)
{
    // A 176-point track: the thumb travels 160 points from x = 8.
    const SnapCase c = GetParam();
    const SettingsSliderGrid grid{c.lower, c.upper, c.step};
    EXPECT_DOUBLE_EQ(grid.valueAt(c.x, 176 - 16, 16), c.expected) << "x " << c.x;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SliderPointer,
    testing::Values(SnapCase{0, 1, 0.25, 3, 0},       // left of half the thumb
                    SnapCase{0, 1, 0.25, 400, 1},     // beyond the right end
                    SnapCase{0, 1, 0, 400, 1},        // continuous
                    SnapCase{0, 1, 0.25, 8 + 59, 0.25},
                    SnapCase{0, 1, 0.25, 8 + 61, 0.5},
                    SnapCase{0, 1, 0, 8.5, 0.003125}, // continuous values are not rounded
                    SnapCase{0.15, 1.2, 0.05, 8 + 160.0 / 3.0, 0.5},
                    SnapCase{0.15, 1.2, 0.05, 8 + 30.476, 0.35},
                    // A range that is not whole steps: a drag reaches grid points only.
                    SnapCase{0, 1, 0.3, 400, 0.9}));

TEST(SliderGrid, SnappingNeverLeavesTheGridOrFourDecimals)
{
    const SettingsSliderGrid grid{0.15, 1.2, 0.05};
    for (int i = 0; i <= 1000; ++i) {
        const double v = grid.snap(0.15 + 1.05 * i / 1000.0);
        const double k = (v - 0.15) / 0.05;
        EXPECT_NEAR(k, std::round(k), 1e-9) << v;
        EXPECT_DOUBLE_EQ(v, SettingsSliderGrid::roundedToFourDecimals(v)) << v;
        EXPECT_GE(v, 0.15);
        EXPECT_LE(v, 1.2);
    }
}

TEST(SliderGrid, WritesOnlyChangesAboveTheThreshold)
{
    EXPECT_FALSE(SettingsSliderGrid::shouldWrite(0.5, 0.5));
    EXPECT_FALSE(SettingsSliderGrid::shouldWrite(0.5, 0.500009));
    EXPECT_FALSE(SettingsSliderGrid::shouldWrite(0.5, 0.49999)); // exactly 0.00001
    EXPECT_TRUE(SettingsSliderGrid::shouldWrite(0.5, 0.50002));
}

TEST(SliderGrid, InvertedRangeClampsToTheBoundsGiven)
{
    const SettingsSliderGrid grid{1, 0, 0.25};
    EXPECT_DOUBLE_EQ(grid.span(), 0.0001);
    EXPECT_DOUBLE_EQ(grid.clamped(0.5), 0); // raised to 1, then lowered to 0
    EXPECT_DOUBLE_EQ(grid.normalized(5), 1);
}

} // namespace
