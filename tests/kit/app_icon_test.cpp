#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "kit/AppColor.h"
#include "kit/AppSurface.h"

// The application's own icon ships with it: the about page and the sidebar
// draw it (not the blank fallback tile), in the island's look.
TEST(AppBrandIcon, TheBundledIconIsDrawnInsteadOfTheFallbackTile)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/AppIcon.svg")));
    ASSERT_FALSE(AppBrandAsset::icon().isNull());
    AppBrandIconView view(64);
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AppBrandIconView::paint(painter, QRectF(0, 0, 64, 64), KitStyle());
    painter.end();
    // The island: a black capsule across the upper part of a dark tile.
    const QColor capsule = image.pixelColor(82, 59);
    EXPECT_LT(capsule.valueF(), 0.05) << "black island at the top centre";
    const QColor tile = image.pixelColor(64, 10);
    EXPECT_LT(tile.valueF(), 0.5) << "a dark tile, not the accent fallback";
    EXPECT_NE(tile.rgb(), AppColor::accent().resolved().rgb());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners";
}
