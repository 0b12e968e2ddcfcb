#include <gtest/gtest.h>

#include "platform/testing/FakeDesktopBackgroundLocator.h"
#include "preview_support.h"
#include "support/TestSupport.h"

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using Cache = DesktopWallpaperPreviewCache;

// Records how a load ended. The count is needed beside the value, because an empty value alone
// could mean either "not finished yet" or "finished without a picture".
struct Waiter {
    int calls = 0;
    std::optional<QImage> value;
    void attach(const std::shared_ptr<WallpaperLoad> &load)
    {
        // The callback keeps a pointer to this Waiter, so the Waiter must stay in place until the
        // load has finished.
        load->onFinished(nullptr, [this](std::optional<QImage> image) {
            ++calls;
            value = std::move(image);
        });
    }
};

TEST(WallpaperCacheTest, RequestsForOnePictureJoinOneDecode)
{
    VirtualScheduler clock;
    ManualDecoder decoder;
    const DesktopPictureKey a = pictureKey(QStringLiteral("/pictures/a.jpg"));
    auto first = Cache::loadTask(a);
    auto second = Cache::loadTask(a);
    // Both requests get the same load object, so one decode answers both waiters.
    EXPECT_EQ(first, second);
    ASSERT_EQ(decoder.decodes(), 1);
    EXPECT_EQ(decoder.requests[0].maxPixelSize, 1080);

    Waiter w1, w2;
    w1.attach(first);
    w2.attach(second);
    const QImage red = ManualDecoder::picture(Qt::red);
    decoder.complete(0, red);
    clock.runPending();
    EXPECT_EQ(w1.calls, 1);
    EXPECT_EQ(w2.calls, 1);
    ASSERT_TRUE(w1.value);
    // QImage copies share their pixels and their cacheKey, so equal keys show that the decoded
    // picture itself was handed on and not a second decode or a changed copy.
    EXPECT_EQ(w1.value->cacheKey(), red.cacheKey());
    ASSERT_TRUE(Cache::entry());
    EXPECT_EQ(Cache::entry()->key, a);
    EXPECT_FALSE(Cache::inFlightURL());

    // Afterwards the cache answers at once, without decoding.
    Waiter w3;
    w3.attach(Cache::loadTask(a));
    clock.runPending();
    EXPECT_EQ(decoder.decodes(), 1);
    ASSERT_TRUE(w3.value);
    EXPECT_EQ(w3.value->cacheKey(), red.cacheKey());
}

TEST(WallpaperCacheTest, ANewerPictureSupersedesTheRunningLoad)
{
    VirtualScheduler clock;
    ManualDecoder decoder;
    const DesktopPictureKey a = pictureKey(QStringLiteral("/pictures/a.jpg"));
    const DesktopPictureKey b = pictureKey(QStringLiteral("/pictures/b.jpg"));
    Waiter waitsForA, waitsForB;
    waitsForA.attach(Cache::loadTask(a));
    // Asking for B ends A's load at once: its waiter is called a single time, without a picture,
    // before either decode has finished.
    waitsForB.attach(Cache::loadTask(b));
    clock.runPending();
    EXPECT_EQ(waitsForA.calls, 1);
    EXPECT_FALSE(waitsForA.value); // superseded: none
    EXPECT_EQ(Cache::inFlightURL(), b);

    // A's decode still finishes, but its result is not stored.
    decoder.complete(0, ManualDecoder::picture(Qt::red));
    // A late result must neither fill the entry nor clear the mark of the load that took its
    // place. Otherwise B's request would be forgotten while it still runs.
    EXPECT_FALSE(Cache::entry());
    EXPECT_EQ(Cache::inFlightURL(), b);
    decoder.complete(1, ManualDecoder::picture(Qt::blue));
    clock.runPending();
    ASSERT_TRUE(waitsForB.value);
    EXPECT_EQ(Cache::entry()->key, b);
    EXPECT_FALSE(Cache::inFlightURL());
}

TEST(WallpaperCacheTest, CachedPictureAnswersWhileAnotherLoadsAndFailuresKeepTheEntry)
{
    VirtualScheduler clock;
    ManualDecoder decoder;
    const DesktopPictureKey a = pictureKey(QStringLiteral("/pictures/a.jpg"));
    const DesktopPictureKey b = pictureKey(QStringLiteral("/pictures/b.jpg"));
    Cache::loadTask(a);
    // The entry is stored as the decode completes, before the clock runs, so the request for A
    // further down is already answered from the cache.
    decoder.complete(0, ManualDecoder::picture(Qt::red));

    Waiter waitsForB, waitsForA;
    waitsForB.attach(Cache::loadTask(b));
    waitsForA.attach(Cache::loadTask(a)); // cached: does not cancel B
    clock.runPending();
    ASSERT_TRUE(waitsForA.value);
    EXPECT_EQ(Cache::inFlightURL(), b);

    decoder.complete(1, std::nullopt); // B cannot be decoded
    clock.runPending();
    EXPECT_EQ(waitsForB.calls, 1);
    EXPECT_FALSE(waitsForB.value);
    ASSERT_TRUE(Cache::entry());
    EXPECT_EQ(Cache::entry()->key, a);
    EXPECT_FALSE(Cache::inFlightURL());

    // The next request retries.
    Cache::loadTask(b);
    // The third decode: A, the failed B, and B again. A failure is not remembered, so a picture
    // that becomes readable later can still be loaded.
    EXPECT_EQ(decoder.decodes(), 3);

    // A picture replaced under the same name is another key.
    DesktopPictureKey touched = a;
    // The key carries the file's modification time, so a difference of one millisecond is enough
    // to miss the cache.
    touched.modifiedMsecs += 1;
    EXPECT_FALSE(Cache::cachedImage(touched));
}

