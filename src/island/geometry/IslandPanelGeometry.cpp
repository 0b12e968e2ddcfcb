/*
 * Turns a screen description into capsule sizes and panel frames, in coordinates whose y grows
 * upward. The camera housing decides the layout: classOf sorts a screen into one of three classes,
 * and both the capsule sizes and the panel position branch on that class. A capsule size goes into
 * panelEnvelopeSize, which adds the room that springs, shadows and the drop chooser need, and
 * panelRect rounds a size up to device pixels and places it on the screen. The functions here keep
 * no state between calls.
 */
#include "island/geometry/IslandPanelGeometry.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/CapsuleLyricsLayout.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/IslandShellReach.h"
#include "island/geometry/NotchGeometryProvider.h"
#include "island/geometry/PixelGrid.h"

#include <algorithm>
#include <cmath>

namespace IslandPanelGeometry {

using IslandShellReach::heightOvershootLimit;
using IslandShellReach::hoverSwellX;
using IslandShellReach::hoverSwellY;
using IslandShellReach::shadowRoom;
using IslandShellReach::widthOvershootLimit;

namespace {

// The upper edge on the screen, because y grows upward here. QRectF's own names assume y growing
// downward and call this same edge the bottom.
double maxY(const QRectF &r)
{
    return r.y() + r.height();
}

double centreX(const QRectF &r)
{
    return r.x() + r.width() / 2;
}

double scaleOf(const ScreenDescription &screen)
{
    return PixelGrid::effectiveScale(screen.backingScaleFactor);
}

// The housing must be tested before its width is read. The limit itself counts as wide: 119.5 is a
// narrow cut-out, 120 a wide notch. Callers rely on an empty housing giving plainScreen when they
// dereference it in the other two cases.
IslandScreenClass classOf(const std::optional<QRectF> &housing)
{
    if (!housing)
        return IslandScreenClass::plainScreen;
    return housing->width() < wideNotchMinimumWidth ? IslandScreenClass::narrowCutout : IslandScreenClass::wideNotch;
}

CompactCapsuleMetrics plainScreenMetrics(const ScreenDescription &screen, double capsuleLyricsWidth)
{
    const double h = NotchGeometryProvider::nonNotchedMenuBarPillMetrics(NotchGeometryProvider::menuBarHeight(&screen),
                                                                          scaleOf(screen))
                         .height;
    // The second argument ties the pill to 42 % of the whole frame's width, not of the visible
    // frame. Rounding up keeps the pill from being a fraction narrower than the computed width.
    const double lyrics = std::ceil(
        CapsuleLyricsLayout::continuousPillWidth(capsuleLyricsWidth, screen.frame.width() * 0.42));
    return {QSizeF(80, h), QSizeF(184, h), QSizeF(lyrics, h)};
}

// Shared by both pill placements: x from the position in the area, y under
// the top edge by the pill's top inset.
QRectF floatingPillRect(const ScreenDescription &screen, double w, double h, double s, double topInset,
                        double position)
{
    const double t = std::max(topInset, 0.0);
    // Horizontal placement uses the visible frame, with the whole frame as fallback when the
    // visible one has no width. The vertical position below is measured from the whole frame's
    // top, so the inset counts from the physical edge of the screen.
    const QRectF area = screen.visibleFrame.width() > 0 ? screen.visibleFrame : screen.frame;
    // NaN needs its own test because std::clamp would hand it through, and it would then spread
    // into x.
    const double p = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
    // Limiting half to half the area keeps lo from passing hi. A panel 1200 wide in an area 1000
    // wide gets half = 500, so lo and hi both fall on the middle and the panel overhangs by 100 on
    // each side.
    const double half = std::min(area.width() / 2, w / 2);
    const double lo = area.x() + half;
    const double hi = area.x() + area.width() - half;
    // The position is a fraction of the area for the pill's centre, then held so that the pill
    // stays inside. In an area from 0 to 1000 with w = 200, position 0.05 gives 50, which is
    // raised to 100, so the pill starts at x = 0.
    double centre = area.x() + p * area.width();
    centre = std::min(std::max(centre, lo), hi);
    const double x = PixelGrid::nearestPixel(centre - w / 2, s);
    // The rectangle's y is its lower edge, hence the subtraction of both the inset and the height
    // from the screen's top.
    const double y = PixelGrid::nearestPixel(maxY(screen.frame) - t - h, s);
    return {x, y, w, h};
}

} // namespace

IslandScreenClass screenClass(const ScreenDescription *screen)
{
    return classOf(NotchGeometryProvider::cameraSafeRegionRect(screen));
}

bool usesFloatingPillShape(const ScreenDescription *screen)
{
    return screenClass(screen) != IslandScreenClass::wideNotch;
}

std::optional<qsizetype> preferredScreenIndex(const QList<ScreenDescription> &screens, int mainScreenIndex,
                                              const QString &preferredDisplayID)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QString &id = screens.at(i).displayIdentifier;
        // The empty check keeps an unset preference from matching a screen that has no identifier;
        // such a preference falls through to the main screen.
        if (!id.isEmpty() && id == preferredDisplayID)
            return i;
    }
    if (mainScreenIndex >= 0 && mainScreenIndex < screens.size())
        return mainScreenIndex;
    if (!screens.isEmpty())
        return 0;
    return std::nullopt;
}

