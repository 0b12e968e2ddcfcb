#include <QPainter>

#include <gtest/gtest.h>

#include "kit/SymbolRegistry.h"

namespace {

TEST(SymbolRegistryTable, EveryNameInTheTableDraws)
{
    const QStringList names = SymbolRegistry::names();
    ASSERT_GT(names.size(), 200);
    QStringList gaps;
    for (const QString &name : names) {
        if (!SymbolRegistry::contains(name))
            gaps << name + QLatin1String(" -> ") + SymbolRegistry::iconFor(name);
    }
    EXPECT_TRUE(gaps.isEmpty()) << "symbols without an icon: " << gaps.join(QStringLiteral(", ")).toStdString();
    for (const char *name : {"checkmark.circle.fill", "tray.and.arrow.down", "gearshape.fill", "music.note",
                             "cloud.sun.fill", "battery.75percent", "nosign"})
        EXPECT_TRUE(SymbolRegistry::contains(QString::fromLatin1(name))) << name;
}

int opaquePixels(const QPixmap &pixmap, QRgb *someColour = nullptr)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++count;
                if (someColour)
                    *someColour = image.pixel(x, y);
            }
    return count;
}

TEST(SymbolRegistryDrawing, TintedAtSizeAndDensity)
{
    struct Case {
        double size;
        double dpr;
        QSize pixels;
    };
    for (const Case &c : {Case{16, 1, {16, 16}}, Case{13.5, 2, {27, 27}}, Case{30, 1.5, {45, 45}}}) {
        const QPixmap pixmap = SymbolRegistry::pixmap(QStringLiteral("gearshape.fill"), c.size, Qt::red, c.dpr);
        EXPECT_EQ(pixmap.size(), c.pixels);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.dpr);
        QRgb colour = 0;
        EXPECT_GT(opaquePixels(pixmap, &colour), 0);
        EXPECT_EQ(colour, qRgb(255, 0, 0));
    }
}

TEST(SymbolRegistryDrawing, UnknownNameDrawsAPlaceholderAndIsListed)
{
    const QString unknown = QStringLiteral("not.a.real.symbol");
    EXPECT_FALSE(SymbolRegistry::contains(unknown));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        SymbolRegistry::paint(p, QRectF(0, 0, 24, 24), unknown, Qt::black);
    }
    int drawn = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(SymbolRegistry::unknownNamesRequested().contains(unknown));
}

} // namespace
