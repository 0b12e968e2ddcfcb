#include <QPainterPath>
#include <QRegion>

#include <gtest/gtest.h>

#include "platform/linux/X11IslandPanelWindow.h"

namespace {

// Every row of `region` is mirrored about the vertical line `axis` (in
// pixels: pixel p pairs with pixel 2 * axis - 1 - p).
::testing::AssertionResult mirrored(const QRegion &region, qreal axis)
{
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
    const auto capsule = [](const QRectF &r) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    };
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

} // namespace
