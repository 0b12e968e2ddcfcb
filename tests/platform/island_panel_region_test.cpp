/*
 * Checks two static conversions of X11IslandPanelWindow from logical coordinates to device pixels,
 * without opening a window. nativeRegion turns a path and a scale into a pixel region, which is
 * tested for symmetry and then, pixel by pixel, against Qt's own point-in-polygon answer.
 * deviceGeometry places a frame on the pixel grid of its screen and is compared with worked
 * values.
 */
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

#include <gtest/gtest.h>

#include "platform/linux/X11IslandPanelWindow.h"

namespace {

// Every row of `region` is mirrored about the vertical line `axis` (in
// pixels: pixel p pairs with pixel 2 * axis - 1 - p).
::testing::AssertionResult mirrored(const QRegion &region, qreal axis)
{
    // QRect's right() is the last pixel inside, so a symmetric row has left + right = 2 * axis -
    // 1. Pixels 40 to 239 around 140 add up to 279. Only the outer ends of a row are compared, and
    // rows without pixels are skipped.
    const QRect bounds = region.boundingRect();
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const QRegion row = region.intersected(QRect(bounds.left(), y, bounds.width(), 1));
        if (row.isEmpty())
            continue;
        const QRect span = row.boundingRect();
        if (span.left() + span.right() != qRound(2 * axis) - 1)
            return ::testing::AssertionFailure()
                   << "row " << y << " spans " << span.left() << "…" << span.right() << " around " << axis;
    }
    return ::testing::AssertionSuccess();
}

TEST(IslandPanelRegionTest, ShapesSymmetricAboutTheirMiddleStaySymmetricInPixels)
{
    // A radius of half the height makes both ends semicircles.
    const auto capsule = [](const QRectF &r) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    };
    // Square at the top and rounded at the bottom, with each corner point as the control point of
    // its curve. Closing the path draws the left side.
    const auto lowerCorners = [](const QRectF &r, qreal radius) {
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - radius);
        path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        path.lineTo(r.left() + radius, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
        path.closeSubpath();
        return path;
    };
    // `axis` is in device pixels: the middle of the shape times the scale. The last outline has
    // its middle at 45.25 + 449.75 = 495, which is 990 at scale 2.
    const struct {
        const char *name;
        QPainterPath path;
        qreal scale;
        qreal axis;
    } cases[] = {
        {"capsule on whole pixels", capsule(QRectF(40, 0, 200, 36)), 1, 140},
        {"capsule on half pixels", capsule(QRectF(40.5, 0.5, 199, 35)), 1, 140},
        {"open outline on half pixels", lowerCorners(QRectF(45.5, 0, 899, 170.5), 32), 1, 495},
        {"open outline at twice the scale", lowerCorners(QRectF(45.25, 0, 899.5, 170.25), 32), 2, 990},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(mirrored(X11IslandPanelWindow::nativeRegion(c.path, c.scale), c.axis));
    }
}

// A pixel belongs to the region when its centre lies inside the path (its
// curves flattened as for filling), also where two parts overlap (no centre
// falls on an edge here).
TEST(IslandPanelRegionTest, APixelIsInWhenItsCentreIsInsideThePath)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(10.3, 2.3, 120.4, 40.2), 14, 14);
    QPainterPath overlapping; // winding: the overlap stays in
    // Under the odd-even rule, the area both rectangles cover, from (30.3, 20.3) to (53.5, 33.5),
    // would be a hole.
    overlapping.setFillRule(Qt::WindingFill);
    overlapping.addRect(QRectF(3.3, 3.3, 50.2, 30.2));
    overlapping.addRect(QRectF(30.3, 20.3, 50.2, 30.2));
    const struct {
        const char *name;
        QPainterPath path;
        qreal scale;
    } cases[] = {
        {"rounded rectangle", rounded, 1},
        {"rounded rectangle at twice the scale", rounded, 2},
        {"overlapping rectangles, winding", overlapping, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = X11IslandPanelWindow::nativeRegion(c.path, c.scale);
        // Scaled first and flattened afterwards, so the curves are broken into lines at device
        // resolution.
        const QPolygonF device = QTransform::fromScale(c.scale, c.scale).map(c.path).toFillPolygon();
        // The two extra pixels on each side also catch a region that reaches beyond the path.
        const QRect bounds = device.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
        // Counted and checked once, so that a wrong region gives one failure instead of one for
        // each pixel.
        int mismatches = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            for (int x = bounds.left(); x <= bounds.right(); ++x)
                mismatches += region.contains(QPoint(x, y)) != device.containsPoint(QPointF(x + 0.5, y + 0.5), c.path.fillRule());
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(IslandPanelRegionTest, FramesGoToTheDevicePixelGridOfTheirScreen)
{
    // The offset from the screen's origin is scaled, but the origin itself is not: (2385.5 - 1920)
    // * 2 + 1920 = 2851. Off the grid, 10.25 * 2 = 20.5 goes to 21, and the width 100.1 * 2 =
    // 200.2 goes up to 201. Thirds are inexact in binary, so rounding up must not make a 452nd
    // pixel out of 300 2/3 * 1.5 = 451.
    const struct {
        const char *name;
        QRectF frame;
        QPoint screenOrigin;
        qreal scale;
        QRect expected;
    } cases[] = {
        {"scale 1: whole pixels unchanged", {465, -2, 990, 120}, {0, 0}, 1, {465, -2, 990, 120}},
        {"scale 2: a half point is an odd device pixel", {465.5, -1, 989, 120.5}, {0, 0}, 2, {931, -2, 1978, 241}},
        {"scale 1.5: thirds of a point", {465 + 1.0 / 3, 0, 300 + 2.0 / 3, 24}, {0, 0}, 1.5, {698, 0, 451, 36}},
        {"scale 2 on a screen right of another one", {1920 + 465.5, 0, 989, 24}, {1920, 0}, 2, {2851, 0, 1978, 48}},
        {"off the grid: origin to the nearest pixel, size up", {10.25, 3.75, 100.1, 20.2}, {0, 0}, 2,
         {21, 8, 201, 41}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(X11IslandPanelWindow::deviceGeometry(c.frame, c.screenOrigin, c.scale), c.expected) << c.name;
}

} // namespace
