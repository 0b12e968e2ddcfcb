#pragma once

#include "island/geometry/IslandShellLayout.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>

// The two outlines of the island's shell, as paths in the coordinates of the
// rectangle they are drawn in (origin top-left, y growing downward). Both
// hang from the top of that rectangle, centred horizontally, at their visible
// size (limited by the rectangle, at least 1 × 1).

// The notch-hanging outline: a full-width top edge, concave shoulders that
// curve down into a narrower body, straight sides and rounded bottom corners.
struct DynamicIslandShape {
    double shoulderWidth = 0;
    double shoulderDepth = 0;
    double sideInset = 0;
    double bottomCornerRadius = 0;
    QSizeF visibleSize;
    double insetAmount = 0;

    // The shape of `metrics` (IslandShellLayout::shellShapeMetrics) at `visibleSize`.
    static DynamicIslandShape fromMetrics(const IslandShellLayout::ShellShapeMetrics &metrics, QSizeF visibleSize,
                                          double insetAmount = 0);

    QPainterPath path(const QRectF &rect) const;

    // A copy whose inset is larger by `amount`.
    DynamicIslandShape inset(double amount) const;

    // The seven animated lengths in order: shoulder width, shoulder depth,
    // side inset, bottom corner radius, visible width, visible height, inset.
    using AnimatableData = std::array<double, 7>;
    AnimatableData animatableData() const;
    // Assigns all seven; the visible width and height become at least 1.
    void setAnimatableData(const AnimatableData &data);

    friend bool operator==(const DynamicIslandShape &, const DynamicIslandShape &) = default;
};

// A rounded rectangle with continuous (smoothed) corners, for screens without
// a usable notch. The corner radius is limited to half the smaller side.
struct FloatingPillIslandShape {
    double cornerRadius = 0;
    QSizeF visibleSize;
    double insetAmount = 0;

    QPainterPath path(const QRectF &rect) const;

    FloatingPillIslandShape inset(double amount) const;

    // The four animated lengths in order: corner radius, visible width,
    // visible height, inset (no clamping).
    using AnimatableData = std::array<double, 4>;
    AnimatableData animatableData() const;
    void setAnimatableData(const AnimatableData &data);

    friend bool operator==(const FloatingPillIslandShape &, const FloatingPillIslandShape &) = default;
};

namespace IslandShapeGeometry {

// The rectangle an outline occupies inside `rect`: `rect` inset by `inset`
// on every side; width min(width, max(visible width, 1)), height likewise;
// centred horizontally and hanging from the top.
QRectF visibleRect(const QRectF &rect, QSizeF visibleSize, double inset);

// A rounded rectangle with continuous corners of `radius` (limited to half
// the smaller side; the smoothing gives way to a circular arc as the radius
// approaches that limit, so a capsule's ends are round).
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

} // namespace IslandShapeGeometry
