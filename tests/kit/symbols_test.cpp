#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define TARROWIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARROWIN_TEST_ASAN 1
#endif
#endif
#ifdef TARROWIN_TEST_ASAN
#include <atomic>
// AddressSanitizer's allocator interface (GCC ships no header that declares it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void *p);
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                              void (*freeHook)(const volatile void *));
}
#endif

#include "kit/AppColor.h"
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

#ifdef TARROWIN_TEST_ASAN
// AddressSanitizer replaces glibc's allocator (mallinfo2() then reads 0)
// and lays its blocks out its own way, so what glibc would hold for the same
// blocks is counted as they come and go: a chunk of the block's size and an
// 8-byte header, rounded up to 16 bytes, at least 32.
std::atomic<qint64> glibcHeldBytes{0};
qint64 glibcChunkBytes(size_t size)
{
    return std::max<qint64>(32, (qint64(size) + 8 + 15) & ~qint64(15));
}
void countAllocation(const volatile void *, size_t size)
{
    glibcHeldBytes += glibcChunkBytes(size);
}
void countRelease(const volatile void *block)
{
    if (const size_t size = block ? __sanitizer_get_allocated_size(block) : 0)
        glibcHeldBytes -= glibcChunkBytes(size);
}
#endif

// The heap bytes glibc's allocator holds, measured from some moment on (for
// differences); none when this build cannot tell.
std::optional<qint64> heapBytesInUse()
{
#ifdef TARROWIN_TEST_ASAN
    static const bool counting = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;
    return counting ? std::optional<qint64>(glibcHeldBytes.load()) : std::nullopt;
#else
    const qint64 used = qint64(mallinfo2().uordblks);
    return used > 0 ? std::optional<qint64>(used) : std::nullopt;
#endif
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

// The symbol as the registry drew it before its cache held shapes: the icon
// rendered at `pixels`, then a source-in fill of the colour.
QImage drawnDirectly(const QString &name, int pixels, const QColor &color)
{
    QSvgRenderer renderer(QStringLiteral(":/kit/symbols/%1.svg").arg(SymbolRegistry::iconFor(name)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF drawn = renderer.defaultSize();
    const double fit = std::min(pixels / drawn.width(), pixels / drawn.height());
    drawn *= fit;
    renderer.render(&p, QRectF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2, drawn.width(),
                               drawn.height()));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

// A colour and an opacity drawn from one cached shape give the same pixels
// as a shape drawn for that colour.
TEST(SymbolRegistryCache, EveryColourDrawsTheSamePixelsAsADirectRendering)
{
    struct Case {
        const char *name;
        int pixels;
    };
    const QList<QColor> colours = {
        Qt::white, whiteColor(0.56), whiteColor(0.84), whiteColor(0.14 * 0.37), QColor(255, 0, 0), QColor(12, 200, 99, 77),
        QColor::fromRgbF(0.2f, 0.4f, 0.9f, 0.33f), QColor(0, 0, 0, 1), QColor(0, 0, 0, 0), QColor(250, 251, 3, 254)};
    for (const Case &c : {Case{"list.clipboard.fill", 14}, Case{"gearshape.fill", 15}, Case{"folder", 28},
                          Case{"square.grid.2x2", 37}}) {
        const QString name = QString::fromLatin1(c.name);
        for (const QColor &colour : colours) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
            const QImage drawn = SymbolRegistry::pixmap(name, c.pixels, colour).toImage();
            EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied), drawnDirectly(name, c.pixels, colour));
        }
    }
}

// A symbol fading in or out (a tab's colour eases every frame) is one entry.
TEST(SymbolRegistryCache, ASymbolDrawnAtAHundredOpacitiesIsOneEntry)
{
    SymbolRegistry::clearCache();
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QPainter painter(&target);
    for (int i = 0; i < 100; ++i) {
        const QColor colour = whiteColor(0.56 + 0.44 * i / 99.0);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, {20, 20}),
                              QStringLiteral("list.clipboard.fill"), colour);
        SymbolRegistry::pixmap(QStringLiteral("folder"), 14, colour, 2);
    }
    EXPECT_EQ(SymbolRegistry::cacheUsage().entries, 2);
}

// What the cache counts is what it holds: its entries' heap bytes (no
// painter's engine kept with a picture), so its limit holds in memory.
TEST(SymbolRegistryCache, TheCountedBytesAreTheHeldBytes)
{
    const QStringList names = SymbolRegistry::names().mid(0, 120);
    for (const QString &name : names)
        ASSERT_TRUE(SymbolRegistry::contains(name)) << name.toStdString(); // each icon's renderer made
    const auto drawAll = [&names](int pixels) {
        for (const QString &name : names)
            SymbolRegistry::pixmap(name, pixels, Qt::white);
    };
    // A round at every size, its entries then dropped, brings the
    // allocator's caches of the drawing's temporaries to their steady state
    // (glibc keeps freed blocks of each size for reuse, counted as in use).
    for (int pixels = 11; pixels <= 15; ++pixels)
        drawAll(pixels);
    SymbolRegistry::clearCache();
    drawAll(11);
    const std::optional<qint64> heapBefore = heapBytesInUse();
    ASSERT_TRUE(heapBefore.has_value()) << "the heap in use cannot be read in this build";
    const qint64 countedBefore = SymbolRegistry::cacheUsage().bytes;
    for (int pixels = 12; pixels <= 15; ++pixels)
        drawAll(pixels);
    const qint64 held = heapBytesInUse().value_or(0) - *heapBefore;
    const qint64 counted = SymbolRegistry::cacheUsage().bytes - countedBefore;
    ASSERT_EQ(SymbolRegistry::cacheUsage().entries, 5 * names.size());
    EXPECT_GT(held, counted * 0.85) << "held " << held << " counted " << counted;
    EXPECT_LT(held, counted * 1.15) << "held " << held << " counted " << counted;
}

} // namespace
