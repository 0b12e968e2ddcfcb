#pragma once

#include "island/geometry/NotchGeometry.h"
#include "platform/ScreenDescription.h"

#include <QRectF>

#include <optional>

// Measurements of the screen the island sits on, every length on the
// screen's pixel grid. Pure functions of a screen description; a null
// pointer stands for "no screen".
namespace NotchGeometryProvider {

// Height and top inset of a floating pill in the top band of a screen.
struct PillMetrics {
    double height = 0;
    double topInset = 0;

    friend bool operator==(const PillMetrics &, const PillMetrics &) = default;
};

// The camera housing in the screen's top band, or none: a screen that does
// not report both auxiliary top areas, or whose areas leave a gap of at most
// one point after pixel rounding, has none. x is in the coordinates of the
// auxiliary areas; y is always 0; the height is at least 24, raised to a
// whole device pixel.
std::optional<QRectF> cameraSafeRegionRect(const ScreenDescription *screen);

// The height of the menu bar band: the largest of the top safe-area inset and
// the auxiliary areas' heights when at least 18, else the band above the
// visible frame when at least 18, else 24 (also without a screen).
double menuBarHeight(const ScreenDescription *screen);

// A floating pill in the top band of a screen without a camera housing.
// At m 24, s 2: height 21.5, top inset 1.5.
PillMetrics nonNotchedMenuBarPillMetrics(double menuBarHeight, double scale);

// A pill centred in the top band beside a narrow camera cut-out.
// At m 32, s 2: height 27, top inset 2.5.
PillMetrics menuBarCenteredPillMetrics(double menuBarHeight, double scale);

// The kind of cut-out the screen's picture shows.
ScreenCutoutKind cutoutKind(const ScreenDescription *screen);

// The screen's display identifier ("" when unknown or without a screen).
QString displayIdentifier(const ScreenDescription *screen);

} // namespace NotchGeometryProvider