double compactLyricsWidth(double cameraWidth, double screenWidth, double capsuleLyricsWidth)
{
    // An infinite setting becomes 460 as well; it is not clamped to 650.
    double width = std::isfinite(capsuleLyricsWidth) ? std::clamp(capsuleLyricsWidth, 400.0, 650.0) : 460;
    width = std::max(width, cameraWidth + 80);
    // The screen limit comes last and wins over both minimums. With a setting of 460 and a camera
    // 200 wide, a screen 1500 wide gives 460, but one 600 wide gives 372, below the usual 400.
    return std::min(width, screenWidth * 0.62);
}

CompactCapsuleMetrics classicNotchCompactCapsuleMetrics(const ScreenDescription &screen, double scale,
                                                        double capsuleLyricsWidth)
{
    const std::optional<QRectF> housing = NotchGeometryProvider::cameraSafeRegionRect(&screen);
    if (!housing)
        return plainScreenMetrics(screen, capsuleLyricsWidth);
    const double s = PixelGrid::effectiveScale(scale);
    const double c = std::max(housing->width(), 1.0);
    // The two extra device pixels match the amount by which panelRect lifts a wide-notch panel
    // above the screen's top. With s = 2, a housing 32 high gives a capsule 33 high, one point of
    // which lies above the edge. Change both places together.
    const double h = PixelGrid::ceilPixel(std::max(housing->height() + 2 / s, 1.0), s);
    const double lyrics = std::ceil(compactLyricsWidth(c, screen.frame.width(), capsuleLyricsWidth));
    // A housing 200 wide gives 220 for the camera mode and 328 for the status mode; the floor of
    // 180 takes effect for housings narrower than 52.
    return {QSizeF(std::ceil(c + 20), h), QSizeF(std::ceil(std::max(c + 128, 180.0)), h), QSizeF(lyrics, h)};
}

std::optional<CompactCapsuleMetrics> compactCapsuleMetrics(const ScreenDescription *screen,
                                                           double capsuleLyricsWidth)
{
    if (!screen)
        return std::nullopt;
    const std::optional<QRectF> housing = NotchGeometryProvider::cameraSafeRegionRect(screen);
    switch (classOf(housing)) {
    case IslandScreenClass::plainScreen:
        return plainScreenMetrics(*screen, capsuleLyricsWidth);
    case IslandScreenClass::narrowCutout: {
        // Unlike a wide notch, the height comes from the menu bar and not from the housing, since
        // this capsule is a floating pill.
        const double h = NotchGeometryProvider::menuBarCenteredPillMetrics(
                             NotchGeometryProvider::menuBarHeight(screen), scaleOf(*screen))
                             .height;
        // Reading the housing is valid here because classOf returns narrowCutout only when there
        // is one.
        const double c = std::max(housing->width(), 1.0);
        const double lyrics = std::ceil(compactLyricsWidth(c, screen->frame.width(), capsuleLyricsWidth));
        return CompactCapsuleMetrics{QSizeF(std::max(std::ceil(c + 18), 120.0), h),
                                     QSizeF(std::ceil(std::max(c + 128, 180.0)), h), QSizeF(lyrics, h)};
    }
    case IslandScreenClass::wideNotch:
        return classicNotchCompactCapsuleMetrics(*screen, scaleOf(*screen), capsuleLyricsWidth);
    }
    return std::nullopt;
}

double expandedWidthCap(double screenWidth)
{
    if (screenWidth <= 1560)
        return 900;
    if (screenWidth < 2400)
        return 1020;
    return 1120;
}

double expandedWidthLimit(const ScreenDescription &screen)
{
    const std::optional<QRectF> housing = NotchGeometryProvider::cameraSafeRegionRect(&screen);
    const QRectF &F = screen.frame;
    const double s = scaleOf(screen);
    double available = screen.visibleFrame.width();
    if (housing) {
        // The island is centred on the housing, so the tighter side decides and counts twice. The
        // right side first gives up 34 % of its width, at most 280. For a frame 1512 wide with the
        // housing in the middle, left is 756, right is 756 − 257.04 = 498.96, and 997.92 is
        // available.
        const double m = centreX(*housing);
        const double left = m - F.x();
        const double right = F.x() + F.width() - m;
        available = 2 * std::min(left, right - std::min(right * 0.34, 280.0));
    }
    const double cap = expandedWidthCap(F.width());
    // This inverts the width formula of panelEnvelopeSize: the shadow room is subtracted before
    // the division because it does not grow with the overshoot. From 997.92 the result is 925.92 /
    // 1.055, about 877.6, which is under the cap of 900. The final 1 keeps the width positive when
    // the margins use up the space.
    return std::max(PixelGrid::floorPixel(std::min((available - 32 - shadowRoom) / widthOvershootLimit, cap), s), 1.0);
}