TEST(WallpaperCacheTest, LocatesOnThePoolThenLoadsOnlyRegularFiles)
{
    VirtualScheduler clock;
    ManualDecoder decoder;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wall.png"));
    TestSupport::writeFile(path, "not really a picture");
    FakeDesktopBackgroundLocator locator;
    locator.setPath(path);
    const LocatorInstall install(&locator);

    EXPECT_FALSE(Cache::currentDesktopURL());
    Waiter w;
    auto load = Cache::loadCurrentTask();
    EXPECT_EQ(Cache::loadCurrentTask(), load); // joins the location in flight
    w.attach(load);
    // The file is located on a real worker thread, so the virtual clock alone cannot bring the
    // result; settleUntil() waits for the thread as well.
    ASSERT_TRUE(settleUntil(clock, [&] { return decoder.decodes() == 1; }));
    EXPECT_EQ(locator.calls(), 1);
    ASSERT_TRUE(Cache::currentDesktopURL());
    EXPECT_EQ(Cache::currentDesktopURL()->path, path);
    // The length in bytes of the text written above. The text need not be a picture, as the
    // ManualDecoder answers in place of a real decode.
    EXPECT_EQ(Cache::currentDesktopURL()->size, 20);
    decoder.complete(0, ManualDecoder::picture(Qt::green));
    ASSERT_TRUE(settleUntil(clock, [&] { return w.calls == 1; }));
    EXPECT_TRUE(w.value);

    // A FIFO named as the picture is never opened (it would block the worker).
    const QString fifo = dir.filePath(QStringLiteral("wall.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    locator.setPath(fifo);
    Waiter none;
    none.attach(Cache::loadCurrentTask());
    ASSERT_TRUE(settleUntil(clock, [&] { return none.calls == 1; }));
    EXPECT_FALSE(none.value);
    EXPECT_FALSE(Cache::currentDesktopURL());
    // Still the one decode from before: the FIFO was turned away before the decoder was asked.
    EXPECT_EQ(decoder.decodes(), 1);
    EXPECT_FALSE(Cache::keyForPath(fifo));
    EXPECT_FALSE(Cache::loadDownsampledImage(fifo, 1080));
    EXPECT_FALSE(Cache::keyForPath(dir.path()));
}

TEST(WallpaperCacheTest, DecodesScaledAndUpright)
{
    QTemporaryDir dir;
    // 4000 × 3000 → 1080 × 810.
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    ASSERT_TRUE(large.save(big, "JPEG", 70));
    const std::optional<QImage> scaled = Cache::loadDownsampledImage(big, 1080);
    ASSERT_TRUE(scaled);
    // The longer side sets the scale: 1080 / 4000 = 0.27, and 3000 × 0.27 = 810.
    EXPECT_EQ(scaled->size(), QSize(1080, 810));

    // A JPEG stored sideways with an orientation tag comes out upright:
    // stored 300 × 200 with orientation 6 (rotate 90° clockwise) → 200 × 300.
    QImage sideways(300, 200, QImage::Format_RGB32);
    sideways.fill(Qt::white);
    {
        QPainter p(&sideways);
        p.fillRect(QRect(0, 0, 150, 200), Qt::red); // left half red
    }
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    QImageWriter writer(rotated, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(sideways)) << writer.errorString().toStdString();
    const std::optional<QImage> upright = Cache::loadDownsampledImage(rotated, 1080);
    ASSERT_TRUE(upright);
    // Both sides are below 1080, so no scaling takes part and the swapped sides can come from the
    // orientation tag alone.
    EXPECT_EQ(upright->size(), QSize(200, 300));

    // A 1-bit picture (two colours in a palette, in stripes 9 pixels wide)
    // comes out in its colours, evenly mixed where the stripes are too fine
    // to keep, never as dithered noise: 1800 × 1200 → 1080 × 720.
    QImage stripes(1800, 1200, QImage::Format_Mono);
    // Both colours have green 30 and a red and blue that add up to 230, so any even mix of them
    // keeps both numbers. That lets the loop below check mixed pixels without knowing the mix. At
    // a scale of 0.6 a stripe is 5.4 pixels wide, so some pixels must fall across an edge.
    stripes.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
    for (int y = 0; y < stripes.height(); ++y) {
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, uint((x / 9) % 2));
    }
    const QString oneBit = dir.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(oneBit));
    const std::optional<QImage> smaller = Cache::loadDownsampledImage(oneBit, 1080);
    ASSERT_TRUE(smaller);
    ASSERT_EQ(smaller->size(), QSize(1080, 720));
    for (int x = 0; x < 1080; x += 7) {
        // Along a row, as the stripes run: red, blue and between the two.
        const QColor column = smaller->pixelColor(x, 360);
        EXPECT_EQ(column.green(), 30) << x;
        EXPECT_NEAR(column.red() + column.blue(), 230, 2) << x;
        // Dithering would scatter the two colours differently from row to row, so comparing two
        // rows of one column finds it even where the sums agree.
        EXPECT_EQ(smaller->pixelColor(x, 100), column) << x << ": the same down each column";
    }

    // Damaged files and missing files give none.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // Begins with the PNG signature, so the format is recognised and the failure comes from the
    // contents that follow.
    TestSupport::writeFile(broken, QByteArray("\x89PNG\r\n\x1a\n broken", 16));
    EXPECT_FALSE(Cache::loadDownsampledImage(broken, 1080));
    EXPECT_FALSE(Cache::loadDownsampledImage(dir.filePath(QStringLiteral("missing.png")), 1080));
}

} // namespace
