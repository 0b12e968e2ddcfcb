/*
 * Checks the device card from its numbers to its pixels: the colour for a load, the geometry at a
 * fixed size, the fitting of the disk text and the drawn glyph. The geometry tests resize a card
 * that is never shown and read its rectangles back, after a snapshot where the values matter. The
 * last test also renders a filled card and runs the layout check at the sizes of its slot.
 */
#include "island/views/DeviceInfoModuleContent.h"
#include "kit/AppColor.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Colours are compared exactly, so these need the same components as the ones loadColor returns.
const QColor orange = QColor::fromRgbF(1.0f, 0.73f, 0.29f);
const QColor red = QColor::fromRgbF(1.0f, 0.36f, 0.36f);

} // namespace

TEST(DeviceInfoCard, LoadColourSwitchesAt81And91)
{
    // Covers both sides of each switch, 80/81 and 90/91, and values outside 0 to 100, which behave
    // like the nearest end.
    const struct {
        int percent;
        std::optional<QColor> color;
    } cases[] = {
        {-3, std::nullopt}, {0, std::nullopt}, {80, std::nullopt}, {81, orange},
        {90, orange},       {91, red},         {100, red},         {140, red},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceInfoModuleContent::loadColor(c.percent), c.color) << c.percent;
}

TEST(DeviceInfoCard, TheDiskBarFillsByTheClampedPercentage)
{
    DeviceInfoModuleContent card;
    card.resize(220, 150);
    const struct {
        int percent;
        double fraction;
    } cases[] = {{0, 0}, {-20, 0}, {50, 0.5}, {100, 1}, {130, 1}};
    for (const auto &c : cases) {
        DeviceInfoSnapshot s;
        s.diskPercent = c.percent;
        card.setSnapshot(s);
        const DeviceInfoModuleContent::Geometry g = card.geometry();
        // Measured against the card's own track, so the check holds for whatever width the layout
        // gives it: 130 percent fills the track and no more, -20 leaves it empty.
        EXPECT_DOUBLE_EQ(g.diskFill.width(), g.diskTrack.width() * c.fraction) << c.percent;
        EXPECT_DOUBLE_EQ(g.diskTrack.height(), 3);
    }
}

TEST(DeviceInfoCard, TheLayoutKeepsItsInsetsAndLeadingGlyph)
{
    DeviceInfoModuleContent card;
    card.resize(220, 150);
    const DeviceInfoModuleContent::Geometry g = card.geometry();
    EXPECT_DOUBLE_EQ(g.gauges[0].left(), 12);
    // The card is 220 wide, less the inset of 12 on the right.
    EXPECT_DOUBLE_EQ(g.gauges[2].right(), 208);
    EXPECT_DOUBLE_EQ(g.gauges[1].left() - g.gauges[0].right(), 10);
    EXPECT_DOUBLE_EQ(g.glyph.left(), 12);
    EXPECT_DOUBLE_EQ(g.glyph.width(), 44);
    // Inset, glyph and gap: the text starts at 68.
    EXPECT_DOUBLE_EQ(g.diskText.left(), 12 + 44 + 12);
    EXPECT_DOUBLE_EQ(g.diskTrack.right(), 208);
}

TEST(DeviceInfoCard, LongDiskTextsShrinkTo72PercentBeforeTheyAreCut)
{
    DeviceInfoSnapshot s;
    s.usedDiskText = QStringLiteral("451.2 GB");
    s.totalDiskText = QStringLiteral("512 GB");
    const FittedText natural = DeviceInfoModuleContent::fittedDiskText(s, 1000);
    EXPECT_DOUBLE_EQ(natural.scale, 1.0);
    EXPECT_EQ(natural.text, QStringLiteral("451.2 GB / 512 GB"));

    // Measured in the font the card chose, so the widths below keep their proportions whatever
    // font the platform supplies.
    const double full = QFontMetricsF(natural.font).horizontalAdvance(natural.text);
    // 85 percent of the natural width lies above the floor of 0.72, so shrinking alone makes the
    // text fit.
    const FittedText shrunk = DeviceInfoModuleContent::fittedDiskText(s, full * 0.85);
    EXPECT_LT(shrunk.scale, 1.0);
    EXPECT_GE(shrunk.scale, 0.72);
    EXPECT_FALSE(shrunk.elided);

    // Half the width would need a scale of 0.5. Shrinking stops at 0.72 and the rest is elided.
    const FittedText cut = DeviceInfoModuleContent::fittedDiskText(s, full * 0.5);
    EXPECT_DOUBLE_EQ(cut.scale, 0.72);
    EXPECT_TRUE(cut.elided);
}

TEST(DeviceInfoCard, TheDrawnFileManagerGlyphFillsItsFrame)
{
    QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the alpha check below could pass with
    // nothing drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DeviceInfoModuleContent::paintFileManagerGlyph(painter, QRectF(0, 0, 44, 44));
    painter.end();
    // Something opaque is drawn in the middle.
    EXPECT_GT(qAlpha(image.pixel(22, 22)), 0);

    DeviceInfoModuleContent card;
    card.resize(220, 150);
    DeviceInfoSnapshot s;
    // 81 is the first orange percentage of loadColor, 91 the first red one and 80 the last without
    // a colour.
    s.cpuPercent = 81;
    s.memoryPercent = 91;
    s.diskPercent = 80;
    s.usedDiskText = QStringLiteral("409 GB");
    s.totalDiskText = QStringLiteral("512 GB");
    card.setSnapshot(s);
    const QString folder = TestSupport::outputDirectory(QStringLiteral("home-row"));
    // The picture is for looking at; with no output folder it is skipped and the checks stay the
    // same.
    if (!folder.isEmpty())
        card.grab().save(folder + QStringLiteral("/device-card-content.png"));
    // The card slot: 168 wide, 125 high at the default island height, 123 at
    // the lowest.
    EXPECT_TRUE(LayoutCheck::clean(&card, {QSize(168, 125), QSize(168, 123)}));
}
