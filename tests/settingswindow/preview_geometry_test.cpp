/*
 * Checks the arithmetic behind the preview, with no widgets involved: capsule and notch sizes, the
 * stage with its scale and gaps, the room for menu bar items, and the hover and tap areas. The
 * results build on each other, since the capsule width goes into the notch gap and that gap into
 * the menu bar's sides. Exact comparison is used where whole or half numbers come out, a tolerance
 * where a product is involved.
 */
#include <gtest/gtest.h>

#include "settingswindow/preview/PreviewGeometry.h"

#include <QImage>

namespace {

using namespace PreviewGeometry;

TEST(PreviewGeometryTest, CapsuleSizesFollowScreenShapeAndLyricsWidth)
{
    struct Case {
        bool notched;
        double setting;
        double lyricsWidth;
    };
    // Under a notch the lyrics width is the setting itself, up to 560. On a plain screen the rows
    // fit 280 plus 0.56 for each point above 400, rounded, up to 420: a setting of 460 gives 280 +
    // 33.6 = 313.6, so 314.
    const Case cases[] = {
        {true, 400, 400},  {true, 460, 460},  {true, 600, 560},  {true, 650, 560},
        {false, 400, 280}, {false, 450, 308}, {false, 460, 314}, {false, 525, 350},
        {false, 650, 420}, {false, 700, 420},
    };
    for (const Case &c : cases) {
        const CapsuleSizes sizes = capsuleSizes(c.notched, c.setting);
        const double h = c.notched ? 32 : 22.5;
        EXPECT_EQ(sizes.lyrics, QSizeF(c.lyricsWidth, h)) << c.notched << " " << c.setting;
        EXPECT_EQ(sizes.camera, QSizeF(c.notched ? 204 : 80, h));
        EXPECT_EQ(sizes.status, QSizeF(c.notched ? 328 : 184, h));
    }
}

TEST(PreviewGeometryTest, NotchZonesUnderANotchAndOnAPlainScreen)
{
    const NotchGeometry camera = notchGeometry(true, QSizeF(204, 32));
    // The camera zone takes 62 percent of 204, which is 126.48, and the two sides share the rest:
    // (204 − 126.48) / 2 = 38.76. The status capsule below gives it exactly half of its 328.
    EXPECT_NEAR(camera.cameraZoneWidth, 126.48, 1e-9);
    EXPECT_NEAR(camera.sideWidth, 38.76, 1e-9);
    EXPECT_TRUE(camera.hasNotch);
    EXPECT_FALSE(camera.usesFloatingPillShell);

    const NotchGeometry status = notchGeometry(true, QSizeF(328, 32));
    EXPECT_EQ(status.cameraZoneWidth, 164);
    EXPECT_EQ(status.sideWidth, 82);

    const NotchGeometry plain = notchGeometry(false, QSizeF(184, 22.5));
    // Without a notch there is no camera zone, and the sides meet in the middle: 184 / 2 = 92.
    EXPECT_EQ(plain.cameraZoneWidth, 0);
    EXPECT_EQ(plain.sideWidth, 92);
    EXPECT_EQ(plain.totalWidth, 184);
    EXPECT_EQ(plain.height, 22.5);
    EXPECT_TRUE(plain.usesFloatingPillShell);
    EXPECT_FALSE(plain.hasNotch);
}

TEST(PreviewGeometryTest, StageOfTheWorkedExample)
{
    // The arguments are the offered size, the open island's size, whether there is a notch, and
    // the compact capsule's width. The stage is the offer less 4, and the screen is the stage less
    // 12 in width and 6 in height.
    const StageLayout l = stageLayout(QSizeF(700, 296), QSizeF(900, 205), true, 204);
    EXPECT_EQ(l.stageWidth, 696);
    EXPECT_EQ(l.stageHeight, 292);
    EXPECT_EQ(l.screenWidth, 684);
    EXPECT_EQ(l.screenHeight, 286);
    EXPECT_EQ(l.designWidth, 900);
    // The island's 205 is raised to the minimum design height of 210.
    EXPECT_EQ(l.designHeight, 210);
    EXPECT_NEAR(l.scale, 0.729, 0.001);
    EXPECT_EQ(l.canvasWidth, 1020);
    // The screen's height divided by the scale, 286 / 0.729, so the scaled canvas fills the screen
    // from top to bottom.
    EXPECT_NEAR(l.canvasHeight, 392.4, 0.05);
    // The raw gap is the scaled capsule and 16 more: 0.729 × 204 + 16 = 164.7.
    EXPECT_EQ(l.notchGap, 180); // 164.7 raised to the notched minimum
}

TEST(PreviewGeometryTest, StageLimitsScaleBoundsAndGaps)
{
    // Offered widths below 324 and above 1024.
    EXPECT_EQ(stageLayout(QSizeF(300, 296), QSizeF(900, 205), true, 204).stageWidth, 320);
    // The offer of 300 counts as 324, so the stage is 320 and the screen 308; likewise 1400 counts
    // as 1024. A low offer is raised too, to a stage height of 210.
    EXPECT_EQ(stageLayout(QSizeF(300, 296), QSizeF(900, 205), true, 204).screenWidth, 308);
    EXPECT_EQ(stageLayout(QSizeF(1400, 296), QSizeF(900, 205), true, 204).stageWidth, 1020);
    EXPECT_EQ(stageLayout(QSizeF(700, 100), QSizeF(900, 205), true, 204).stageHeight, 210);

    // A small island is measured as 620 × 210.
    const StageLayout small = stageLayout(QSizeF(700, 296), QSizeF(300, 100), true, 204);
    const StageLayout floor = stageLayout(QSizeF(700, 296), QSizeF(620, 210), true, 204);
    EXPECT_EQ(small.designWidth, 620);
    EXPECT_EQ(small.designHeight, 210);
    EXPECT_EQ(small.scale, floor.scale);

    // Narrow screen → 0.46 (the canvas overflows and is clipped); big screen → 0.92.
    const StageLayout narrow = stageLayout(QSizeF(400, 296), QSizeF(900, 205), true, 204);
    // The screen is 384 wide here, less than the island's 900 × 0.46 = 414, so fitting it in would
    // need a scale below the minimum.
    EXPECT_EQ(narrow.scale, 0.46);
    EXPECT_GE(narrow.canvasWidth * narrow.scale, narrow.screenWidth);
    EXPECT_EQ(stageLayout(QSizeF(1200, 700), QSizeF(620, 210), true, 204).scale, 0.92);

    // Gaps: 120 plain, 180 notched, wider for a wide capsule.
    EXPECT_EQ(stageLayout(QSizeF(700, 296), QSizeF(900, 205), false, 80).notchGap, 120);
    EXPECT_EQ(stageLayout(QSizeF(700, 296), QSizeF(900, 205), true, 204).notchGap, 180);
    const StageLayout wide = stageLayout(QSizeF(1200, 700), QSizeF(620, 210), true, 560);
    // 0.92 × 560 + 16 = 531.2, well over the minimum of 180. The menu bar cases below use this gap
    // again.
    EXPECT_NEAR(wide.notchGap, 0.92 * 560 + 16, 1e-9);

    // Menu bar sides: half of what the gap leaves, at least 60.
    EXPECT_EQ(menuBarSideWidth(684, 180), 252);
    // The gap is wider than the screen, so half of the remainder would be negative; the minimum of
    // 60 takes its place.
    EXPECT_EQ(menuBarSideWidth(308, 531.2), 60);

    // The open island's gap: its scaled width and 8 beyond each side; an
    // item of the menu bar may reach no further than that.
    const StageLayout open = stageLayout(QSizeF(700, 296), QSizeF(900, 205), true, 204);
    EXPECT_NEAR(open.openIslandGap, open.scale * 900 + 16, 1e-9);
    const StageLayout narrowIsland = stageLayout(QSizeF(700, 296), QSizeF(100, 205), true, 204);
    // The gap uses the island's real width of 100, not the design minimum of 620: at most 0.92 ×
    // 100 + 16 = 108, which is less than the notch gap.
    EXPECT_EQ(narrowIsland.openIslandGap, narrowIsland.notchGap) << "at least the notch gap";
    const struct {
        double width, notchGap, islandGap, room;
    } rooms[] = {
        {684, 180, 0, 252},     // closed: the side
        {684, 180, 600, 42},    // open: up to the island's margin
        {684, 180, 200, 242},   // a narrow open island: still within the side
        {308, 531.2, 0, 60},    // closed: at least 60
        {308, 531.2, 531.2, 0}, // open and covering all: nothing
    };
    // Each result is the smaller of the side width and half of what the island's gap leaves, and
    // never below 0: (684 − 600) / 2 = 42, while (684 − 200) / 2 = 242 is just under the side's
    // 252.
    for (const auto &r : rooms)
        EXPECT_EQ(menuBarItemRoom(r.width, r.notchGap, r.islandGap), r.room) << r.width << " " << r.islandGap;
}

TEST(PreviewGeometryTest, HoverBandAndTapArea)
{
    const QSizeF capsule(204, 32);
    // The capsule spans 398 to 602 around the middle of the canvas. The band reaches further, 24
    // below the capsule (32 + 24 = 56), and 617 is already outside it.
    EXPECT_TRUE(isInsideHoverBand(QPointF(602, 56), capsule, 1000));
    EXPECT_FALSE(isInsideHoverBand(QPointF(617, 10), capsule, 1000));
    EXPECT_FALSE(isInsideHoverBand(QPointF(500, 57), capsule, 1000));
    EXPECT_TRUE(isInsideHoverBand(QPointF(500, 0), capsule, 1000));

    // The tap area is tighter than the hover band: 8 more on each side and 12 below, so 204 + 16 =
    // 220 wide from 390, and 44 high.
    EXPECT_EQ(tapArea(capsule, 1000), QRectF(390, 0, 220, 44));
}

TEST(PreviewGeometryTest, BackdropsCompareByPictureObjectAndHalfPointSize)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Copies of a QImage share their data, so each backdrop made from this variable holds the same
    // picture; picture.copy() makes new data. Sizes 0.3 or 0.4 apart count as equal, 0.5 does not.
    const PreviewWallpaperBackdrop a(picture, 684, 286);
    EXPECT_EQ(a, PreviewWallpaperBackdrop(picture, 684.3, 286));
    EXPECT_EQ(a, PreviewWallpaperBackdrop(picture, 684, 285.6));
    EXPECT_NE(a, PreviewWallpaperBackdrop(picture, 684.5, 286));
    EXPECT_NE(a, PreviewWallpaperBackdrop(picture.copy(), 684, 286)); // equal pixels, another object
    EXPECT_NE(a, PreviewWallpaperBackdrop(std::nullopt, 684, 286));
    EXPECT_EQ(PreviewWallpaperBackdrop(std::nullopt, 684, 286), PreviewWallpaperBackdrop(std::nullopt, 684.2, 286));
}

} // namespace
