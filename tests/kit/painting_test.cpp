#include <QPainter>

#include <gtest/gtest.h>

#include "kit/Painting.h"

namespace {

TEST(ContinuousCorners, PathFillsItsRectAndRoundsTheCorners)
{
    struct Case {
        QRectF rect;
        double radius;
    };
    for (const Case &c : {Case{{0, 0, 100, 40}, 13}, Case{{5, 5, 28, 28}, 7}, Case{{0, 0, 38, 22}, 11},
                          Case{{0, 0, 50, 50}, 0}, Case{{0, 0, 20, 10}, 100}}) {
        const QPainterPath path = Painting::continuousRoundedRect(c.rect, c.radius);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.rect.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.rect.top(), 1e-6);
        EXPECT_NEAR(bounds.right(), c.rect.right(), 1e-6);
        EXPECT_NEAR(bounds.bottom(), c.rect.bottom(), 1e-6);
        EXPECT_TRUE(path.contains(c.rect.center()));
        const bool cornerInside = path.contains(c.rect.topLeft() + QPointF(0.3, 0.3));
        EXPECT_EQ(cornerInside, c.radius <= 0);
    }
    // The corner is symmetric about its diagonal.
    const QPainterPath smooth = Painting::continuousRoundedRect({0, 0, 100, 100}, 10);
    for (double t : {1.0, 2.0, 3.0, 5.0})
        EXPECT_EQ(smooth.contains(QPointF(t, 2.0)), smooth.contains(QPointF(2.0, t))) << t;
    EXPECT_TRUE(Painting::continuousRoundedRect(QRectF(), 5).isEmpty());
}

TEST(InnerStroke, NeverSpillsOutsideTheShape)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        Painting::strokeInside(p, QRectF(10, 10, 20, 20), 4, QColor(Qt::black), 2);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(qAlpha(image.pixel(i, 9)), 0);
        EXPECT_EQ(qAlpha(image.pixel(9, i)), 0);
        EXPECT_EQ(qAlpha(image.pixel(i, 30)), 0);
        EXPECT_EQ(qAlpha(image.pixel(30, i)), 0);
    }
    EXPECT_GT(qAlpha(image.pixel(20, 10)), 200);
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
}

TEST(CachedShadows, MadeOncePerShapeAndReused)
{
    Painting::clearShadowCache();
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Painting::Shadow shadow{QColor(0, 0, 0, 120), 6, QPointF(0, 2)};
    {
        QPainter p(&image);
        Painting::drawShadow(p, QRectF(20, 20, 40, 30), 8, shadow);
        Painting::drawShadow(p, QRectF(30, 30, 40, 30), 8, shadow); // same shape elsewhere
    }
    EXPECT_EQ(Painting::shadowCacheCount(), 1);
    // Blurred: soft outside the shape, strongest inside, offset downward.
    EXPECT_GT(qAlpha(image.pixel(40, 18)), 0);
    EXPECT_LT(qAlpha(image.pixel(40, 18)), qAlpha(image.pixel(40, 35)));
    EXPECT_GT(qAlpha(image.pixel(40, 53 + 2)), qAlpha(image.pixel(40, 17)));
    {
        QPainter p(&image);
        Painting::drawShadow(p, QRectF(20, 20, 41, 30), 8, shadow);
    }
    EXPECT_EQ(Painting::shadowCacheCount(), 2);
}

TEST(Blur, KeepsTotalAlphaAndSpreadsIt)
{
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(10, 10, qRgba(0, 0, 0, 255));
    const QImage soft = Painting::blurred(dot, 2.0);
    long total = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            total += qAlpha(soft.pixel(x, y));
    EXPECT_NEAR(total, 255, 40);
    EXPECT_GT(qAlpha(soft.pixel(10, 10)), qAlpha(soft.pixel(13, 10)));
    EXPECT_GT(qAlpha(soft.pixel(12, 10)), 0);
}

} // namespace
