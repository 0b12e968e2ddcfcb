#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "clipboard/ClipboardThumbnails.h"
#include "foundation/MemoryBudget.h"
#include "store_support.h"
#include "support/TestSupport.h"

namespace {

ClipboardItem imageRecord(const QString &fileName)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItemKind::image;
    item.imageFileName = fileName;
    return item;
}

struct ThumbnailsTest : ::testing::Test {
    void SetUp() override
    {
        QDir().mkpath(images());
        store = fixture.make();
    }
    QString images() const { return fixture.storage() + QStringLiteral("/images"); }
    void writeImage(const QString &name, int width, int height)
    {
        QFile file(images() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(width, height));
    }
    // Waits for the decode on the pool thread to come back.
    std::optional<QImage> load(const ClipboardItem &item, int size)
    {
        std::optional<std::optional<QImage>> result;
        QObject context;
        store->loadThumbnail(item, size, &context, [&](const std::optional<QImage> &image) { result = image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestSupport::eventBoundMs));
        return result.value_or(std::nullopt);
    }

    ClipboardStoreFixture fixture;
    std::unique_ptr<ClipboardStore> store;
};

TEST_F(ThumbnailsTest, ConcurrentRequestsShareOneDecodeAndSizesAreSeparateEntries)
{
    writeImage("a.png", 800, 400);
    const ClipboardItem item = imageRecord("a.png");
    std::optional<QImage> first;
    std::optional<QImage> second;
    int answers = 0;
    QObject context;
    store->loadThumbnail(item, 160, &context, [&](const std::optional<QImage> &image) { first = image; ++answers; });
    store->loadThumbnail(item, 160, &context, [&](const std::optional<QImage> &image) { second = image; ++answers; });
    EXPECT_EQ(store->thumbnails().decodeCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, TestSupport::eventBoundMs));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), QSize(160, 80)); // landscape: width 160, aspect kept
    EXPECT_EQ(first->cacheKey() == second->cacheKey() || *first == *second, true);

    ASSERT_TRUE(load(item, 420));
    EXPECT_EQ(store->thumbnails().decodeCount(), 2);
    EXPECT_EQ(store->cachedThumbnail(item, 160)->size(), QSize(160, 80));
    EXPECT_EQ(store->cachedThumbnail(item, 420)->size(), QSize(420, 210));
    // A cached thumbnail answers at once, without a decode.
    bool answeredAtOnce = false;
    store->loadThumbnail(item, 420, &context, [&](const std::optional<QImage> &) { answeredAtOnce = true; });
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_EQ(store->thumbnails().decodeCount(), 2);

    // Small images are never enlarged.
    writeImage("small.png", 100, 100);
    EXPECT_EQ(load(imageRecord("small.png"), 420)->size(), QSize(100, 100));

    // Clearing the history empties the cache.
    store->upsertItem(item);
    store->clearAll();
    EXPECT_FALSE(store->cachedThumbnail(item, 160));
    EXPECT_FALSE(store->cachedThumbnail(item, 420));
}

TEST_F(ThumbnailsTest, DecodingLargePngsSmallPngsOtherFormatsAndDamagedFiles)
{
    QImage translucent(800, 400, QImage::Format_ARGB32);
    translucent.fill(qRgba(20, 200, 90, 128));
    QImage opaque(800, 400, QImage::Format_RGB32);
    opaque.fill(qRgb(200, 30, 30));
    QByteArray truncated;
    {
        QBuffer buffer(&truncated);
        buffer.open(QIODevice::WriteOnly);
        opaque.save(&buffer, "PNG");
        truncated.chop(truncated.size() / 2);
    }
    struct Case {
        const char *name;
        std::function<void(const QString &)> write;
        std::optional<QSize> size;
        QImage::Format format;
    };
    const Case cases[] = {
        // Large PNGs are read straight at the thumbnail's size.
        {"opaque.png", [&](const QString &path) { opaque.save(path); }, QSize(160, 80), QImage::Format_RGB32},
        {"translucent.png", [&](const QString &path) { translucent.save(path); }, QSize(160, 80),
         QImage::Format_ARGB32_Premultiplied},
        {"small.png", [&](const QString &path) { opaque.copy(0, 0, 120, 40).save(path); }, QSize(120, 40),
         QImage::Format_RGB32},
        {"photo.jpg", [&](const QString &path) { opaque.save(path, "JPEG"); }, QSize(160, 80),
         QImage::Format_RGB32},
        {"truncated.png",
         [&](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(truncated);
         },
         std::nullopt, QImage::Format_Invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = images() + QLatin1Char('/') + QString::fromLatin1(c.name);
        c.write(path);
        const std::optional<QImage> image = ClipboardThumbnails::decodeDownsampledImage(path, 160);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image)
            continue;
        EXPECT_EQ(image->size(), *c.size);
        EXPECT_EQ(image->format(), c.format);
    }
    const std::optional<QImage> green = ClipboardThumbnails::decodeDownsampledImage(images() + "/translucent.png", 160);
    ASSERT_TRUE(green);
    // A plain translucent colour keeps exactly its premultiplied value, at
    // 8 and at 16 bits a channel (16-bit pictures were once scaled with
    // half their alpha).
    const QRgb expected = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(0, 0);
    EXPECT_EQ(green->pixel(80, 40), expected);
    translucent.convertToFormat(QImage::Format_RGBA64).save(images() + "/deep.png");
    const std::optional<QImage> deep = ClipboardThumbnails::decodeDownsampledImage(images() + "/deep.png", 160);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->pixel(80, 40), expected);
}