NotchGeometry resolvedNotchGeometry(const ScreenDescription *screen, QSizeF capsuleSize)
{
    NotchGeometry g;
    g.totalWidth = capsuleSize.width();
    g.height = capsuleSize.height();
    const std::optional<QRectF> housing = NotchGeometryProvider::cameraSafeRegionRect(screen);
    if (housing) {
        const double W = housing->width();
        g.hasNotch = true;
        // The camera zone never exceeds the capsule, and what remains is split evenly. A capsule
        // 328 wide around a housing of 200 leaves 64 on each side; a capsule narrower than the
        // housing leaves 0.
        g.cameraZoneWidth = std::min(capsuleSize.width(), std::max(W, 1.0));
        g.sideWidth = std::max((capsuleSize.width() - g.cameraZoneWidth) / 2, 0.0);
        g.usesFloatingPillShell = W < wideNotchMinimumWidth;
    } else {
        g.hasNotch = false;
        g.cameraZoneWidth = 0;
        g.sideWidth = std::max(capsuleSize.width() / 2, 0.0);
        g.usesFloatingPillShell = true;
    }
    return g;
}

QSizeF panelEnvelopeSize(const IslandSettings &settings, QSizeF compactCapsuleSize, double overflowHeight)
{
    double expandedWidth = 0;
    double expandedHeight = 0;
    // The maxima are taken per axis over all tabs, so the widest and the tallest may be different
    // tabs and the result does not depend on which one is selected. A 900 × 400 tab needs 989.5 ×
    // 456.
    for (IslandTopTab tab : allIslandTopTabs) {
        const QSizeF size = IslandShellLayout::contentSize(settings, tab);
        expandedWidth = std::max(expandedWidth, size.width() * widthOvershootLimit + shadowRoom);
        expandedHeight = std::max(expandedHeight, size.height() * heightOvershootLimit + shadowRoom);
    }
    const QSizeF swollen(compactCapsuleSize.width() * hoverSwellX, compactCapsuleSize.height() * hoverSwellY);
    // The chooser may open while the capsule is swollen by hovering, so its canvas is computed
    // from the swollen size.
    const QSizeF canvas = IslandFileDropLayout::openingCanvasSize(swollen, settings.island().bounceLevel());
    const double width = std::max({expandedWidth, swollen.width() + shadowRoom, canvas.width() + shadowRoom});
    const double height = std::max({expandedHeight + overflowHeight, swollen.height() + shadowRoom, canvas.height() + shadowRoom});
    return {width, height};
}

QRectF panelRect(const ScreenDescription *screen, QSizeF size, double floatingHorizontalPosition)
{
    if (!screen)
        return {QPointF(0, 0), size};
    const double s = scaleOf(*screen);
    // Size is rounded up before placement, so that the centring and the top edge are worked out
    // from the final size and no content is cut off.
    const double w = PixelGrid::ceilPixel(size.width(), s);
    const double h = PixelGrid::ceilPixel(size.height(), s);
    const double menuBar = NotchGeometryProvider::menuBarHeight(screen);
    const std::optional<QRectF> housing = NotchGeometryProvider::cameraSafeRegionRect(screen);

    switch (classOf(housing)) {
    case IslandScreenClass::plainScreen: {
        const double t = NotchGeometryProvider::nonNotchedMenuBarPillMetrics(menuBar, s).topInset;
        return floatingPillRect(*screen, w, h, s, t, floatingHorizontalPosition);
    }
    case IslandScreenClass::narrowCutout: {
        const double t = NotchGeometryProvider::menuBarCenteredPillMetrics(menuBar, s).topInset;
        const QRectF area = screen->visibleFrame.width() > 0 ? screen->visibleFrame : screen->frame;
        // Expresses the camera's centre as a fraction of the area, which floatingPillRect turns
        // back into a centre. Both must choose the area by the same rule, or the pill would miss
        // the camera. Near a side edge the clamping there wins over exact centring.
        const double p = area.width() > 0 ? (centreX(*housing) - area.x()) / area.width() : 0.5;
        return floatingPillRect(*screen, w, h, s, t, p);
    }
    case IslandScreenClass::wideNotch: {
        const double x = PixelGrid::nearestPixel(centreX(*housing) - w / 2, s);
        // The top edge is fixed first and the height subtracted from it. With a screen top of 982,
        // s = 2 and h = 300, y is 683 and the upper edge lies at 983.
        const double y = PixelGrid::ceilPixel(maxY(screen->frame), s) + 2 / s - h;
        return {x, y, w, h};
    }
    }
    return {QPointF(0, 0), size};
}

QRectF fileDropChooserPanelRect(const ScreenDescription *screen, const QRectF &currentFrame, QSizeF canvasSize,
                                double floatingHorizontalPosition)
{
    const QRectF b = panelRect(screen, canvasSize + QSizeF(shadowRoom, shadowRoom), floatingHorizontalPosition);
    // Merges the sizes per axis and places the result afresh. Uniting the two rectangles instead
    // could leave the panel off its anchor when their sizes differ.
    return panelRect(screen,
                     QSizeF(std::max(currentFrame.width(), b.width()), std::max(currentFrame.height(), b.height())),
                     floatingHorizontalPosition);
}

} // namespace IslandPanelGeometry
