#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShapes.h"
#include "island/geometry/IslandShellLayout.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(IslandShapesTest, VisibleRectangleHangsFromTheTopCentre)
{
    using IslandShapeGeometry::visibleRect;
    const QRectF rect(10, 20, 400, 100);
    EXPECT_EQ(visibleRect(rect, {200, 50}, 0), QRectF(110, 20, 200, 50));
    EXPECT_EQ(visibleRect(rect, {1000, 1000}, 0), rect);
    EXPECT_EQ(visibleRect(rect, {0, 0}, 0), QRectF(209.5, 20, 1, 1));
    EXPECT_EQ(visibleRect(rect, {-5, -5}, 0), QRectF(209.5, 20, 1, 1));
    EXPECT_EQ(visibleRect(rect, {1000, 1000}, 3), QRectF(13, 23, 394, 94));

    // Both shapes follow it.
    const DynamicIslandShape notch{0, 0, 0, 0, {0, 0}, 0};
    EXPECT_EQ(notch.path(rect).boundingRect(), QRectF(209.5, 20, 1, 1));
    const FloatingPillIslandShape pill{8, {1000, 1000}, 0};
    EXPECT_EQ(pill.path(rect).boundingRect(), rect);
}

TEST(IslandShapesTest, NotchOutlineLimits)
{
    const QRectF rect(0, 0, 240, 100);
    // All four outline lengths 0 (or negative): a plain rectangle.
    for (double v : {0.0, -5.0}) {
        const QPainterPath plain = DynamicIslandShape{v, v, v, v, {240, 100}, 0}.path(rect);
        EXPECT_EQ(plain.boundingRect(), rect) << v;
        for (QPointF p : {QPointF(0.5, 0.5), QPointF(239.5, 0.5), QPointF(0.5, 99.5), QPointF(239.5, 99.5)})
            EXPECT_TRUE(plain.contains(p)) << v << " " << p.x() << "," << p.y();
    }

    // The shoulder inset is the smaller of its two limits: 10, not 80; with
    // a side inset of 100 a quarter of the width, 60.
    struct Case {
        const char *name;
        double shoulderWidth;
        double sideInset;
        double bodyLeft;
    };
    const Case cases[] = {{"side inset 10", 100, 10, 10}, {"side inset 100", 100, 100, 60}, {"shoulder 5", 5, 100, 5}};
    for (const Case &c : cases) {
        const QPainterPath p = DynamicIslandShape{c.shoulderWidth, 20, c.sideInset, 0, {240, 100}, 0}.path(rect);
        EXPECT_FALSE(p.contains(QPointF(c.bodyLeft - 0.5, 60))) << c.name;
        EXPECT_TRUE(p.contains(QPointF(c.bodyLeft + 0.5, 60))) << c.name;
        EXPECT_FALSE(p.contains(QPointF(240 - c.bodyLeft + 0.5, 60))) << c.name;
        EXPECT_TRUE(p.contains(QPointF(240 - c.bodyLeft - 0.5, 60))) << c.name;
        // Under the shoulder the outline still reaches the top edge.
        EXPECT_TRUE(p.contains(QPointF(c.bodyLeft / 2, 0.2))) << c.name;
    }

    // The bottom radius is limited by half the body width and by the body
    // height below the shoulders: a point on the corner's diagonal 1 inside
    // the radius is in, 1 outside is out.
    struct RadiusCase {
        const char *name;
        QSizeF size;
        double radius;
        double expected;
    };
    const RadiusCase radii[] = {
        {"as asked", {240, 100}, 15, 15},
        {"half the body width", {60, 100}, 1000, 20},
        {"the height below the shoulders", {240, 100}, 1000, 80},
    };
    const double d = 0.70710678;
    for (const RadiusCase &c : radii) {
        const QPainterPath p = DynamicIslandShape{10, 20, 10, c.radius, c.size, 0}.path(QRectF(QPointF(0, 0), c.size));
        const QPointF centre(c.size.width() - 10 - c.expected, c.size.height() - c.expected);
        EXPECT_TRUE(p.contains(centre + QPointF(d, d) * (c.expected - 1))) << c.name;
        EXPECT_FALSE(p.contains(centre + QPointF(d, d) * (c.expected + 1))) << c.name;
    }
}

