/*
 * Compares text painted through TextLayoutCache, pixel for pixel, with the same text painted by
 * QPainter::drawText, and counts layouts to see when a kept one is used again. The comparing tests
 * paint both ways into images from paint(), with the same font, pen and rectangle, then compare
 * whole images and read layoutCount(). Emoji sequences have no direct picture to be held against;
 * there the test measures coloured pixels and the width of the ink instead.
 */
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "kit/AppFonts.h"
#include "kit/EmojiText.h"
#include "kit/TextLayoutCache.h"
#include "support/TestSupport.h"

namespace {

// Paints `draw` into a fresh image at `ratio` over `background`, with the
// files grid's painter set-up.
QImage paint(double ratio, const QColor &background, const std::function<void(QPainter &)> &draw)
{
    // The canvas is 180 × 56 points, so its pixels follow the ratio: 360 × 112 at 2, 225 × 70 at
    // 1.25.
    QImage image((QSizeF(180, 56) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts on the image, so that `draw` works in points at each ratio.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory; without the fill, two paintings of the same text
    // could differ.
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// Compares with the top left pixel instead of a given colour, so it works on a transparent ground
// too; an evenly filled image has no ink.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

TEST(TextLayoutCache, DrawsExactlyWhatDrawTextDraws)
{
    const QStringList texts = {
        QStringLiteral("notes.txt"),
        QString::fromUtf8("archive…dle.zip"),
        QString::fromUtf8("季度报告 2024.pdf"),
        QString::fromUtf8("שלום world.txt"),
        QString::fromUtf8("café ﬁnal ÅÇ.txt"),
        QStringLiteral("tab\there\rand there"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("a-name-far-too-long-for-its-ninety-two-point-box.txt"),
        QStringLiteral("two\nlines"),
    };
    struct Case {
        double ratio;
        QPointF at;
        int flags;
        double height; // of the rectangle; 0: the font's line height
        Qt::LayoutDirection direction;
        QColor background;
    };
    const int top = Qt::AlignHCenter | Qt::AlignTop;
    // Fractions of a point put the box on and between device pixels: 10.25 at ratio 2 is pixel
    // 20.5, 10.5 is 21, and 11.3 at 1.25 is 14.125. The cache has to match drawText in each of
    // these.
    const QList<Case> cases = {
        {1, {10, 12}, top, 0, Qt::LeftToRight, Qt::black},
        {2, {10.25, 12}, top, 0, Qt::LeftToRight, Qt::black},
        {2, {10.5, 12.5}, top, 0, Qt::LeftToRight, Qt::transparent},
        {1.25, {10.4, 11.3}, top, 0, Qt::LeftToRight, Qt::black},
        {2, {10, 12}, top, 6, Qt::LeftToRight, Qt::black}, // too low: clipped
        {2, {10, 4}, Qt::AlignLeft | Qt::AlignVCenter, 40, Qt::LeftToRight, Qt::black},
        {1, {10, 4}, Qt::AlignRight | Qt::AlignBottom, 40, Qt::LeftToRight, Qt::black},
        {2, {10, 4}, Qt::AlignLeft | Qt::AlignTop, 0, Qt::RightToLeft, Qt::black},
        {2, {10, 4}, top | Qt::TextSingleLine, 0, Qt::LeftToRight, Qt::black},
        {2, {10, 4}, top | Qt::TextForceRightToLeft, 0, Qt::LeftToRight, Qt::black},
    };
    const QFont font = AppFonts::font(11, QFont::Normal);
    for (const Case &c : cases) {
        for (const QString &text : texts) {
            const QRectF rect(c.at, QSizeF(92, c.height > 0 ? c.height : QFontMetricsF(font).height()));
            const auto setUp = [&](QPainter &p) {
                p.setFont(font);
                // The pen is not quite opaque, so a second pass over the same glyphs makes them
                // denser. That is why two cached draws are compared with two direct ones, not with
                // `direct`.
                p.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
                p.setLayoutDirection(c.direction);
            };
            const QImage direct = paint(c.ratio, c.background, [&](QPainter &p) {
                setUp(p);
                p.drawText(rect, c.flags, text);
            });
            TextLayoutCache cache;
            const QImage cached = paint(c.ratio, c.background, [&](QPainter &p) {
                setUp(p);
                cache.draw(p, rect, c.flags, text);
                cache.draw(p, rect, c.flags, text); // again from the kept layout
            });
            // Drawn twice over itself: the same as drawn twice directly.
            const QImage directTwice = paint(c.ratio, c.background, [&](QPainter &p) {
                setUp(p);
                p.drawText(rect, c.flags, text);
                p.drawText(rect, c.flags, text);
            });
            const std::string what = text.toStdString() + " ratio " + std::to_string(c.ratio) + " flags "
                                     + std::to_string(c.flags) + " x " + std::to_string(c.at.x());
            // Two blank images would be equal as well; this makes sure that there was something to
            // compare.
            EXPECT_TRUE(hasInk(direct)) << what;
            EXPECT_TRUE(cached == directTwice) << what;
            // At most one, not exactly one: the second draw must not lay out again, while a text
            // the cache leaves to drawText, such as one with a line break, may keep the count at
            // 0.
            EXPECT_LE(cache.layoutCount(), 1) << what;
        }
    }
}

// One cache goes through all the steps, and each step keeps what the earlier ones changed. So
// their order matters, and a new layout can be put down to the input changed just before.
TEST(TextLayoutCache, LaidOutAgainOnlyWhenTheTextOrFontChanges)
{
    TextLayoutCache cache;
    double ratio = 2;
    QFont font = AppFonts::font(11, QFont::Normal);
    QColor ink = QColor::fromRgbF(1, 1, 1, 0.92f);
    QString text = QStringLiteral("sunset.png");
    QRectF rect(12.25, 6, 92, 16);
    // Each step paints with the cache and directly, expects the same
    // picture and whether the text had to be laid out again.
    const auto step = [&](const char *what, bool laidOutAgain) {
        const int before = cache.layoutCount();
        const auto setUp = [&](QPainter &p) {
            p.setFont(font);
            p.setPen(ink);
        };
        const QImage cached = paint(ratio, Qt::black, [&](QPainter &p) {
            setUp(p);
            cache.draw(p, rect, Qt::AlignHCenter | Qt::AlignTop, text);
        });
        const QImage direct = paint(ratio, Qt::black, [&](QPainter &p) {
            setUp(p);
            p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text);
        });
        EXPECT_TRUE(cached == direct) << what;
        EXPECT_EQ(cache.layoutCount() - before, laidOutAgain ? 1 : 0) << what;
    };
    step("first frame", true);
    step("the same frame again", false);
    // 12.25 becomes 12.5, which at ratio 2 is device pixel 25 instead of 24.5. The kept layout has
    // to give the right picture at both fractions, so it cannot be tied to the place it was first
    // drawn.
    rect.translate(0.25, 7);
    step("moved", false);
    ink = QColor(255, 200, 0);
    step("another colour", false);
    ratio = 1;
    step("another device pixel ratio", false);
    // Centring depends on the width, so the text's offset in the box has to be found at each draw,
    // not taken from the layout.
    rect.setWidth(60);
    step("a narrower box", false);
    text = QStringLiteral("sunrise.png");
    step("renamed", true);
    font = AppFonts::font(13, QFont::Bold);
    step("another font", true);
    // Text and font stay the same here, so only the lost layout can cause a new one. The step
    // reads its starting count after this call, so it holds even if clearing resets the count.
    cache.clear();
    step("cleared", true);
}

// It takes both checks to show the hand-over: a count of 0 says that the cache made no layout, the
// equal picture that the text was painted all the same.
TEST(TextLayoutCache, LeavesWhatItDoesNotLayOutToDrawText)
{
    QFont underlined = AppFonts::font(11, QFont::Normal);
    underlined.setUnderline(true);
    struct Case {
        const char *what;
        int flags;
        QString text;
        QFont font;
    };
    const QFont plain = AppFonts::font(11, QFont::Normal);
    const QList<Case> cases = {
        {"wrapped", Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("a few words to wrap in the box"), plain},
        {"two lines", Qt::AlignLeft, QStringLiteral("one\ntwo"), plain},
        {"a mnemonic", Qt::AlignLeft | Qt::TextShowMnemonic, QStringLiteral("&Open"), plain},
        {"expanded tabs", Qt::AlignLeft | Qt::TextExpandTabs, QStringLiteral("a\tb"), plain},
        {"underlined", Qt::AlignHCenter, QStringLiteral("underlined.txt"), underlined},
    };
    for (const Case &c : cases) {
        const QRectF rect(4, 4, 120, 40);
        TextLayoutCache cache;
        const QImage cached = paint(2, Qt::black, [&](QPainter &p) {
            p.setFont(c.font);
            p.setPen(Qt::white);
            cache.draw(p, rect, c.flags, c.text);
        });
        const QImage direct = paint(2, Qt::black, [&](QPainter &p) {
            p.setFont(c.font);
            p.setPen(Qt::white);
            p.drawText(rect, c.flags, c.text);
        });
        EXPECT_EQ(cache.layoutCount(), 0) << c.what;
        EXPECT_TRUE(cached == direct) << c.what;
    }
    // Nothing to draw: no layout, no ink.
    TextLayoutCache cache;
    const QImage empty = paint(1, Qt::black, [&](QPainter &p) {
        p.setPen(Qt::white);
        cache.draw(p, QRectF(0, 0, 90, 20), Qt::AlignLeft, QString());
        // QPainter draws no text with Qt::NoPen, so such a text must not cost a layout either.
        p.setPen(Qt::NoPen);
        cache.draw(p, QRectF(0, 0, 90, 20), Qt::AlignLeft, QStringLiteral("hidden"));
    });
    EXPECT_FALSE(hasInk(empty));
    EXPECT_EQ(cache.layoutCount(), 0);
}

} // namespace

namespace {

// Pixels far from grey: what a colour emoji draws and an outline in one
// pen never does.
int colourPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The subtraction comes before the comparison, which adds 0 or 1. Grey edges of black
            // text on white have equal channels and give 0; a pixel of (255, 200, 0) gives 255 and
            // is counted.
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
        }
    }
    return count;
}

// The width of what was drawn on the white ground.
int inkWidth(const QImage &image)
{
    // Both start beyond the edges, so the first ink pixel sets them. Ink in columns 4 to 27 gives
    // 24; no ink gives minus the image width.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right - left + 1;
}

} // namespace

