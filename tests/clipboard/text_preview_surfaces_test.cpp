/*
 * Checks how text previews look by drawing the real widgets into images and reading the pixels, or
 * by asking the widgets for their height. Each test builds a store over fakes, gives a widget a
 * made-up record through setItem, then renders or measures it. Line breaks are checked by counting
 * bands of light pixels or comparing heights, and colour emoji by counting pixels that are not
 * grey. Some pictures are also saved to the test output folder; no check reads them back.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <functional>

#include "clipboard/ClipboardHistoryRow.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/store_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// The three places a text record is previewed show its line feeds as line
// breaks.
namespace {

// The hash comes from the fresh id and not from the text, so two items with the same text still
// differ.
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
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool light = false;
        for (int x = area.left(); x <= area.right() && !light; ++x)
            light = qGray(image.pixel(x, y)) > 140;
        // A band counts once, at its first light row: rows dark, light, light, dark, light give 2.
        // Two lines of text count as two only if a row without light pixels lies between them.
        if (light && !inBand)
            ++bands;
        inBand = light;
    }
    return bands;
}

} // namespace

TEST(ClipboardTextPreviewSurfaces, IslandCardDrawsEachLineOnItsOwnRow)
{
    // Locals are destroyed in reverse order: the card first, then the store, then the fakes the
    // store was given.
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardIslandGridCard card(*store);
    card.resize(300, int(ClipboardIslandGridCard::height));
    // The second case has four lines but expects 3, the most the card shows. Its CR-LF pairs must
    // each count as one break, or blank lines would take up some of those three.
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
        // DrawChildren alone leaves out the widget's own background, so the test lays a dark one.
        // Its grey value is 12, far below the 140 that counts as light.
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
    // Leaves the given text on the card as well as returning its height, which the picture taken
    // further down relies on.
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
    // Five lines are as tall as three, so lines past the limit add no height.
    EXPECT_EQ(cardHeight(QStringLiteral("a\nb\nc\nd\ne")), cardHeight(QStringLiteral("a\nb\nc")));
    const int rowOne = rowHeight(QStringLiteral("alpha beta"));
    const int rowTwo = rowHeight(QStringLiteral("alpha\r\nbeta"));
    EXPECT_GT(rowTwo, rowOne);
    // Three LF lines are as tall as two CR-LF lines: the row stops at two, and a CR-LF pair is one
    // break.
    EXPECT_EQ(rowHeight(QStringLiteral("a\nb\nc")), rowTwo);

    const QString folder = TestSupport::outputDirectory(QStringLiteral("clipboard-island"));
    // The inner call runs first and sets the text, so the card is sized for the very text that
    // grab() then draws.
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

namespace {

int colourPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey has equal channels and a spread of 0, while (200, 30, 30) has 170 and counts.
            // The comparison binds last, so each pixel adds 0 or 1.
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
        }
    }
    return count;
}

} // namespace

// A copied ☀️ or 😀 shows in colour where a text record is previewed (the
// popup's card, the island's card, the settings row), not as the text
// face's outline; the surfaces draw nothing else in colour for such a
// record.
TEST(ClipboardTextPreviewSurfaces, EmojiShowInColourOnEverySurface)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardPopupItemCard popup(*store);
    ClipboardIslandGridCard island(*store);
    ClipboardHistoryRow row(*store);
    const auto render = [](QWidget &widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        // Mid grey has no spread between its channels, so colourPixels counts nothing of the
        // ground itself.
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const struct {
        const char *name;
        std::function<QImage(const ClipboardItem &)> shown;
    } surfaces[] = {
        {"popup card",
         [&](const ClipboardItem &item) {
             // The item goes in before the height is asked for, because the height depends on the
             // text. The settings row below needs the same order; the island card has a fixed
             // height.
             popup.setItem(item, std::nullopt, false, false);
             popup.resize(340, popup.heightForWidth(340));
             return render(popup);
         }},
        {"island card",
         [&](const ClipboardItem &item) {
             island.resize(300, int(ClipboardIslandGridCard::height));
             island.setItem(item, {});
             return render(island);
         }},
        {"settings row",
         [&](const ClipboardItem &item) {
             row.setItem(item, {});
             row.resize(700, row.heightForWidth(700));
             return render(row);
         }},
    };
    const QString folder = TestSupport::outputDirectory(QStringLiteral("clipboard-island"));
    for (const auto &surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const QImage plain = surface.shown(previewSurfaceTextItem(QStringLiteral("sunny")));
        const QImage sun = surface.shown(previewSurfaceTextItem(QString::fromUtf8("☀️ 晴")));
        const QImage smile = surface.shown(previewSurfaceTextItem(QString::fromUtf8("ok 😀")));
        sun.save(folder + QStringLiteral("/emoji-%1.png").arg(QString::fromLatin1(surface.name).replace(' ', '-')));
        // The plain word gives the count of coloured pixels the surface has without an emoji. The
        // emoji must add more than 40 to it, so a few stray tinted pixels do not pass for one.
        const int ground = colourPixels(plain);
        EXPECT_GT(colourPixels(sun), ground + 40) << "☀️";
        EXPECT_GT(colourPixels(smile), ground + 40) << "😀";
    }
}
