/*
 * Builds the island's two outlines as painter paths. Both shapes first ask visibleRect for the
 * area they may fill, then limit their own lengths to that area, so oversized radii or shoulders
 * shrink instead of crossing. The notch outline is drawn directly with cubics, while the pill goes
 * through continuousRoundedRect, which joins four calls of addContinuousCorner with straight
 * sides. An inset is only stored in the shape and takes effect when a path is built. The
 * animatable arrays are read and written by index, so each getter and its setter must agree on the
 * order.
 */
#include "island/geometry/IslandShapes.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace IslandShapeGeometry {

namespace {

// How far the continuous corner spreads beyond a circular one: the corner
// starts (1 + smoothing) × radius from the corner point.
constexpr double cornerSmoothing = 0.6;

QPointF along(const QPointF &origin, const QPointF &u, double s, const QPointF &v, double t)
{
    return origin + u * s + v * t;
}

// One corner at `corner`, entered along direction u and left along v (unit
// vectors at a right angle), starting (1 + smoothing) × r before the corner
// on the incoming edge and ending as far after it on the outgoing edge: a
// cubic ease into a circular arc and a cubic ease out of it. The path's
// current point must be the corner's start.
void addContinuousCorner(QPainterPath &path, const QPointF &corner, const QPointF &u, const QPointF &v, double r,
                         double smoothing)
{
    // The lengths are chosen so that a + b + c + arcLength + d equals p, which lands the last
    // curve exactly on the outgoing edge. With r 10 and smoothing 0.6, p is 16, the arc spans 36
    // degrees and the parts are about 5.6, 2.8, 2.1, 4.4 and 1.1. With smoothing 0 the arc is the
    // full 90 degrees and both eases shrink to points.
    const double p = (1 + smoothing) * r;
    const double arcDegrees = 90 * (1 - smoothing);
    const double arcLength = std::sin(qDegreesToRadians(arcDegrees / 2)) * r * M_SQRT2;
    const double alphaDegrees = (90 - arcDegrees) / 2;
    const double tangentDistance = r * std::tan(qDegreesToRadians(alphaDegrees / 2));
    const double betaRadians = qDegreesToRadians(45 * smoothing);
    const double c = tangentDistance * std::cos(betaRadians);
    const double d = c * std::tan(betaRadians);
    const double b = (p - arcLength - c - d) / 3;
    const double a = 2 * b;

    const QPointF start = corner - u * p;
    const QPointF arcStart = along(start, u, a + b + c, v, d);
    // Both control points lie on the incoming edge, so the curve leaves the straight side without
    // a kink.
    path.cubicTo(along(start, u, a, v, 0), along(start, u, a + b, v, 0), arcStart);

    const QPointF arcEnd = along(arcStart, u, arcLength, v, arcLength);
    const double arcRadians = qDegreesToRadians(arcDegrees);
    if (arcRadians > 1e-9) {
        const double alpha = qDegreesToRadians(alphaDegrees);
        // t1 and t2 are the arc's directions at its two ends, turned by alpha from u and from v.
        // The eases arrive and leave along the same directions, which keeps the joints smooth.
        const QPointF t1 = u * std::cos(alpha) + v * std::sin(alpha);
        const QPointF t2 = u * std::sin(alpha) + v * std::cos(alpha);
        // The usual handle length for a cubic that approximates a circular arc of this angle.
        const double k = 4.0 / 3.0 * std::tan(arcRadians / 4) * r;
        path.cubicTo(arcStart + t1 * k, arcEnd - t2 * k, arcEnd);
    }

    const QPointF end = corner + v * p;
    path.cubicTo(along(arcEnd, u, d, v, c), along(arcEnd, u, d, v, b + c), end);
}

} // namespace

QRectF visibleRect(const QRectF &rect, QSizeF visibleSize, double inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    // The inset reduces the room, not the visible size: a 100 wide shape in a 300 wide rectangle
    // stays 100 wide at inset 1 and only moves down by 1. The room also wins over the minimum of
    // 1.
    const double w = std::min(r.width(), std::max(visibleSize.width(), 1.0));
    const double h = std::min(r.height(), std::max(visibleSize.height(), 1.0));
    return {r.center().x() - w / 2, r.top(), w, h};
}

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    const double budget = std::min(rect.width(), rect.height()) / 2;
    const double r = std::min(std::max(radius, 0.0), std::max(budget, 0.0));
    // Written as a negation so that a radius that is not a number also ends in the plain
    // rectangle, before r is used as a divisor.
    if (!(r > 0)) {
        path.addRect(rect);
        return path;
    }
    // Less smoothing where the sides leave too little room for it.
    const double smoothing = std::clamp(std::min(cornerSmoothing, budget / r - 1), 0.0, cornerSmoothing);
    const double p = (1 + smoothing) * r;

    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
    // Runs clockwise from the end of the top-left corner. Each lineTo brings the current point to
    // where the next corner has to start.
    path.moveTo(rect.left() + p, rect.top());
    path.lineTo(rect.right() - p, rect.top());
    addContinuousCorner(path, rect.topRight(), right, down, r, smoothing);
    path.lineTo(rect.right(), rect.bottom() - p);
    addContinuousCorner(path, rect.bottomRight(), down, left, r, smoothing);
    path.lineTo(rect.left() + p, rect.bottom());
    addContinuousCorner(path, rect.bottomLeft(), left, up, r, smoothing);
    path.lineTo(rect.left(), rect.top() + p);
    addContinuousCorner(path, rect.topLeft(), up, right, r, smoothing);
    path.closeSubpath();
    return path;
}

} // namespace IslandShapeGeometry

