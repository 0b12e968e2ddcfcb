/*
 * Checks the arithmetic that turns a saved popup position into a frame on a screen, and a frame
 * back into a saved position. Most cases use one panel size and one laptop screen, so the expected
 * numbers can be worked out by hand from a margin of 12 and the room left for the panel to move.
 * The same values then go through JSON, whole and damaged, and the last test covers the display
 * numbers by which a saved position finds its screen again. No window is opened.
 */
#include <gtest/gtest.h>

#include "clipboard/ClipboardPopupPlacement.h"

namespace {

// On the laptop the panel can move 1416 - 372 = 1044 across and 851 - 484 = 367 up; these two
// numbers return in the expectations below. Y grows upwards, so 12 is the lowest position.
const QSizeF panel(372, 484);
const QRectF laptopVisible(0, 0, 1440, 875);

// The full frame is 25 taller than the visible part, so a calculation that took the wrong one of
// the two would give other numbers.
ClipboardPopupScreenDescriptor screen(std::optional<quint32> id, QRectF visible)
{
    return {id, QRectF(visible.x(), visible.y(), visible.width(), visible.height() + 25), visible};
}

ClipboardPopupPlacement placement(double x, double y, double rx, double ry, double w, double h,
                                  std::optional<quint32> id)
{
    ClipboardPopupPlacement p;
    p.originX = x;
    p.originY = y;
    p.relativeX = rx;
    p.relativeY = ry;
    p.screenVisibleWidth = w;
    p.screenVisibleHeight = h;
    p.screenDisplayID = id;
    return p;
}

} // namespace

TEST(ClipboardPopupPlacement, DefaultFrameSitsAboveTheMiddleOfTheUsableArea)
{
    // A margin of 12 on each side: 1440 - 24 = 1416 and 875 - 24 = 851.
    EXPECT_EQ(ClipboardPopupPlacementResolver::usableArea(laptopVisible), QRectF(12, 12, 1416, 851));
    // Half of the room across and 0.62 of the room up: 12 + 1044 * 0.5 = 534, and 12 + 367 * 0.62
    // = 239.54, rounded to 240.
    EXPECT_EQ(ClipboardPopupPlacementResolver::defaultFrame(panel, laptopVisible), QRectF(534, 240, 372, 484));
    // No saved placement: the default frame on the fallback screen.
    EXPECT_EQ(ClipboardPopupPlacementResolver::resolveFrame(std::nullopt, panel, {}, screen(1, laptopVisible)),
              QRectF(534, 240, 372, 484));
}