// Emoji sequences are drawn in the colour emoji face, both kept and once:
// one the text face also has (☀ with its colour selector, the smileys and
// the heart of DejaVu Sans) in colour, not as its outline; a family joined
// by U+200D as one picture, not three; a character asking for text keeps
// the text face. Texts without emoji draw as drawText does (above).
TEST(TextLayoutCache, EmojiSequencesAreDrawnInTheColourEmojiFace)
{
    ASSERT_FALSE(EmojiText::colourFamily().isEmpty()) << "the colour emoji font is installed (fonts-noto-color-emoji)";
    const QFont font = AppFonts::font(20, QFont::Normal);
    const auto draw = [&font](const QString &text, bool kept) {
        QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        const QRectF rect(4, 0, 232, 48);
        if (kept) {
            TextLayoutCache cache;
            cache.draw(p, rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            TextLayoutCache::drawText(p, rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        return image;
    };
    // The sun sign comes three times: followed by U+FE0F it asks for colour, followed by U+FE0E
    // for text, and bare it stays in the text face.
    const struct {
        QString text;
        bool colour;
    } cases[] = {
        {QString::fromUtf8("☀️"), true},
        {QString::fromUtf8("晴 😀"), true},
        {QString::fromUtf8("❤️ ok"), true},
        {QString::fromUtf8("☀︎"), false},
        {QString::fromUtf8("☀"), false},
    };
    for (const bool kept : {true, false}) {
        for (const auto &c : cases) {
            const QImage image = draw(c.text, kept);
            // Two yes-or-no values are compared, so colour in a text case fails just as missing
            // colour in an emoji case does.
            EXPECT_EQ(colourPixels(image) > 40, c.colour) << c.text.toStdString() << (kept ? " kept" : " once");
        }
        // The family is one picture about as wide as one emoji.
        const int one = inkWidth(draw(QString::fromUtf8("😀"), kept));
        const int family = inkWidth(draw(QString::fromUtf8("👨‍👩‍👧"), kept));
        // For an emoji 24 pixels wide the limit is 36; three pictures side by side would take
        // about 72.
        EXPECT_LE(family, one * 3 / 2) << (kept ? "kept" : "once");
    }
}
