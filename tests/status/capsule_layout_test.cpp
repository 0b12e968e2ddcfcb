/*
 * Checks the pure functions that decide how a compact capsule is laid out and what it shows. They
 * choose between side zones and a single pill, place the two zones, pick the content for the
 * chosen icons, and turn percentages and byte counts into bar widths and short texts. The
 * functions keep no state between calls, so the tests can run in any order. Most of them are
 * tables whose rows sit on or just past a limit, where a changed constant or comparison shows
 * first.
 */
#include "status/CompactCapsuleContentLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace CompactCapsuleContentLayout;
using Icon = SettingsHomeSideIcon;

// Takes the total width first, while CapsuleMeasures starts with the notch flag, then the camera
// zone and the side width. Swapping arguments would still compile, since they are all doubles.
CapsuleMeasures measures(double w, double c, double s, double h = 32, bool notch = false)
{
    return {notch, c, s, w, h};
}

TEST(CompactCapsuleContentLayout, LayoutChoice)
{
    struct Case {
        const char *label;
        bool hasNotch;
        double cameraZoneWidth;
        bool sideZones;
    };
    const Case cases[] = {
        {"camera zone 0.6 without notch", false, 0.6, true},
        {"camera zone exactly 0.5", false, 0.5, false},
        {"no camera zone", false, 0, false},
        {"notch with no camera zone", true, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usesSideZoneLayout({c.hasNotch, c.cameraZoneWidth, 50, 300, 32}), c.sideZones) << c.label;
}

TEST(CompactCapsuleContentLayout, SideRegions)
{
    struct Case {
        const char *label;
        CapsuleMeasures m;
        SideZonePlacement placement;
        SideRegion left;
        SideRegion right;
    };
    // The left zone runs from the inset to the side width, and the right zone mirrors it: for W
    // 300, s 50 and inset 13 it goes from 300 - 50 = 250 to 300 - 13 = 287. The 49 and 19 in the
    // notes below are the side width less one, which leaves a zone at least one point. With a
    // negative camera zone the two zones meet at 200 / 2 = 100.
    const Case cases[] = {
        // inset = max(min(75, 10, 49), min(13, 49)) = 13
        {"W 300, c 200, s 50, status", measures(300, 200, 50), SideZonePlacement::status, {13, 50}, {250, 287}},
        // inset = min(49, 14) = 14
        {"W 300, c 200, s 50, lyrics", measures(300, 200, 50), SideZonePlacement::lyrics, {14, 50}, {250, 286}},
        // a = min(75, 10, 19) = 10, b = min(5.2, 19) = 5.2
        {"narrow sides use the 10-point inset", measures(300, 260, 20), SideZonePlacement::status, {10, 20},
         {280, 290}},
        // s < 0: inset 0; a zone keeps at least one point unless pushed
        // against the right edge
        {"negative side width", measures(100, 120, -10), SideZonePlacement::status, {0, 1}, {100, 100}},
        {"negative camera zone splits at the middle", measures(200, -4, 30), SideZonePlacement::status,
         {10, 100}, {100, 190}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sideRegion(SideZone::left, c.placement, c.m), c.left);
        EXPECT_EQ(sideRegion(SideZone::right, c.placement, c.m), c.right);
    }
    EXPECT_DOUBLE_EQ(statusOuterContentInset(300, 50), 13);
    // With no side width, the side width less one would be negative; the inset is expected to stop
    // at 0.
    EXPECT_DOUBLE_EQ(statusOuterContentInset(300, 0), 0);
}

TEST(CompactCapsuleContentLayout, RegionPushedAgainstTheRightEdgeKeepsItsFrameWidth)
{
    // The right zone would start at 100 + 10 = 110, past the edge, so both of its ends are held at
    // 100. Its width is then 0, while frameWidth() still reports one point for layout.
    const SideRegion right = sideRegion(SideZone::right, SideZonePlacement::status, measures(100, 120, -10));
    EXPECT_EQ(right.width(), 0);
    EXPECT_EQ(right.frameWidth(), 1);
    EXPECT_EQ(right.midX(), 100);
}

TEST(CompactCapsuleContentLayout, WhatEachSideShows)
{
    // Status mode with both icons `none`: both zones empty on a notch screen,
    // the idle dot on the pill.
    EXPECT_EQ(sideStatusContent(Icon::none, false), SideStatusContent::clear);
    EXPECT_EQ(pillStatusContent(Icon::none, Icon::none, false), PillStatusContent::idleDot);

    struct Case {
        Icon icon;
        bool muted;
        SideStatusContent zone;
        bool onPill;
    };
    // The mute icon shows nothing until the sound is muted, while disk keeps its meter even with
    // the muted flag set. In each row the icon is on the pill exactly when its side zone is not
    // clear, so the two functions must be changed together.
    const Case cases[] = {
        {Icon::mute, false, SideStatusContent::clear, false},
        {Icon::mute, true, SideStatusContent::symbolAndText, true},
        {Icon::cpu, false, SideStatusContent::meter, true},
        {Icon::memory, false, SideStatusContent::meter, true},
        {Icon::disk, true, SideStatusContent::meter, true},
        {Icon::network, false, SideStatusContent::network, true},
        {Icon::weather, false, SideStatusContent::symbolAndText, true},
        {Icon::calendar, false, SideStatusContent::symbolAndText, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toRaw(c.icon).toStdString());
        EXPECT_EQ(sideStatusContent(c.icon, c.muted), c.zone);
        EXPECT_EQ(isShownOnPill(c.icon, c.muted), c.onPill);
    }

    // An icon with nothing to show counts like `none`: mute on the left while not muted leaves the
    // pill with the idle dot, and muting turns that into leftOnly.
    EXPECT_EQ(pillStatusContent(Icon::mute, Icon::none, false), PillStatusContent::idleDot);
    EXPECT_EQ(pillStatusContent(Icon::mute, Icon::none, true), PillStatusContent::leftOnly);
    EXPECT_EQ(pillStatusContent(Icon::none, Icon::battery, false), PillStatusContent::rightOnly);
    EXPECT_EQ(pillStatusContent(Icon::weather, Icon::battery, false), PillStatusContent::both);

    EXPECT_EQ(meterLabel(Icon::cpu), "CPU");
    EXPECT_EQ(meterLabel(Icon::memory), "MEM");
    EXPECT_EQ(meterLabel(Icon::disk), "DSK");
    // Battery is not drawn as a meter, so it has no label.
    EXPECT_TRUE(meterLabel(Icon::battery).isEmpty());
}

TEST(CompactCapsuleContentLayout, MeterBar)
{
    // A full bar is 34 wide, so 20% gives 6.8. Results below 4 are raised to 4: 1% would be 0.34.
    // Values over 100% stop at 34, and text that is not a number counts as 0. "nan%" needs care
    // because Qt's number parsing accepts "nan".
    const std::vector<std::pair<QString, double>> cases = {
        {"0%", 4},     {"50%", 17},  {"100%", 34},  {"1%", 4},   {"20%", 6.8},
        {"150%", 34},  {"-5%", 4},   {"abc", 4},    {"", 4},     {"nan%", 4},
    };
    for (const auto &[text, width] : cases)
        EXPECT_DOUBLE_EQ(meterFillWidth(text), width) << text.toStdString();
    EXPECT_DOUBLE_EQ(meterFillFraction("50%"), 0.5);
}

TEST(CompactCapsuleContentLayout, PillMeasures)
{
    // Each measure is tried at a small, a middle and a large height. Here 25 gives 11, a ratio of
    // 0.44; the same ratio would give 4.4 for 10 and 17.6 for 40, but the results are held at 8
    // and 13.
    EXPECT_DOUBLE_EQ(pillDividerHeight(10), 8);
    EXPECT_DOUBLE_EQ(pillDividerHeight(25), 11);
    EXPECT_DOUBLE_EQ(pillDividerHeight(40), 13);
    EXPECT_DOUBLE_EQ(idleDotDiameter(10), 4);
    EXPECT_DOUBLE_EQ(idleDotDiameter(30), 4.8);
    EXPECT_DOUBLE_EQ(idleDotDiameter(40), 5);
    EXPECT_DOUBLE_EQ(pillSymbolSize(16), 10.5);
    EXPECT_DOUBLE_EQ(pillSymbolSize(24), 12);
    EXPECT_DOUBLE_EQ(pillSymbolSize(40), 14);
}

TEST(CompactCapsuleContentLayout, NetworkFigures)
{
    // Units step by 1000, and the smallest is K, even for 0. The unit is chosen before rounding,
    // so 999'999 stays in K and reads "1000K", while one byte more reads "1.0M". K has no
    // decimals, M and G have one.
    const std::vector<std::tuple<quint64, QString, QString>> cases = {
        {0, "0K/s", "0K"},
        {999, "1K/s", "1K"},
        {999'999, "1000K/s", "1000K"},
        {1'000'000, "1.0M/s", "1.0M"},
        {1'000'000'000, "1.0G/s", "1.0G"},
    };
    for (const auto &[bytes, zone, pill] : cases) {
        EXPECT_EQ(compactShortSpeedText(bytes, SpeedTextStyle::sideZone), zone) << bytes;
        EXPECT_EQ(compactShortSpeedText(bytes, SpeedTextStyle::pill), pill) << bytes;
    }
}

TEST(CompactCapsuleContentLayout, LyricLinesPlayOnlyWhilePlayingTheirOwnLine)
{
    EXPECT_TRUE(lyricLineIsPlaying(true, 3, 3));
    // Two empty optionals compare equal, so a line without an index still plays when the current
    // index is empty too. An empty one never equals 3.
    EXPECT_TRUE(lyricLineIsPlaying(true, std::nullopt, std::nullopt));
    EXPECT_FALSE(lyricLineIsPlaying(true, 3, 4));
    EXPECT_FALSE(lyricLineIsPlaying(true, 3, std::nullopt));
    EXPECT_FALSE(lyricLineIsPlaying(false, 3, 3)); // paused
}

} // namespace