TEST(IslandShapesTest, InsetAndAnimatableData)
{
    DynamicIslandShape notch{30, 10, 10, 10, {300, 24}, 3};
    EXPECT_DOUBLE_EQ(notch.inset(2).insetAmount, 5);
    FloatingPillIslandShape pill{12, {300, 24}, 3};
    EXPECT_DOUBLE_EQ(pill.inset(2).insetAmount, 5);

    EXPECT_EQ(notch.animatableData(), (DynamicIslandShape::AnimatableData{30, 10, 10, 10, 300, 24, 3}));
    notch.setAnimatableData({56, 17, 10, 20, 0, -4, 1});
    EXPECT_EQ(notch, (DynamicIslandShape{56, 17, 10, 20, {1, 1}, 1}));

    pill.setAnimatableData({28, 0, -4, 1});
    EXPECT_EQ(pill, (FloatingPillIslandShape{28, {0, -4}, 1}));
    EXPECT_EQ(pill.animatableData(), (FloatingPillIslandShape::AnimatableData{28, 0, -4, 1}));
}

TEST(IslandShapesTest, PillCornersAreRoundAndLimitedToHalfTheSide)
{
    const QRectF rect(0, 0, 300, 24);
    // Radius 100 on a 24-high pill is 12: round ends.
    const QPainterPath capsule = FloatingPillIslandShape{100, {300, 24}, 0}.path(rect);
    EXPECT_EQ(capsule.boundingRect(), rect);
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
    EXPECT_FALSE(capsule.contains(QPointF(299, 23)));
    EXPECT_TRUE(capsule.contains(QPointF(12, 12)));
    EXPECT_TRUE(capsule.contains(QPointF(150, 0.5)));
    // A semicircular end: the point 45° round the left end's centre at
    // distance 11.5 is in, at 12.5 out.
    const double d = 0.70710678;
    EXPECT_TRUE(capsule.contains(QPointF(12 - 11.5 * d, 12 - 11.5 * d)));
    EXPECT_FALSE(capsule.contains(QPointF(12 - 12.5 * d, 12 - 12.5 * d)));

    // A continuous corner of radius 20 on a large pill starts further from the
    // corner than a circular one but stays inside the rectangle.
    const QPainterPath smooth = FloatingPillIslandShape{20, {400, 200}, 0}.path(QRectF(0, 0, 400, 200));
    EXPECT_EQ(smooth.boundingRect(), QRectF(0, 0, 400, 200));
    EXPECT_FALSE(smooth.contains(QPointF(3, 3)));
    EXPECT_TRUE(smooth.contains(QPointF(20, 20)));
    EXPECT_TRUE(smooth.contains(QPointF(200, 0.5)));
    EXPECT_TRUE(smooth.contains(QPointF(0.5, 100)));
    // A zero radius is a plain rectangle.
    const FloatingPillIslandShape square{0, {400, 200}, 0};
    EXPECT_TRUE(square.path(QRectF(0, 0, 400, 200)).contains(QPointF(0.5, 0.5)));
}

