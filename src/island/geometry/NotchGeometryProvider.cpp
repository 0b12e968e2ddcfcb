/*
 * Measures the top band of a screen and sizes pills to fit it. The heights the screen reports come
 * first, and the strip above the visible frame serves as fallback when they are missing or too
 * small. The camera housing is the gap between the two auxiliary areas, and cutoutKind classifies
 * it by its width. Both pill functions clean their inputs and then share pillMetrics.
 */
#include "island/geometry/NotchGeometryProvider.h"

#include "island/geometry/PixelGrid.h"

#include <algorithm>

namespace NotchGeometryProvider {

namespace {

double maxY(const QRectF &r)
{
    // The upper edge of a rectangle here, since y grows upward in the frames that
    // bandAboveVisibleFrame compares.
    return r.y() + r.height();
}

// The largest of the top safe-area inset and the two auxiliary areas'
// heights (an absent area counts as 0).
double reportedTopBandHeight(const ScreenDescription &screen)
{
    double h = screen.topSafeAreaInset;
    if (screen.auxiliaryTopLeftArea)
        h = std::max(h, screen.auxiliaryTopLeftArea->height());
    if (screen.auxiliaryTopRightArea)
        h = std::max(h, screen.auxiliaryTopRightArea->height());
    return h;
}

// The band between the top of the visible frame and the top of the screen.
double bandAboveVisibleFrame(const ScreenDescription &screen)
{
    return std::max(maxY(screen.frame) - maxY(screen.visibleFrame), 0.0);
}

// The clamps shared by both pill metrics: s 1 when below 1 or not a number;
// m 20 when below 20 or not a number.
double effectiveMenuBarHeight(double m)
{
    return std::isfinite(m) && m >= 20 ? m : 20;
}

PillMetrics pillMetrics(double m, double s, double shrink, double factor, double minimum)
{
    // Takes the lower of two candidates, each at least the minimum. With m 24, s 2, shrink 2 and
    // factor 0.9 these are 22 and 43 / 2 = 21.5, so 21.5 wins; the inset is 2.5 pixels rounded to
    // 3, which is 1.5.
    const double height = std::min(std::max(PixelGrid::floorPixel(m - shrink, s), minimum),
                                   std::max(PixelGrid::nearest(m * factor * s) / s, minimum));
    const double topInset = std::max(PixelGrid::nearest(s * (m - height) * 0.5) / s, 0.0);
    return {height, topInset};
}

} // namespace

std::optional<QRectF> cameraSafeRegionRect(const ScreenDescription *screen)
{
    if (!screen || !screen->auxiliaryTopLeftArea || !screen->auxiliaryTopRightArea)
        return std::nullopt;
    const QRectF &left = *screen->auxiliaryTopLeftArea;
    const QRectF &right = *screen->auxiliaryTopRightArea;
    const double scale = PixelGrid::effectiveScale(screen->backingScaleFactor);
    const double x = PixelGrid::nearestPixel(left.x() + left.width(), scale);
    // Both edges are rounded before subtracting, so the right edge also falls on the grid. At
    // scale 2, edges 663.3 and 848.6 become 663.5 and 848.5, a width of 185.
    const double width = PixelGrid::nearestPixel(right.x(), scale) - x;
    if (!(width > 1))
        return std::nullopt;
    double h = reportedTopBandHeight(*screen);
    if (!(h > 0))
        h = bandAboveVisibleFrame(*screen);
    const double height = PixelGrid::ceilPixel(std::max(h, 24.0), scale);
    return QRectF(x, 0, width, height);
}

double menuBarHeight(const ScreenDescription *screen)
{
    if (!screen)
        return 24;
    const double h = reportedTopBandHeight(*screen);
    // A smaller reported height is dropped, not combined: 10 reported with a 25 high strip gives
    // 25.
    if (h >= 18)
        return h;
    const double d = bandAboveVisibleFrame(*screen);
    if (d >= 18)
        return d;
    return 24;
}

PillMetrics nonNotchedMenuBarPillMetrics(double menuBarHeight, double scale)
{
    return pillMetrics(effectiveMenuBarHeight(menuBarHeight), PixelGrid::effectiveScale(scale), 2, 0.9, 18);
}

PillMetrics menuBarCenteredPillMetrics(double menuBarHeight, double scale)
{
    const double m = effectiveMenuBarHeight(menuBarHeight);
    return pillMetrics(m, PixelGrid::effectiveScale(scale), 4, 0.84, m >= 30 ? 26 : 18);
}

ScreenCutoutKind cutoutKind(const ScreenDescription *screen)
{
    const std::optional<QRectF> housing = cameraSafeRegionRect(screen);
    if (!housing)
        return ScreenCutoutKind::none;
    // Compares the rounded width, so a gap from 0 to 119.8 at scale 2 already counts as 120.
    return housing->width() >= 120 ? ScreenCutoutKind::classicNotch : ScreenCutoutKind::dynamicIslandPill;
}

QString displayIdentifier(const ScreenDescription *screen)
{
    return screen ? screen->displayIdentifier : QString();
}

} // namespace NotchGeometryProvider
