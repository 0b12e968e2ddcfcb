#include <gtest/gtest.h>

#include <QPainter>

#include "clipboard/ClipboardHistoryRow.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/store_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// The three places a text record is previewed show its line feeds as line
// breaks.
namespace {

ClipboardItem previewSurfaceTextItem(const QString &text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.textContent = text;
    item.contentHash = QStringLiteral("txt:") + item.id.toString();
    return item;
}

// The horizontal bands of rows in `area` that hold light pixels (text on
// the island's dark tile).
int lightRowBands(const QImage &image, const QRect &area)
{
    int bands = 0;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool light = false;
        for (int x = area.left(); x <= area.right() && !light; ++x)
            light = qGray(image.pixel(x, y)) > 140;
        if (light && !inBand)
            ++bands;
        inBand = light;
    }
    return bands;
}

} // namespace

TEST(ClipboardTextPreviewSurfaces, IslandCardDrawsEachLineOnItsOwnRow)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardIslandGridCard card(*store);
    card.resize(300, int(ClipboardIslandGridCard::height));
    const struct {
        QString text;
        int rows;
    } cases[] = {
        {QStringLiteral("#include <stdio.h>\nint main() { return 0; }"), 2},
        {QStringLiteral("one\r\ntwo\r\nthree\r\nfour"), 3},
        {QStringLiteral("one line only"), 1},
    };
    int index = 0;
    for (const auto &c : cases) {
        card.setItem(previewSurfaceTextItem(c.text), {});
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(12, 12, 14));
        QPainter painter(&image);
        card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        image.save(TestSupport::outputDirectory(QStringLiteral("clipboard-island")) + QStringLiteral("/preview-lines-%1.png").arg(++index));
        // The preview area above the footer, left of where a hover bar sits.
        EXPECT_EQ(lightRowBands(image, QRect(11, 10, 150, 108 - 10 - 14 - 8 - 10)), c.rows) << c.text.toStdString();
    }
}

TEST(ClipboardTextPreviewSurfaces, PopupCardAndSettingsRowGrowByALinePerLineFeed)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardPopupItemCard card(*store);
    ClipboardHistoryRow row(*store);
    row.resize(700, 60);
    const auto cardHeight = [&](const QString &text) {
        card.setItem(previewSurfaceTextItem(text), std::nullopt, false, false);
        return card.heightForWidth(340);
    };
    const auto rowHeight = [&](const QString &text) {
        row.setItem(previewSurfaceTextItem(text), {});
        return row.heightForWidth(700);
    };
    // The popup card shows up to three lines, the settings row two.
    const int cardOne = cardHeight(QStringLiteral("alpha beta"));
    const int cardTwo = cardHeight(QStringLiteral("alpha\nbeta"));
    EXPECT_GT(cardTwo, cardOne);
    EXPECT_GT(cardHeight(QStringLiteral("alpha\n\nbeta")), cardTwo) << "a blank line counts";
    EXPECT_EQ(cardHeight(QStringLiteral("a\nb\nc\nd\ne")), cardHeight(QStringLiteral("a\nb\nc")));
    const int rowOne = rowHeight(QStringLiteral("alpha beta"));
    const int rowTwo = rowHeight(QStringLiteral("alpha\r\nbeta"));
    EXPECT_GT(rowTwo, rowOne);
    EXPECT_EQ(rowHeight(QStringLiteral("a\nb\nc")), rowTwo);

    const QString folder = TestSupport::outputDirectory(QStringLiteral("clipboard-island"));
    card.resize(340, cardHeight(QStringLiteral("#include <stdio.h>\nint main() { return 0; }")));
    card.grab().save(folder + QStringLiteral("/preview-lines-popup.png"));
    // The popup's cards have one width.
    EXPECT_TRUE(LayoutCheck::clean(&card, {card.size()}));
    row.resize(700, rowHeight(QStringLiteral("#include <stdio.h>\r\nint main() { return 0; }\nmore")));
    row.grab().save(folder + QStringLiteral("/preview-lines-settings-row.png"));
    // The row as the settings page shows it in its widest and its narrowest
    // window.
    EXPECT_TRUE(LayoutCheck::clean(&row, {row.size(), QSize(520, row.height())}));
}
