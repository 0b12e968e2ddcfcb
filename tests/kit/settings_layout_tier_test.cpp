/*
 * Pins how a window width maps to a layout tier, which padding and width limit each tier gives,
 * and how the settings values in the widget environment are inherited. The environment tests set
 * values on a root widget and read them through its child, or read a lone widget to see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>

#include "kit/KitEnvironment.h"
#include "kit/settings/SettingsLayoutTier.h"

namespace {

using Tier = SettingsLayoutTier;

// Each threshold belongs to the upper tier: 939.9 is still regular, 940 is expanded. Zero,
// negative and NaN widths have no tier, while infinity counts as expanded.
TEST(SettingsLayoutTiers, WidthThresholds)
{
    const struct {
        double width;
        std::optional<Tier> tier;
    } cases[] = {
        {639.9, Tier::compact}, {640, Tier::regular},   {939.9, Tier::regular},
        {940, Tier::expanded},  {1, Tier::compact},     {0, std::nullopt},
        {-20, std::nullopt},    {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), Tier::expanded},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsLayout::tierForWidth(c.width), c.tier) << c.width;
}

// Only the expanded tier raises the limit, from 860 to 1140; a content width already above that,
// such as 1200, is kept.
TEST(SettingsLayoutTiers, PaddingAndWidthLimitPerTier)
{
    const struct {
        Tier tier;
        double contentMaxWidth, padding, limit;
    } cases[] = {
        {Tier::compact, 860, 18, 860},   {Tier::regular, 860, 26, 860},   {Tier::expanded, 860, 34, 1140},
        {Tier::compact, 1200, 18, 1200}, {Tier::regular, 1200, 26, 1200}, {Tier::expanded, 1200, 34, 1200},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SettingsLayout::horizontalPadding(c.tier), c.padding);
        EXPECT_EQ(SettingsLayout::widthLimit(c.tier, c.contentMaxWidth), c.limit);
    }
}

TEST(SettingsEnvironmentValues, DefaultsOutsideAnyPageOrWindow)
{
    QWidget lonely;
    EXPECT_EQ(SettingsEnvironment::layoutTier(&lonely), Tier::regular);
    EXPECT_EQ(SettingsEnvironment::lockedLayoutTier(&lonely), std::nullopt);
    EXPECT_FALSE(SettingsEnvironment::hasToggleMaximize(&lonely));
    // The default must be callable, so callers need not test hasToggleMaximize first.
    SettingsEnvironment::toggleMaximize(&lonely)(); // does nothing
}

TEST(SettingsEnvironmentValues, SetAboveAndReadBelow)
{
    QWidget root;
    auto *child = new QWidget(&root);
    int toggles = 0;
    KitEnvironment &environment = KitEnvironment::of(&root);
    SettingsEnvironment::setLockedLayoutTier(environment, Tier::expanded);
    SettingsEnvironment::setToggleMaximize(environment, [&toggles] { ++toggles; });
    EXPECT_EQ(SettingsEnvironment::lockedLayoutTier(child), Tier::expanded);
    SettingsEnvironment::toggleMaximize(child)();
    EXPECT_EQ(toggles, 1);

    // Setting nullopt removes the lock for the child too, so the earlier expanded value must not
    // linger.
    SettingsEnvironment::setLockedLayoutTier(environment, std::nullopt);
    EXPECT_EQ(SettingsEnvironment::lockedLayoutTier(child), std::nullopt);
}

} // namespace
