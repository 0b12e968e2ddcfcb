#include <gtest/gtest.h>

#include <limits>

#include "settingswindow/SettingsWindowGeometry.h"

namespace {

using namespace SettingsWindowGeometry;

TEST(SettingsWindowGeometryTest, CenteredFrame)
{
    struct Case {
        QSize size;
        std::optional<QRect> visible;
        QRect expected;
    };
    const Case cases[] = {
        {{980, 680}, QRect(0, 30, 1920, 1050), QRect(470, 215, 980, 680)},
        {{600, 400}, QRect(0, 0, 1920, 1080), QRect(570, 260, 780, 560)},       // raised to the minimum
        {{980, 680}, QRect(100, 20, 900, 600), QRect(100, 20, 900, 600)},       // shrunk to a small screen
        {{981, 681}, QRect(0, 0, 1000, 1000), QRect(9, 159, 981, 681)},         // floor of the half
        {{980, 680}, std::nullopt, QRect(0, 0, 980, 680)},
        {{500, 500}, QRect(0, 0, 0, 900), QRect(0, 0, 780, 560)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(centeredFrame(c.size, c.visible), c.expected);
}

TEST(SettingsWindowGeometryTest, FittedFrameAndTwoPointRule)
{
    const QRect v(0, 30, 1440, 870);
    struct Case {
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 980, 680), QRect(100, 100, 980, 680)},     // fits: kept
        {QRect(1000, 600, 980, 680), QRect(460, 220, 980, 680)},    // sticks out right and below
        {QRect(-50, 0, 700, 500), QRect(0, 30, 780, 560)},          // raised, moved inside
        {QRect(0, 0, 2560, 1400), QRect(0, 30, 1440, 870)},         // from a larger screen
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedFrame(c.frame, v), c.expected) << c.frame.x() << "," << c.frame.y();

    EXPECT_TRUE(isEffectivelyMaximized(QRect(2, 28, 1438, 872), v));
    EXPECT_FALSE(isEffectivelyMaximized(QRect(3, 30, 1440, 870), v));
    EXPECT_FALSE(isEffectivelyMaximized(QRect(0, 30, 1440, 867), v));
}

// The minimum is the usual one where the screen has room, and lowered to
// what the screen shows inside the window manager's frame where it has not
// (a 1080-pixel screen at twice the scale shows 540 points).
TEST(SettingsWindowGeometryTest, MinimumFitsTheScreen)
{
    struct Case {
        QRect visible;
        QMargins decorations;
        QSize expected;
    };
    const Case cases[] = {
        {QRect(0, 30, 1920, 1050), QMargins(1, 24, 1, 1), {780, 560}},
        {QRect(0, 0, 960, 540), QMargins(), {780, 540}},
        {QRect(0, 0, 960, 540), QMargins(5, 13, 5, 3), {780, 524}},
        {QRect(0, 27, 683, 357), QMargins(0, 20, 0, 0), {683, 337}},
        {QRect(), QMargins(), {780, 560}}, // no screen known
    };
    for (const Case &c : cases)
        EXPECT_EQ(minimumSizeWithin(c.visible, c.decorations), c.expected) << c.visible.height();
}

TEST(SettingsWindowGeometryTest, Tiers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(tierForWidth(nan), SettingsLayoutTier::compact);
    EXPECT_EQ(tierForWidth(-1), SettingsLayoutTier::compact);
    EXPECT_EQ(tierForWidth(639.9), SettingsLayoutTier::compact);
    EXPECT_EQ(tierForWidth(640), SettingsLayoutTier::regular);
    EXPECT_EQ(tierForWidth(939), SettingsLayoutTier::regular);
    EXPECT_EQ(tierForWidth(940), SettingsLayoutTier::expanded);
    // A maximised 1920-wide window holds the expanded tier; 980 − 192 is regular.
    EXPECT_EQ(tierForWidth(1920 - expandedSidebarWidth), SettingsLayoutTier::expanded);
    EXPECT_EQ(tierForWidth(980 - expandedSidebarWidth), SettingsLayoutTier::regular);
}

TEST(SettingsWindowGeometryTest, EaseOutCubicRoundsHalvesAway)
{
    const QRect a(0, 0, 1000, 600);
    const QRect b(100, -100, 1500, 900);
    EXPECT_EQ(interpolatedFrame(a, b, 0), a);
    EXPECT_EQ(interpolatedFrame(a, b, 1), b);
    // p = 0.5 → e = 0.875.
    EXPECT_EQ(interpolatedFrame(a, b, 0.5), QRect(88, -88, 1438, 863));
}

} // namespace
