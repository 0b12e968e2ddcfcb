#pragma once

#include "island/geometry/IslandTopTab.h"
#include "island/geometry/NotchGeometry.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <optional>

class IslandSettings;
class QPainter;

// The measurements of the settings window's island preview: the capsule
// sizes of the simulated screen, the miniature display's stage, and the
// pointer band around the preview island. Pure functions.
namespace PreviewGeometry {

// The three compact capsule sizes of the simulated screen.
struct CapsuleSizes {
    QSizeF camera;
    QSizeF status;
    QSizeF lyrics;

    friend bool operator==(const CapsuleSizes &, const CapsuleSizes &) = default;
};

// Notched: 32 high, camera 204, status 328, lyrics = the width setting
// within 400…560. Plain: the 25-point menu bar's floating pill (22.5 high
// at scale 2), camera 80, status 184, lyrics the continuous pill within
// 280…420.
CapsuleSizes capsuleSizes(bool simulatesNotch, double capsuleLyricsWidth);

// The notch of a capsule of `size`: camera zone min(0.62 w, 164) under a
// notch (0 without), the rest split between the two sides.
NotchGeometry notchGeometry(bool simulatesNotch, QSizeF size);

// The island size the stage scales for: the width the current settings give
// the open island on `tab` (within the width limit, at least the tab's
// content width) and its height.
QSizeF measuredIslandSize(const IslandSettings &settings, IslandTopTab tab);

// One layout pass of the miniature display for an offered area.
struct StageLayout {
    double stageWidth = 0;
    double stageHeight = 0;
    double screenWidth = 0;
    double screenHeight = 0;
    double designWidth = 0;
    double designHeight = 0;
    double scale = 1;
    double canvasWidth = 0;
    double canvasHeight = 0;
    double notchGap = 0;
    // The middle of the menu bar the open island covers: its width at the
    // scale and 8 beyond each side, at least the notch gap.
    double openIslandGap = 0;
};

inline constexpr double bezelInset = 6;
inline constexpr double menuBarHeight = 25;
inline constexpr double minimumScale = 0.46;
inline constexpr double maximumScale = 0.92;

// `island` is the measured island; `capsuleWidth` the preview's capsule.
StageLayout stageLayout(QSizeF offered, QSizeF island, bool simulatesNotch, double capsuleWidth);

// The width of each side of the simulated menu bar: half of what the gap
// leaves, at least 60.
double menuBarSideWidth(double width, double notchGap);
// The width an item of a side may reach from its outer edge: the side's
// width, and while the island is open (`islandGap` > 0) no further than
// the island's edge less its margin.
double menuBarItemRoom(double width, double notchGap, double islandGap);

// The band in which the pointer counts as on the island: from the canvas's
// top edge to 24 below the island, 14 beyond each side, centred on a canvas
// `canvasWidth` wide. Canvas (unscaled) coordinates.
bool isInsideHoverBand(QPointF point, QSizeF island, double canvasWidth);

// The area a tap on the resting capsule opens the preview from: the capsule
// plus 16 across and 12 down, centred on the canvas's top edge.
QRectF tapArea(QSizeF capsule, double canvasWidth);

} // namespace PreviewGeometry

// The simulated screen's background: the desktop picture filling the area
// (aspect kept, centred, overflow cut off) or a dark colour, under a soft
// shade towards the bottom. Two backdrops are equal when they hold the same
// picture object (or both none) and their sizes differ by less than half a
// point each way, so a stage that re-lays itself out by fractions of a
// point, or republishes the same picture, does not repaint it.
class PreviewWallpaperBackdrop {
public:
    PreviewWallpaperBackdrop() = default;
    PreviewWallpaperBackdrop(std::optional<QImage> wallpaper, double width, double height)
        : m_wallpaper(std::move(wallpaper)), m_width(width), m_height(height)
    {
    }

    const std::optional<QImage> &wallpaper() const { return m_wallpaper; }
    double width() const { return m_width; }
    double height() const { return m_height; }

    // Paints at (0, 0) into `width` × `height`.
    void paint(QPainter &painter) const;

    friend bool operator==(const PreviewWallpaperBackdrop &a, const PreviewWallpaperBackdrop &b);

private:
    std::optional<QImage> m_wallpaper;
    double m_width = 0;
    double m_height = 0;
};