// Small thumbnails stay far below the cost limit: the count limit holds the
// cache to 64 entries, dropping the least recently used.
TEST_F(ThumbnailsTest, TheCacheKeepsAtMostSixtyFourThumbnails)
{
    writeImage("tiny.png", 400, 400);
    const ClipboardItem item = imageRecord("tiny.png");
    for (int size = 1; size <= 64; ++size)
        ASSERT_TRUE(load(item, size));
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 64);
    ASSERT_TRUE(store->cachedThumbnail(item, 1)); // now the most recently used
    ASSERT_TRUE(load(item, 65));
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), ClipboardThumbnails::thumbnailCountLimit);
    EXPECT_TRUE(store->cachedThumbnail(item, 1));
    EXPECT_FALSE(store->cachedThumbnail(item, 2)) << "the least recently used entry went";
    EXPECT_TRUE(store->cachedThumbnail(item, 65));
}

// When the island collapses past the shared budget, the thumbnails a card
// shows stay (dropping them frees nothing and decodes them again), even the
// least recently used one; the others go, least recently used first.
TEST_F(ThumbnailsTest, TheBudgetKeepsTheThumbnailsCardsShow)
{
    writeImage("shown.png", 400, 400);
    writeImage("other.png", 400, 400);
    const ClipboardItem shownItem = imageRecord("shown.png");
    const ClipboardItem otherItem = imageRecord("other.png");
    std::optional<QImage> shown = load(shownItem, 160); // held, as a card holds it
    ASSERT_TRUE(shown);
    ASSERT_TRUE(load(otherItem, 160));
    ASSERT_TRUE(load(otherItem, 120));
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 3);

    MemoryBudget &budget = MemoryBudget::shared();
    const qint64 limit = budget.limit();
    budget.setLimit(0);
    budget.shrink();
    budget.setLimit(limit);
    EXPECT_TRUE(store->cachedThumbnail(shownItem, 160));
    EXPECT_FALSE(store->cachedThumbnail(otherItem, 160));
    EXPECT_FALSE(store->cachedThumbnail(otherItem, 120));
    // Once no card holds it, it may go too.
    shown.reset();
    budget.setLimit(0);
    budget.shrink();
    budget.setLimit(limit);
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 0);
}

TEST_F(ThumbnailsTest, MissingFilesAreNotCachedAndTriedAgain)
{
    const ClipboardItem item = imageRecord("gone.png");
    EXPECT_FALSE(load(item, 160));
    EXPECT_FALSE(store->cachedThumbnail(item, 160));
    writeImage("gone.png", 50, 20);
    EXPECT_EQ(load(item, 160)->size(), QSize(50, 20));
    EXPECT_EQ(store->thumbnails().decodeCount(), 2);

    // Text records have no thumbnail.
    ClipboardItem text;
    text.textContent = "x";
    EXPECT_FALSE(store->cachedThumbnail(text, 160));
}

TEST_F(ThumbnailsTest, ShutdownDropsLoadsInFlight)
{
    writeImage("a.png", 300, 300);
    bool answered = false;
    QObject context;
    store->loadThumbnail(imageRecord("a.png"), 160, &context, [&](const std::optional<QImage> &) { answered = true; });
    store->shutdown();
    EXPECT_EQ(store->thumbnails().pendingLoadCount(), 0);
    QTest::qWait(50);
    EXPECT_FALSE(answered);
}

TEST_F(ThumbnailsTest, FileIconsAreThirtyTwoPointsAndGenericForMissingPaths)
{
    const QString previous = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    const QPixmap missing = store->fileIcon(fixture.dir.filePath("nothing-here.txt"));
    EXPECT_EQ(missing.deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_EQ(missing.toImage(), ClipboardThumbnails::genericFileIcon().toImage());
    writeImage("real.png", 10, 10);
    EXPECT_EQ(store->fileIcon(images() + "/real.png").deviceIndependentSize().toSize(), QSize(32, 32));
    QIcon::setThemeName(previous);
}

TEST(ClipboardRelativeAge, JustNowUnderFortyFiveSecondsThenChinese)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-44), now), QString("刚刚"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-45), now), QString("45秒前"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-3 * 60 - 5), now), QString("3分钟前"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-2 * 3600), now), QString("2小时前"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addDays(-3), now), QString("3天前"));
}

} // namespace