// ---- DynamicIslandShape ----------------------------------------------------

DynamicIslandShape DynamicIslandShape::fromMetrics(const IslandShellLayout::ShellShapeMetrics &metrics,
                                                   QSizeF visibleSize, double insetAmount)
{
    // The values are matched to the fields by position, so the order here must follow the struct's
    // declaration.
    return {metrics.shoulderWidth, metrics.shoulderDepth, metrics.sideInset, metrics.bottomCornerRadius,
            visibleSize, insetAmount};
}

QPainterPath DynamicIslandShape::path(const QRectF &rect) const
{
    const QRectF v = IslandShapeGeometry::visibleRect(rect, visibleSize, insetAmount);
    const double W = v.width();
    const double H = v.height();
    const double minX = v.left();
    const double minY = v.top();
    const double maxX = v.right();
    const double maxY = v.bottom();

    // The smaller of shoulder width and side inset decides how far the body is set in: 56 and 10
    // at width 900 give 10. As s is at most a quarter of the width, the body keeps at least half
    // of it.
    const double s = std::min(std::min(W / 3, std::max(shoulderWidth, 0.0)), std::min(W * 0.25, std::max(sideInset, 0.0)));
    const double Lx = minX + s;
    const double Rx = maxX - s;
    const double half = Rx - Lx < 1 ? 0.5 : (Rx - Lx) * 0.5;
    const double D = std::min(H * 0.55, std::max(shoulderDepth, 0.0));
    const double Sy = minY + D;
    // Limited by the height left under the shoulders and by half the body, so the bottom corners
    // do not run into the shoulders or each other.
    const double r = std::min(H - D, std::min(half, std::max(bottomCornerRadius, 0.0)));
    const double k = 0.72 * s;
    constexpr double kappa = 0.5522847498;

    QPainterPath path;
    path.moveTo(minX, minY);
    path.lineTo(maxX, minY);
    // The first handle lies on the top edge and the second on the body's side, so the shoulder
    // starts level and ends vertical.
    path.cubicTo(maxX - k, minY, Rx, Sy - 0.46 * D, Rx, Sy);
    path.lineTo(Rx, maxY - r);
    path.cubicTo(Rx, maxY - r + kappa * r, Rx - r + kappa * r, maxY, Rx - r, maxY);
    path.lineTo(Lx + r, maxY);
    path.cubicTo(Lx + r - kappa * r, maxY, Lx, maxY - r + kappa * r, Lx, maxY - r);
    path.lineTo(Lx, Sy);
    path.cubicTo(Lx, Sy - 0.46 * D, minX + k, minY, minX, minY);
    path.closeSubpath();
    return path;
}

DynamicIslandShape DynamicIslandShape::inset(double amount) const
{
    DynamicIslandShape copy = *this;
    // Insets add up: inset(1).inset(2) draws 3 further in than the original.
    copy.insetAmount += amount;
    return copy;
}

DynamicIslandShape::AnimatableData DynamicIslandShape::animatableData() const
{
    return {shoulderWidth, shoulderDepth, sideInset, bottomCornerRadius,
            visibleSize.width(), visibleSize.height(), insetAmount};
}

void DynamicIslandShape::setAnimatableData(const AnimatableData &data)
{
    shoulderWidth = data[0];
    shoulderDepth = data[1];
    sideInset = data[2];
    bottomCornerRadius = data[3];
    // A default QSizeF is -1 × -1, so a shape with no size set does not survive a round trip
    // unchanged: it comes back as 1 × 1.
    visibleSize = QSizeF(std::max(data[4], 1.0), std::max(data[5], 1.0));
    insetAmount = data[6];
}

// ---- FloatingPillIslandShape ----------------------------------------------

QPainterPath FloatingPillIslandShape::path(const QRectF &rect) const
{
    const QRectF v = IslandShapeGeometry::visibleRect(rect, visibleSize, insetAmount);
    // From half the shorter side upward the ends are plain semicircles: 200 × 30 with radius 40
    // gives 15, which leaves no room for smoothing.
    const double radius = std::min(std::min(v.width(), v.height()) * 0.5, std::max(cornerRadius, 0.0));
    return IslandShapeGeometry::continuousRoundedRect(v, radius);
}

FloatingPillIslandShape FloatingPillIslandShape::inset(double amount) const
{
    FloatingPillIslandShape copy = *this;
    copy.insetAmount += amount;
    return copy;
}

FloatingPillIslandShape::AnimatableData FloatingPillIslandShape::animatableData() const
{
    return {cornerRadius, visibleSize.width(), visibleSize.height(), insetAmount};
}

void FloatingPillIslandShape::setAnimatableData(const AnimatableData &data)
{
    cornerRadius = data[0];
    // Values below 1 are kept as they are; visibleRect raises them when the path is built.
    visibleSize = QSizeF(data[1], data[2]);
    insetAmount = data[3];
}
