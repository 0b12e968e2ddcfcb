#pragma once

#include "island/geometry/NotchGeometry.h"
#include "platform/ScreenDescription.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class IslandSettings;

// How a screen carries the island, from its camera housing.
enum class IslandScreenClass {
    plainScreen,  // no housing: a floating pill under the top edge at the user's position
    narrowCutout, // a housing narrower than 120: a floating pill centred on the camera
    wideNotch,    // a housing 120 or wider: the capsule hangs from the notch
};

// The collapsed capsule's size in each of its three modes.
struct CompactCapsuleMetrics {
    QSizeF camera;
    QSizeF status;
    QSizeF lyrics;

    friend bool operator==(const CompactCapsuleMetrics &, const CompactCapsuleMetrics &) = default;
};

// Where the island panel sits and how large it is. Every rectangle is in the
// island's screen coordinates (y grows upward, see ScreenCoordinateSpace);
// a null screen pointer stands for "no screen".
namespace IslandPanelGeometry {

// Housings at least this wide are notches the capsule hangs from.
inline constexpr double wideNotchMinimumWidth = 120;

IslandScreenClass screenClass(const ScreenDescription *screen);

// True on a screen without a housing or with one narrower than 120 (also
// without a screen): the capsule outline is the floating pill.
bool usesFloatingPillShape(const ScreenDescription *screen);

// The index of the screen that carries the island: the first screen (in
// order) whose non-empty display identifier equals `preferredDisplayID`;
// otherwise the main screen; otherwise the first screen; none without
// screens. An empty preference therefore always means the main screen.
std::optional<qsizetype> preferredScreenIndex(const QList<ScreenDescription> &screens, int mainScreenIndex,
                                              const QString &preferredDisplayID);

// The capsule sizes of a screen (none without one), for the given
// capsule-lyrics width setting.
std::optional<CompactCapsuleMetrics> compactCapsuleMetrics(const ScreenDescription *screen,
                                                           double capsuleLyricsWidth);

// The capsule sizes of a wide-notch screen at `scale`; a screen without a
// housing gets the plain-screen sizes.
CompactCapsuleMetrics classicNotchCompactCapsuleMetrics(const ScreenDescription &screen, double scale,
                                                        double capsuleLyricsWidth);

// The width of the lyrics capsule around a camera housing `cameraWidth`
// wide: the setting (not finite → 460, else within 400…650), at least the
// camera width + 80, at most 62 % of the screen width.
double compactLyricsWidth(double cameraWidth, double screenWidth, double capsuleLyricsWidth);

// The widest the open island may be on `screen`: the usable width around the
// housing (or the visible width), less the margin of 32 and the shadow room,
// divided by the opening overshoot (IslandShellReach), capped by the screen's
// width class (900 up to 1560 wide, 1020 below 2400, else 1120), floored to
// the pixel grid, at least 1.
double expandedWidthLimit(const ScreenDescription &screen);

// The capsule cap by screen width: 900, 1020 or 1120.
double expandedWidthCap(double screenWidth);

// The notch geometry handed to the view model for a screen and capsule size.
NotchGeometry resolvedNotchGeometry(const ScreenDescription *screen, QSizeF capsuleSize);

// The panel size that holds every island state: every tab's open shell with
// its spring overshoot and shadow room, `overflowHeight` below it (pass the
// view model's overflow only while the island is not collapsed), the
// hover-swollen capsule with its shadow room and the file-drop chooser's
// opening canvas from that capsule with its shadow room (IslandShellReach:
// × 1.055, × 1.04 and × 1.08, × 1.04, each + 40).
QSizeF panelEnvelopeSize(const IslandSettings &settings, QSizeF compactCapsuleSize, double overflowHeight);

// The panel frame of a panel `size` on `screen`, raised to whole device
// pixels: a floating pill at `floatingHorizontalPosition` (0 … 1; below 0 or
// not a number counts as 0) under the top edge of a plain screen, centred on
// a narrow cut-out, or hanging from a wide notch with its top edge two device
// pixels above the screen's top. Without a screen: `size` at the origin.
QRectF panelRect(const ScreenDescription *screen, QSizeF size, double floatingHorizontalPosition);

// The panel frame while the file-drop chooser shows: the frame for
// `canvasSize` + 40 in each direction, never smaller than `currentFrame`.
QRectF fileDropChooserPanelRect(const ScreenDescription *screen, const QRectF &currentFrame, QSizeF canvasSize,
                                double floatingHorizontalPosition);

} // namespace IslandPanelGeometry