TEST(ClipboardPopupPlacement, ResolvesSavedPlacementsByScreen)
{
    const ClipboardPopupScreenDescriptor laptop = screen(7, laptopVisible);
    // Usable from x 1452, and 2536 wide. As the fallback in most cases it lies far from the
    // laptop, so a frame on the wrong screen is plain to see.
    const ClipboardPopupScreenDescriptor external = screen(9, QRectF(1440, 0, 2560, 1415));
    struct Case {
        const char *name;
        ClipboardPopupPlacement saved;
        QList<ClipboardPopupScreenDescriptor> screens;
        ClipboardPopupScreenDescriptor fallback;
        QRectF expected;
    };
    // The saved origin counts only when both the display and its visible size match; 1440.5
    // against 1440 still matches. Otherwise the relative position is used: 0.25 and 0.5 on the
    // changed laptop give 12 + 261 = 273 and 12 + 183.5 = 195.5, rounded to 196. In the last case
    // the saved size fits the laptop, but without a display id the fallback is taken all the same.
    const Case cases[] = {
        {"same display and size: saved origin", placement(100, 300, 0.1, 0.8, 1440, 875, 7), {laptop, external},
         external, QRectF(100, 300, 372, 484)},
        {"same display, sticking out: pulled inside", placement(1300, -50, 0.1, 0.8, 1440.5, 875, 7), {laptop},
         external, QRectF(1440 - 12 - 372, 12, 372, 484)},
        {"same display, changed resolution: relative position",
         placement(100, 300, 0.25, 0.5, 1280, 775, 7), {laptop}, external,
         QRectF(std::round(12 + 1044 * 0.25), std::round(12 + 367 * 0.5), 372, 484)},
        {"display gone: relative position on the fallback", placement(100, 300, 1, 0, 1440, 875, 3),
         {laptop, external}, external, QRectF(1440 + 12 + 2536 - 372, 12, 372, 484)},
        {"relative 1.7 counts as 1", placement(100, 300, 1.7, -2, 1, 1, std::nullopt), {laptop}, laptop,
         QRectF(12 + 1044, 12, 372, 484)},
        {"no display id: always the fallback", placement(100, 300, 0.5, 0.62, 1440, 875, std::nullopt),
         {laptop}, external, ClipboardPopupPlacementResolver::defaultFrame(panel, external.visibleFrame)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipboardPopupPlacementResolver::resolveFrame(c.saved, panel, c.screens, c.fallback), c.expected)
            << c.name;
}

TEST(ClipboardPopupPlacement, CapturesClampedOriginAndRelativePosition)
{
    const ClipboardPopupScreenDescriptor laptop = screen(7, laptopVisible);
    // The origin is clamped and rounded, -40 to 12 and 300.4 to 300, while the relative height
    // comes from the unrounded value: 288.4 / 367, about 0.786.
    const ClipboardPopupPlacement p = ClipboardPopupPlacementResolver::capture(QRectF(-40, 300.4, 372, 484), laptop);
    EXPECT_EQ(p.originX, 12);
    EXPECT_EQ(p.originY, 300);
    EXPECT_DOUBLE_EQ(p.relativeX, 0);
    EXPECT_DOUBLE_EQ(p.relativeY, (300.4 - 12) / 367);
    EXPECT_EQ(p.screenVisibleWidth, 1440);
    EXPECT_EQ(p.screenVisibleHeight, 875);
    EXPECT_EQ(p.screenDisplayID, 7u);

    // Too tall for the usable area: pinned to the bottom, relative 0.62.
    const ClipboardPopupScreenDescriptor small = screen(std::nullopt, QRectF(0, 0, 800, 400));
    // The usable height is 400 - 24 = 376, less than the panel's 484, so there is no room to
    // divide by. The stored 0.62 is the share the default frame uses, which gives a sensible
    // height on a larger screen later.
    const ClipboardPopupPlacement tall = ClipboardPopupPlacementResolver::capture(QRectF(100, 50, 372, 484), small);
    EXPECT_EQ(tall.originY, 12);
    EXPECT_DOUBLE_EQ(tall.relativeY, 0.62);
    EXPECT_EQ(ClipboardPopupPlacementResolver::resolveFrame(tall, panel, {small}, small).y(), 12);
}

TEST(ClipboardPopupPlacement, JsonRoundTripAndDamagedData)
{
    // The id is above 2147483647, so it survives only if no step squeezes it into a signed 32-bit
    // number.
    const ClipboardPopupPlacement with = placement(1, 2, 0.3, 0.4, 1440, 875, 4000000000u);
    EXPECT_EQ(ClipboardPopupPlacement::fromJson(with.toJson()), with);
    const ClipboardPopupPlacement without = placement(1, 2, 0.3, 0.4, 1440, 875, std::nullopt);
    // A missing id is left out of the JSON altogether, and reading takes its absence as no id.
    EXPECT_FALSE(without.toJson().contains("screenDisplayID"));
    EXPECT_EQ(ClipboardPopupPlacement::fromJson(without.toJson()), without);
    // Other than the display id, a missing field (here screenVisibleHeight) refuses the whole
    // placement, as does a number written as a string below; nothing is filled in or converted.
    EXPECT_FALSE(ClipboardPopupPlacement::fromJson(R"({"originX":1,"originY":2,"relativeX":0.3,"relativeY":0.4,"screenVisibleWidth":5})"));
    EXPECT_FALSE(ClipboardPopupPlacement::fromJson("not json"));
    EXPECT_FALSE(ClipboardPopupPlacement::fromJson(R"({"originX":"1","originY":2,"relativeX":0.3,"relativeY":0.4,"screenVisibleWidth":5,"screenVisibleHeight":6})"));
}

TEST(ClipboardPopupPlacement, DisplayNumbers)
{
    // With an identifier, its first eight hex digits are the number and the output name plays no
    // part.
    EXPECT_EQ(ClipboardPopupScreenDescriptor::displayNumber(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), "eDP-1"),
              0x3F2504E0u);
    // FNV-1a of the output name when there is no identifier.
    EXPECT_EQ(ClipboardPopupScreenDescriptor::displayNumber(QString(), QStringLiteral("a")), 0xE40C292Cu);
    // With neither identifier nor name there is no number, and a placement saved without one
    // resolves on the fallback screen.
    EXPECT_EQ(ClipboardPopupScreenDescriptor::displayNumber(QString(), QString()), std::nullopt);
}