// Draws both outlines as the shell morphs from a 300 × 24 capsule to a
// 900 × 170.8 open island, for review by eye.
TEST(IslandShapesTest, OutlinesDrawnAcrossTheMorph)
{
    const QString dir = TestSupport::outputDirectory(QStringLiteral("geometry"));
    const QSizeF capsule(300, 24);
    const QSizeF open(900, 170.8);
    for (double morph : {0.0, 0.5, 1.0}) {
        const QSizeF shell(capsule.width() + (open.width() - capsule.width()) * morph,
                           capsule.height() + (open.height() - capsule.height()) * morph);
        const auto metrics = IslandShellLayout::shellShapeMetrics(shell, capsule, morph);
        const DynamicIslandShape notch = DynamicIslandShape::fromMetrics(metrics, shell);
        const FloatingPillIslandShape pill{std::min(shell.width(), shell.height()) / 2 * (1 - morph) + 28 * morph,
                                           shell, 0};

        const QRectF canvas(0, 0, 960, 200);
        for (const bool isPill : {false, true}) {
            QImage image(QSize(960, 200) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(226, 230, 236));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The shape's own frame, as the views lay it out; the red line is
            // the outline inset by 2, where a 4-wide border would run.
            const QRectF area(canvas.center().x() - shell.width() / 2, isPill ? 8 : 0, shell.width(), shell.height());
            const QPainterPath path = isPill ? pill.path(area) : notch.path(area);
            painter.fillPath(path, Qt::black);
            painter.setPen(QPen(QColor(255, 80, 80), 0.5));
            painter.drawPath(isPill ? pill.inset(2).path(area) : notch.inset(2).path(area));
            painter.end();
            const QString name = QStringLiteral("%1/%2_morph_%3.png")
                                     .arg(dir, isPill ? QStringLiteral("floating_pill") : QStringLiteral("dynamic_island"))
                                     .arg(morph, 0, 'f', 1);
            ASSERT_TRUE(image.save(name)) << name.toStdString();

            // The outline is filled where it should be: the top centre, and
            // nothing outside the visible shell.
            const QImage check = image.scaled(960, 200);
            const QPointF topCentre(canvas.center().x(), isPill ? 8 + shell.height() / 2 : 8);
            EXPECT_EQ(check.pixelColor(topCentre.toPoint()), QColor(Qt::black)) << name.toStdString();
            EXPECT_NE(check.pixelColor(QPoint(int(canvas.center().x()), int(shell.height() + 12))), QColor(Qt::black));
            // Nothing of the shape outside its frame, and the frame's
            // bottom corners clear of it (rounded); the inset line shows
            // inside the filled outline.
            const QColor backdrop(226, 230, 236);
            int outside = 0;
            const QRectF allowed = area.adjusted(-0.5, -0.5, 0.5, 0.5);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    outside += !allowed.contains(QPointF(x + 0.5, y + 0.5) / 2) && image.pixelColor(x, y) != backdrop;
            EXPECT_EQ(outside, 0) << name.toStdString();
            if (morph > 0) {
                for (const QPointF corner : {area.bottomLeft() + QPointF(1, -1), area.bottomRight() + QPointF(-1, -1)})
                    EXPECT_EQ(check.pixelColor(corner.toPoint()), backdrop) << name.toStdString();
            }
            int reddest = 0;
            const int lineY = int((area.bottom() - 2) * 2);
            for (int y = lineY - 3; y <= lineY + 3; ++y) {
                const QColor c = image.pixelColor(int(canvas.center().x() * 2), y);
                reddest = std::max(reddest, c.red() - c.green());
            }
            EXPECT_GT(reddest, 30) << name.toStdString();
        }
    }
}

TEST(CompactCapsuleOutlineTest, TransparentCornersAreOffTheCapsule)
{
    // A 300 × 24 capsule hanging from a panel at (100, 500, 400, 100): its
    // rectangle is (150, 576, 300, 24) in screen coordinates (y up).
    const QRectF panel(100, 500, 400, 100);
    const QSizeF capsule(300, 24);
    CompactCapsuleOutline outline;
    struct Case {
        const char *name;
        QPointF point;
        bool notch;
        bool pill;
    };
    const Case cases[] = {
        {"centre", {300, 588}, true, true},
        {"bottom-left corner, outside the body", {152, 580}, false, false},
        {"bottom-right corner, outside the body", {448, 577}, false, false},
        {"under the left shoulder, near the top edge", {155, 599.5}, true, false},
        {"the very corner lies below the shoulder curve", {150.5, 599.5}, false, false},
        {"left end, middle height: the notch body starts 10 in", {155, 588}, false, true},
        {"just inside the notch body", {161, 588}, true, true},
        {"below the capsule", {300, 575}, false, false},
        {"above the panel top", {300, 600}, false, false},
        {"beside the capsule", {149, 590}, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(outline.contains(c.point, panel, capsule, false), c.notch) << c.name;
        EXPECT_EQ(outline.contains(c.point, panel, capsule, true), c.pill) << c.name;
    }

    // The widget form: the capsule top-centred in the bounds, y downward.
    const QRectF bounds(0, 0, 400, 100);
    EXPECT_TRUE(outline.containsInWidget(QPointF(200, 12), bounds, capsule, false));
    EXPECT_FALSE(outline.containsInWidget(QPointF(52, 20), bounds, capsule, false));
    EXPECT_TRUE(outline.containsInWidget(QPointF(55, 0.5), bounds, capsule, false));
    EXPECT_FALSE(outline.containsInWidget(QPointF(200, 30), bounds, capsule, false));

    // The cache follows the size and the kind.
    const QPainterPath &first = outline.path(capsule, true);
    EXPECT_EQ(first.boundingRect(), QRectF(0, 0, 300, 24));
    EXPECT_EQ(outline.path({80, 21.5}, true).boundingRect(), QRectF(0, 0, 80, 21.5));
    EXPECT_EQ(outline.path({80, 21.5}, false), CompactCapsuleOutline::buildPath({80, 21.5}, false));
}

} // namespace
