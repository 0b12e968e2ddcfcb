#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "kit/AppFonts.h"

namespace {

// The delays after which the island and the settings window let go.
constexpr double islandReleaseDelay = 60;
constexpr double settingsReleaseDelay = 10;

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

// Pixels of `image` drawn in a colour (not grey, not black): a colour emoji
// glyph; a missing glyph's box or a monochrome face's outline has none.
int colouredPixels(const QImage &image)
{
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            coloured += c.alpha() > 128 && c.hsvSaturation() > 100 && c.value() > 80;
        }
    }
    return coloured;
}

// Emoji in the island's and the clipboard's texts (a copied "完成 ✅", a
// track named with 🍎) come from the colour emoji face in the application's
// own font, through the painter and through a text layout: in colour, never
// as a box or a black outline.
TEST(AppFontsEmoji, EmojiAreDrawnInColour)
{
    for (const char *text : {"完成 ✅", "🍎 晴天", "😀👍"}) {
        SCOPED_TRACE(text);
        const QString line = QString::fromUtf8(text);
        const QFont font = AppFonts::font(20, QFont::Normal);
        EXPECT_GT(colouredPixels(drawnText(font, line)), 40) << "drawn by the painter";

        QTextLayout layout(line, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(4, 4));
        painter.end();
        EXPECT_GT(colouredPixels(image), 40) << "drawn from a text layout";
    }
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

// A window that draws Chinese text in the application's font and holds the
// faces while it shows: it lets go `delay` seconds after it closes. The
// island keeps its views when it closes; the settings window's go with it.
struct TextWindow {
    TextWindow(double delay, bool keepsViews) : delay(delay), keepsViews(keepsViews) {}

    double delay;
    bool keepsViews;
    FontFaceHold faces;
    TaskSlot release;
    std::unique_ptr<QLabel> view;

    void open()
    {
        release.cancel();
        faces.hold();
        if (!view) {
            view = std::make_unique<QLabel>(QStringLiteral("剪贴板 设置 歌词"));
            view->setFont(AppFonts::font(13, QFont::Normal));
        }
        draw();
    }
    void draw() { view->grab(); }
    void close()
    {
        if (!keepsViews)
            view.reset();
        release.set(Scheduler::instance().after(delay, nullptr, [this] { faces.letGo(); }));
    }
};

// The Chinese face of the application's font is mapped while a window shows
// it, and no longer once both windows' delays have passed, whichever passed
// first and with the other window open then, round after round.
TEST(AppFontsRelease, FacesGoOnceTheLastWindowLetsGoWhateverTheOrder)
{
    const char *face = "NotoSansCJK";
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        GTEST_SKIP() << "Noto Sans CJK is not installed";
    enum class Step { openIsland, closeIsland, openSettings, closeSettings, redraw, mapped, notMapped };
    const struct {
        const char *name;
        QList<std::pair<double, Step>> steps; // at seconds from the round's start
    } orders[] = {
        {"the island's delay passes while the settings window is open",
         {{0, Step::openIsland}, {1, Step::closeIsland}, {10, Step::openSettings}, {61, Step::mapped},
          {61, Step::redraw}, {100, Step::closeSettings}, {109.9, Step::mapped}, {110, Step::notMapped}}},
        {"the settings window's delay passes while the island is open",
         {{0, Step::openSettings}, {1, Step::openIsland}, {2, Step::closeSettings}, {12, Step::mapped},
          {12, Step::redraw}, {20, Step::closeIsland}, {79.9, Step::mapped}, {80, Step::notMapped}}},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        VirtualScheduler clock;
        TextWindow island(islandReleaseDelay, true);
        TextWindow settings(settingsReleaseDelay, false);
        AppFonts::releaseUnusedFaces();
        ASSERT_FALSE(fontFileMapped(face));
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            const double start = clock.now();
            for (const auto &[at, step] : order.steps) {
                clock.advanceTo(start + at);
                switch (step) {
                case Step::openIsland: island.open(); break;
                case Step::closeIsland: island.close(); break;
                case Step::openSettings: settings.open(); break;
                case Step::closeSettings: settings.close(); break;
                case Step::redraw:
                    for (TextWindow *window : {&island, &settings})
                        if (window->faces.isHolding())
                            window->draw();
                    break;
                case Step::mapped: EXPECT_TRUE(fontFileMapped(face)) << "at " << at; break;
                case Step::notMapped: EXPECT_FALSE(fontFileMapped(face)) << "at " << at; break;
                }
            }
            EXPECT_EQ(FontFaceHold::holderCount(), 0);
        }
    }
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
