#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "kit/AppFonts.h"

namespace {

TEST(AppFontsSizes, WholeSizesArePixelsAndCjkFallsBack)
{
    const QFont f = AppFonts::font(13, QFont::Medium);
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_EQ(f.weight(), QFont::Medium);
    EXPECT_TRUE(f.families().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_NEAR(AppFonts::logicalSize(AppFonts::font(12.5, QFont::Normal)), 12.5, 1e-9);
    // Nonsense sizes fall back to 13.
    EXPECT_EQ(AppFonts::font(std::nan(""), QFont::Normal).pixelSize(), 13);
}

TEST(AppFontsSizes, RoundedDesignUsesARoundedFaceOnlyWhenInstalled)
{
    const QFont rounded = AppFonts::font(AppFontPreference::rounded, 13, QFont::Normal);
    const QFont standard = AppFonts::font(AppFontPreference::system, 13, QFont::Normal);
    if (AppFonts::roundedFamily().isEmpty())
        EXPECT_EQ(rounded.families(), standard.families());
    else
        EXPECT_EQ(rounded.families().value(0), AppFonts::roundedFamily());
}

// Whether a font file whose path contains `name` is mapped into the process.
bool fontFileMapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

QImage drawnText(const QFont &font, const QString &text)
{
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// The faces loaded for a text go with the release once nothing draws with
// them (the font file is no longer mapped); a text drawn later loads them
// again and looks the same.
TEST(AppFontsRelease, UnusedFacesLetGoOfTheirFontFiles)
{
    QFont serif(QStringLiteral("Noto Serif CJK SC"));
    serif.setPixelSize(20);
    if (QFontInfo(serif).family() != QStringLiteral("Noto Serif CJK SC"))
        GTEST_SKIP() << "Noto Serif CJK is not installed";
    const QString text = QStringLiteral("岛屿设置");
    const QImage before = drawnText(serif, text);
    ASSERT_TRUE(fontFileMapped("NotoSerifCJK"));

    AppFonts::releaseUnusedFaces();
    EXPECT_FALSE(fontFileMapped("NotoSerifCJK"));

    EXPECT_EQ(drawnText(serif, text), before);
    EXPECT_TRUE(fontFileMapped("NotoSerifCJK"));
}

TEST(TextFitting, ShrinksToTheMinimumScaleThenElides)
{
    const QFont font = AppFonts::font(14, QFont::Normal);
    const QString text = QStringLiteral("Tarrowin island text that is long");
    const double natural = QFontMetricsF(font).horizontalAdvance(text);

    struct Case {
        const char *name;
        double width;
        double minimumScale;
        Qt::TextElideMode mode;
        bool elided;
    };
    const Case cases[] = {
        {"fits", natural + 1, 0.5, Qt::ElideRight, false},
        {"shrinks", natural * 0.8, 0.5, Qt::ElideRight, false},
        {"no shrinking allowed", natural * 0.8, 1.0, Qt::ElideRight, true},
        {"shrinks then elides the tail", natural * 0.3, 0.7, Qt::ElideRight, true},
        {"shrinks then elides the middle", natural * 0.3, 0.7, Qt::ElideMiddle, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FittedText fitted = fitText(text, font, c.width, c.minimumScale, c.mode);
        EXPECT_EQ(fitted.elided, c.elided);
        EXPECT_GE(fitted.scale, c.minimumScale - 1e-9);
        EXPECT_LE(QFontMetricsF(fitted.font).horizontalAdvance(fitted.text), c.width + 1.0);
        if (fitted.advance >= 0) // a width it reports is the text's own
            EXPECT_DOUBLE_EQ(fitted.advance, QFontMetricsF(fitted.font).horizontalAdvance(fitted.text));
        else
            EXPECT_TRUE(fitted.elided);
        if (c.elided && c.mode == Qt::ElideMiddle) {
            EXPECT_TRUE(fitted.text.startsWith(QStringLiteral("Tarr")));
            EXPECT_TRUE(fitted.text.endsWith(QStringLiteral("long")));
        }
    }
    EXPECT_EQ(fitText(QString(), font, 10).text, QString());
}

} // namespace
