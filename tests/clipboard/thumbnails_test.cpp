/*
 * Tests the path from an image record to its thumbnail: the request to the store, the decode on a
 * pool thread, the answer through a callback, and the cache that keeps the result by record and
 * size. Answers to new decodes arrive through the event loop, so tests wait with qWaitFor before
 * they look at the cache. The tests also cover when entries leave the cache (count limit, memory
 * budget, record removed), which size a card asks for, file icons, and the wording of relative
 * ages.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardThumbnailSlot.h"
#include "clipboard/ClipboardThumbnails.h"
#include "foundation/MemoryBudget.h"
#include "store_support.h"
#include "support/TestSupport.h"

namespace {

// Carries a file name but no pixel sizes; a test that needs those sets them itself. The file need
// not exist yet.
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
        // QFile does not create missing folders, so writeImage needs this one to be there first.
        QDir().mkpath(images());
        store = fixture.make();
    }
    QString images() const { return fixture.storage() + QStringLiteral("/images"); }
    // The file is closed when the helper returns, so its bytes are written before a test asks for
    // a load. A failed ASSERT here leaves this helper only; the calling test goes on.
    void writeImage(const QString &name, int width, int height)
    {
        QFile file(images() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(width, height));
    }
    // Waits for the decode on the pool thread to come back.
    std::optional<QImage> load(const ClipboardItem &item, int size)
    {
        // The outer optional says whether the callback came, the inner one whether it brought an
        // image. A failed decode thus ends the wait as well, with an empty inner value.
        std::optional<std::optional<QImage>> result;
        QObject context;
        store->loadThumbnail(item, size, &context, [&](const std::optional<QImage> &image) { result = image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestSupport::eventBoundMs));
        return result.value_or(std::nullopt);
    }

    // Declared before `store`, so the store is destroyed while the fakes it was given still exist.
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
    // No event has run since the two calls, yet the count is already 1: it rises when a decode is
    // requested, and the second call joined the first.
    EXPECT_EQ(store->thumbnails().decodeCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, TestSupport::eventBoundMs));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), QSize(160, 80)); // landscape: width 160, aspect kept
    // Passes if both answers share one image, and also if they are separate images with equal
    // pixels.
    EXPECT_EQ(first->cacheKey() == second->cacheKey() || *first == *second, true);

    ASSERT_TRUE(load(item, 420));
    EXPECT_EQ(store->thumbnails().decodeCount(), 2);
    EXPECT_EQ(store->cachedThumbnail(item, 160)->size(), QSize(160, 80));
    EXPECT_EQ(store->cachedThumbnail(item, 420)->size(), QSize(420, 210));
    // A cached thumbnail answers at once, without a decode.
    bool answeredAtOnce = false;
    store->loadThumbnail(item, 420, &context, [&](const std::optional<QImage> &) { answeredAtOnce = true; });
    // No events run between the call and this check, so the callback must have run inside
    // loadThumbnail.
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
        // The PNG header at the start survives and still gives the full size; the pixel data stops
        // halfway. The decode must then give nothing, not a partial picture.
        truncated.chop(truncated.size() / 2);
    }
    struct Case {
        const char *name;
        std::function<void(const QString &)> write;
        // Unset where the decode must fail; the format is not looked at then.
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
             // ASSERT_TRUE returns from the function it stands in, here the lambda, which works
             // because the lambda returns void.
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
        // Must stop the test on a mismatch, since the checks below dereference both optionals. The
        // truncated file leaves the loop just after this.
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image)
            continue;
        // At a limit of 160, 800 × 400 shrinks by a factor of 5 to 160 × 80, while 120 × 40
        // already fits and keeps its size.
        EXPECT_EQ(image->size(), *c.size);
        EXPECT_EQ(image->format(), c.format);
    }
    const std::optional<QImage> green = ClipboardThumbnails::decodeDownsampledImage(images() + "/translucent.png", 160);
    ASSERT_TRUE(green);
    // A plain translucent colour keeps exactly its premultiplied value, at
    // 8 and at 16 bits a channel (16-bit pictures were once scaled with
    // half their alpha).
    const QRgb expected = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(0, 0);
    // Alpha 128 turns (20, 200, 90) into about (10, 100, 45). The picture has one colour
    // throughout, so scaling must not change it; the pixel read is near the middle of the 160 × 80
    // result.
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
    // The size is part of the cache key, so one file loaded at 64 sizes fills 64 entries.
    for (int size = 1; size <= 64; ++size)
        ASSERT_TRUE(load(item, size));
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 64);
    ASSERT_TRUE(store->cachedThumbnail(item, 1)); // now the most recently used
    // One entry more than the limit. Size 1 was read just now, so size 2 is the one unused for
    // longest.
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
    // The image returned here and on the next line is a temporary, so after the statement nothing
    // in the test holds it and the budget may drop it.
    ASSERT_TRUE(load(otherItem, 160));
    ASSERT_TRUE(load(otherItem, 120));
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 3);

    MemoryBudget &budget = MemoryBudget::shared();
    const qint64 limit = budget.limit();
    // With a limit of 0 any cached byte is over budget, so shrink() drops whatever it may.
    budget.setLimit(0);
    budget.shrink();
    // The budget is shared by the whole process, so the old limit is put back before any check can
    // fail.
    budget.setLimit(limit);
    EXPECT_TRUE(store->cachedThumbnail(shownItem, 160));
    EXPECT_FALSE(store->cachedThumbnail(otherItem, 160));
    EXPECT_FALSE(store->cachedThumbnail(otherItem, 120));
    // Once no card holds it, it may go too.
    shown.reset();
    // The lookups above returned temporaries, so since the reset no image is held outside the
    // cache.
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
    // The failed try counts as a decode too. Had the failure been remembered, the second load
    // would not have decoded and the count would be 1.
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
    // Called before any event runs, so the answer cannot have been delivered yet.
    store->shutdown();
    EXPECT_EQ(store->thumbnails().pendingLoadCount(), 0);
    // Runs the event loop for a while, so that a late answer from the pool thread would have its
    // chance to set the flag.
    QTest::qWait(50);
    EXPECT_FALSE(answered);
}

TEST_F(ThumbnailsTest, FileIconsAreThirtyTwoPointsAndGenericForMissingPaths)
{
    const QString previous = QIcon::themeName();
    // With no theme to find icons in, the missing path's icon can be compared with the generic one
    // whatever is installed. The theme name is global to the process and is put back at the end.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    const QPixmap missing = store->fileIcon(fixture.dir.filePath("nothing-here.txt"));
    // The size in points, already divided by the pixel ratio, so the check holds on scaled screens
    // too.
    EXPECT_EQ(missing.deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_EQ(missing.toImage(), ClipboardThumbnails::genericFileIcon().toImage());
    writeImage("real.png", 10, 10);
    EXPECT_EQ(store->fileIcon(images() + "/real.png").deviceIndependentSize().toSize(), QSize(32, 32));
    QIcon::setThemeName(previous);
}

// A record that leaves the history (pushed out by a new copy, deleted,
// cleared) takes its thumbnails at every size with it, and its loads in
// flight: the cache held them until evicted for room.
TEST(ClipboardThumbnailCache, ThumbnailsOfRecordsThatLeaveTheHistoryGoWithThem)
{
    ClipboardStoreFixture f;
    ClipboardPreferences preferences;
    // The smallest history allowed, so that few copies are needed to fill it.
    preferences.maxHistoryCount = ClipboardPreferences::minimumHistoryCount;
    f.storePreferences(preferences);
    auto store = f.make();
    store->start();
    const auto copyPicture = [&](int seed) {
        f.scheduler.advance(1);
        // The width, 40 + seed, makes each picture different. The red alone might not: qRgb keeps
        // 8 bits, so seed 20 gives 400, stored as 144.
        f.clipboard.copy({{QStringLiteral("image/png"), pngBytes(40 + seed, 20, qRgb(seed * 20, 30, 30))}});
        f.scheduler.runPending();
        QCoreApplication::sendPostedEvents();
        store->waitForBackgroundWork();
        // Events are sent a second time for whatever the background work posted back while it was
        // waited for.
        QCoreApplication::sendPostedEvents();
    };
    const auto load = [&](const ClipboardItem &item, int size) {
        bool answered = false;
        QObject context;
        store->loadThumbnail(item, size, &context, [&](const std::optional<QImage> &) { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, TestSupport::eventBoundMs);
    };
    for (int i = 0; i < preferences.maxHistoryCount; ++i)
        copyPicture(i);
    // A copy of the list, newest record first. It keeps the records that leave the store below, so
    // the references taken into it stay valid.
    const QList<ClipboardItem> items = store->items();
    ASSERT_EQ(items.size(), preferences.maxHistoryCount);
    for (const ClipboardItem &item : items) {
        ASSERT_TRUE(load(item, 120));
        ASSERT_TRUE(load(item, 240));
    }
    ClipboardThumbnails &thumbnails = store->thumbnails();
    EXPECT_EQ(thumbnails.cachedThumbnailCount(), 2 * items.size());

    copyPicture(20); // the oldest record is pushed out
    const ClipboardItem &oldest = items.constLast();
    EXPECT_FALSE(store->cachedThumbnail(oldest, 120));
    EXPECT_FALSE(store->cachedThumbnail(oldest, 240));
    // The new picture has had no thumbnail loaded, so the count falls by the two sizes of the
    // oldest record and nothing is added.
    EXPECT_EQ(thumbnails.cachedThumbnailCount(), 2 * (items.size() - 1));

    const ClipboardItem &deleted = items.constFirst();
    QObject context;
    // Size 60 is not cached, so this starts a real load, and no event runs before the delete that
    // could finish it.
    store->loadThumbnail(deleted, 60, &context, [](const std::optional<QImage> &) {});
    ASSERT_EQ(thumbnails.pendingLoadCount(), 1);
    store->deleteItem(deleted.id);
    EXPECT_EQ(thumbnails.pendingLoadCount(), 0) << "its load in flight is dropped";
    EXPECT_FALSE(store->cachedThumbnail(deleted, 120));
    EXPECT_EQ(thumbnails.cachedThumbnailCount(), 2 * (items.size() - 2));

    // None of the records was pinned, so this empties the history and with it the cache.
    store->clearUnpinned();
    EXPECT_EQ(thumbnails.cachedThumbnailCount(), 0);
}

// A card asks for its thumbnail at the size it draws it, times the screen's
// pixel ratio: a popup card (340 wide) draws a 2:1 photo 216 × 108, an
// island card at most 64 high, a settings row covers its 44 × 34 lead.
TEST(ClipboardThumbnailCache, ThumbnailsAreDecodedAtTheSizeShownTimesThePixelRatio)
{
    using Fit = ClipboardThumbnailSlot::Fit;
    ClipboardItem photo;
    photo.kind = ClipboardItemKind::image;
    photo.imagePixelWidth = 4000;
    photo.imagePixelHeight = 2000;
    ClipboardItem small = photo;
    small.imagePixelWidth = 100;
    small.imagePixelHeight = 50;
    ClipboardItem unknown = photo;
    // Without pixel sizes the shape is unknown, so the box itself decides: its longer side 314 at
    // ratio 2 gives 628.
    unknown.imagePixelWidth.reset();
    unknown.imagePixelHeight.reset();
    const struct {
        const char *name;
        const ClipboardItem &item;
        QSizeF box;
        Fit fit;
        qreal ratio;
        // The longer side in device pixels. Within 314 × 108 the 2:1 photo is 216 × 108, so 216,
        // or 432 at ratio 2. The 100 × 50 picture stays as it is and gives 150 at 1.5. Enlarged
        // into 276 × 62 it becomes 124 × 62. Covering 44 × 34 takes 68 × 34, so 136 at ratio 2.
        int pixels;
    } cases[] = {
        {"popup card", photo, {314, 108}, Fit::within, 1, 216},
        {"popup card at 2", photo, {314, 108}, Fit::within, 2, 432},
        {"popup card at 1.5, small picture never enlarged", small, {314, 108}, Fit::within, 1.5, 150},
        {"island card, enlarged", small, {276, 62}, Fit::withinEnlarged, 1, 124},
        {"island card at 2", photo, {276, 62}, Fit::withinEnlarged, 2, 248},
        {"settings row covered", photo, {44, 34}, Fit::covering, 2, 136},
        {"size not known", unknown, {314, 108}, Fit::within, 2, 628},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipboardThumbnailSlot::pixelSizeFor(c.item, c.box, c.fit, c.ratio), c.pixels) << c.name;
}

// The popup's card loads the photo's thumbnail at the size it draws it (not
// the 420 pixels of every card before), and lays out as it did.
TEST_F(ThumbnailsTest, APopupCardLoadsItsThumbnailAtTheSizeItDrawsIt)
{
    writeImage("photo.png", 1000, 500);
    ClipboardItem item = imageRecord("photo.png");
    item.imagePixelWidth = 1000;
    item.imagePixelHeight = 500;
    ClipboardPopupItemCard card(*store);
    card.resize(340, 200);
    card.setItem(item, std::nullopt, false, false);
    const qreal ratio = card.devicePixelRatioF();
    // The photo is 2:1 and drawn 108 high, so 216 wide. Rounding up keeps the request whole at
    // fractional ratios: 1.1 gives 237.6, so 238.
    const int expected = int(std::ceil(216 * ratio));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->cachedThumbnail(item, expected).has_value(); },
                                TestSupport::eventBoundMs));
    // A single entry shows that the card asked for no other size along the way.
    EXPECT_EQ(store->thumbnails().cachedThumbnailCount(), 1);
    EXPECT_EQ(store->cachedThumbnail(item, expected)->size(), QSize(expected, expected / 2));
    // The sum is 153, of which 108 is the height of the drawn photo.
    EXPECT_EQ(card.heightForWidth(340), int(std::ceil(2 * 9 + 108 + 6 + 6 + 15)));
}

TEST(ClipboardRelativeAge, JustNowUnderFortyFiveSecondsThenChinese)
{
    // A fixed time is passed in as now, so the results do not depend on the real clock.
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-44), now), QString("刚刚"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-45), now), QString("45秒前"));
    // 185 seconds read as 3 minutes; the 5 left over do not show.
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-3 * 60 - 5), now), QString("3分钟前"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addSecs(-2 * 3600), now), QString("2小时前"));
    EXPECT_EQ(ClipboardRelativeAge::text(now.addDays(-3), now), QString("3天前"));
}

} // namespace
