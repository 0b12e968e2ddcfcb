#include "island/capsule/CompactLyricsPill.h"

#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(CompactLyricsPillTest, MeasuresFollowThePillHeight)
{
    struct Case {
        double height, artwork, bars, padding;
    };
    const Case cases[] = {{32, 22, 14, 8}, {24, 18, 10.56, 6}, {16, 13, 8, 6}, {40, 22, 14, 10}};
    for (const Case &c : cases) {
        const CompactLyricsPill::Metrics m = CompactLyricsPill::metrics(c.height);
        EXPECT_DOUBLE_EQ(m.artworkSize, c.artwork) << c.height;
        EXPECT_NEAR(m.barMaxHeight, c.bars, 1e-9) << c.height;
        EXPECT_DOUBLE_EQ(m.horizontalPadding, c.padding) << c.height;
    }
    EXPECT_DOUBLE_EQ(CompactLyricsPill::artworkCornerRadius(22), 6);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::artworkCornerRadius(10), 3.5);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::fallbackFontSize(13), 11);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::fallbackFontSize(10), 10);
}

TEST(CompactLyricsPillTest, StillBarsWhilePausedOrUnderReduceMotion)
{
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(false, true, false));
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(true, false, false));
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(true, true, true));
    EXPECT_TRUE(CompactLyricsPill::barsAnimate(true, true, false));

    const auto still = CompactLyricsPill::barLevels(false, 123.4);
    EXPECT_EQ(still, (std::array<double, 3>{0.4, 0.72, 0.5}));
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(still[0], 14), 0.4 * 14);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(still[1], 14), 0.72 * 14);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(0.1, 20), 20 * 0.24);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(0.4, 5), 2.5);
    // Paused: white; playing (with or without motion): green.
    EXPECT_EQ(CompactLyricsPill::barColor(false), QColor::fromRgbF(1, 1, 1, 0.38f));
    EXPECT_EQ(CompactLyricsPill::barColor(true), QColor::fromRgbF(0.24f, 0.90f, 0.52f, 0.88f));
}

TEST(CompactLyricsPillTest, MovingBarsStayBetweenTheirBounds)
{
    for (double t = 0; t < 5; t += 0.037) {
        for (double level : CompactLyricsPill::barLevels(true, t)) {
            EXPECT_GE(level, 0.28 - 1e-12);
            EXPECT_LE(level, 1.0 + 1e-12);
        }
    }
    const auto at0 = CompactLyricsPill::barLevels(true, 0);
    EXPECT_DOUBLE_EQ(at0[0], 0.5 * 0.72 + 0.28);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1), QTimeZone::utc())),
                     60);
}

TEST(CompactLyricsPillTest, PaintsBarsAndPlaceholderInsideTheirRects)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CompactLyricsPill::paintBars(painter, QRectF(0, 0, 10, 14), CompactLyricsPill::barLevels(false, 0), 14, false);
        CompactLyricsPill::paintArtworkPlaceholder(painter, QRectF(18, 0, 20, 20), true);
    }
    EXPECT_GT(qAlpha(image.pixel(1, 7)), 0);   // first bar
    EXPECT_EQ(qAlpha(image.pixel(14, 7)), 0);  // the gap
    EXPECT_GT(qAlpha(image.pixel(19, 1)), 0);  // the placeholder's gradient
}
