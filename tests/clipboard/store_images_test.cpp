/*
 * Follows copied pictures from the test clipboard through the store's background job to a record
 * and a PNG in the images folder. The fixture copies a picture and hands over the posted events;
 * settle then waits for the job, and only after that are records and files looked at. A hook run
 * at the start of a job lets tests hold it while something else happens, such as a later copy or
 * the store being switched off. Other tests give data straight to the pipeline to check sizes, or
 * listen to the shared diagnostics for copies that cannot be stored.
 */
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "clipboard/ClipboardImagePipeline.h"
#include "core/image/DownsampledPngReader.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "store_support.h"
#include "support/LargePng.h"
#include "support/PhonePictures.h"
#include "support/TestSupport.h"

namespace {

// The store is made by a member initialiser, after the base fixture is complete, and started in
// the constructor body, so a test can copy right away.
struct Images : ClipboardStoreFixture {
    std::unique_ptr<ClipboardStore> store = make();
    Images() { store->start(); }
    // Returns once the copy has been read, not once it is stored: call settle before looking at
    // records or files. The type may differ from what the bytes are, which one test makes use of.
    void copyImage(const QByteArray &bytes, const QString &type = QStringLiteral("image/png"))
    {
        scheduler.advance(1);
        clipboard.copy({{type, bytes}});
        scheduler.runPending();
        QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    }
    void settle() { store->waitForBackgroundWork(); }
    // Copies a picture whose job then waits, once started, until the
    // returned promise is kept.
    std::promise<void> copyImageHeld(const QByteArray &bytes)
    {
        std::promise<void> release;
        // The hook keeps its own shared future and its own share of the flag, because it goes on
        // running in the job after this function has returned.
        std::shared_future<void> released = release.get_future().share();
        auto started = std::make_shared<std::atomic<bool>>(false);
        store->setImageJobHookForTesting([released, started] {
            *started = true;
            released.wait();
        });
        copyImage(bytes);
        // Waits until the job is really running, so that what the caller does next happens in the
        // middle of it. The caller must keep the promise before settle, which would otherwise wait
        // for a job that cannot end.
        while (!*started)
            std::this_thread::yield();
        return release;
    }
};

QByteArray jpegWithOrientation(int width, int height, quint16 orientation)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // APP1 "Exif" with one IFD entry: Orientation (0x0112), SHORT, 1 value.
    QByteArray exif = QByteArray::fromHex("FFE10022457869660000" "49492A0008000000" "0100" "120103000100000000000000" "00000000");
    exif[28] = char(orientation & 0xFF);
    // Offset 2 is just behind the two bytes that start every JPEG, where the segment is expected.
    jpeg.insert(2, exif);
    return jpeg;
}

// The checksum that PNG chunks carry, worked out bit by bit without a table. The term 0 - (crc &
// 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is mixed in only
// when a 1 is shifted out.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFF;
    for (char byte : data) {
        // The cast keeps bytes above 127 from being extended with sign bits, which would spoil the
        // upper part of the sum.
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A small PNG whose header claims a huge picture.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = pngBytes(2, 2);
    const auto put = [&png](int at, quint32 value) {
        // PNG numbers have their highest byte first: 40000 is written as 00 00 9C 40.
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(value >> (24 - 8 * i));
    };
    // Width and height sit at bytes 16 and 20, behind the 8-byte signature, the chunk length and
    // the chunk type. The checksum at 29 covers the type and 13 data bytes, 17 from byte 12, so it
    // has to come last; with a wrong one the picture could be refused for the checksum instead of
    // its size.
    put(16, width);
    put(20, height);
    put(29, crc32(png.mid(12, 17)));
    return png;
}

TEST(ClipboardImages, OnlyTheNewestOfAQuickBurstIsStored)
{
    Images f;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started = 0;
    // Holds the first job only and counts the rest, so the count tells how many jobs ran in all.
    f.store->setImageJobHookForTesting([released, &started] {
        if (started++ == 0)
            released.wait();
    });
    f.copyImage(pngBytes(10, 10, qRgb(1, 0, 0)));
    while (started == 0)
        std::this_thread::yield();
    // Both arrive while the first job is held. The third takes the place of the second, which is
    // still waiting for its turn.
    f.copyImage(pngBytes(10, 10, qRgb(2, 0, 0)));
    f.copyImage(pngBytes(10, 10, qRgb(3, 0, 0)));
    release.set_value();
    f.settle();
    EXPECT_EQ(started, 2); // the second never ran
    ASSERT_EQ(f.store->items().size(), 1);
    const ClipboardItem item = f.store->items().first();
    EXPECT_EQ(f.entries("images"), QStringList{*item.imageFileName});
    QImage stored(f.storage() + "/images/" + *item.imageFileName);
    // The red value numbers the copies, so 3 shows that the stored file is the last picture.
    EXPECT_EQ(stored.pixel(0, 0), qRgb(3, 0, 0));
}

// A picture still being prepared when a text is copied is stored, but the
// clipboard holds the text: the text stays the current record.
TEST(ClipboardImages, APictureStoredAfterALaterCopyLeavesThatCopyCurrent)
{
    Images f;
    std::promise<void> release = f.copyImageHeld(pngBytes(10, 10));
    // The steps of copyImage done by hand for a text, while the picture's job is still held.
    f.scheduler.advance(1);
    f.clipboard.copy({{"text/plain", "copied while the picture was prepared"}});
    f.scheduler.runPending();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(f.store->items().size(), 1);
    const QUuid text = f.store->items().first().id;
    ASSERT_EQ(f.store->activeClipboardItemID(), text);
    release.set_value();
    f.settle();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(f.store->items().size(), 2) << "the picture is stored";
    // The picture was finished last but stands below the text, so finishing a job does not move
    // its record to the top.
    EXPECT_EQ(f.store->items().at(1).kind, ClipboardItemKind::image);
    EXPECT_EQ(f.store->items().first().id, text);
    EXPECT_EQ(f.store->activeClipboardItemID(), text);

    // The same picture copied again while it is still on the clipboard
    // becomes the current record.
    f.store->setImageJobHookForTesting({});
    f.copyImage(pngBytes(10, 10));
    f.settle();
    QCoreApplication::sendPostedEvents();
    // Still two records: the second copy of the picture brings its existing record to the front
    // instead of adding another.
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().kind, ClipboardItemKind::image);
    EXPECT_EQ(f.store->activeClipboardItemID(), f.store->items().first().id);
}

TEST(ClipboardImages, ThePictureCopiedTwiceIsOneRecord)
{
    Images f;
    const QByteArray png = pngBytes(30, 20);
    f.copyImage(png);
    f.settle();
    f.store->recordText("between", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
    const ClipboardItem first = f.store->items().last();
    // The same bytes under another type, then again under their own, with no wait in between.
    // Neither may make a second record or file, whatever type is declared.
    f.copyImage(png, QStringLiteral("image/tiff"));
    f.copyImage(png);
    f.settle();
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().id, first.id);
    EXPECT_EQ(f.store->activeClipboardItemID(), first.id);
    EXPECT_EQ(f.entries("images").size(), 1);
    // Readable and writable by the owner only, since copied pictures may be private.
    EXPECT_EQ(fileMode(f.storage() + "/images/" + *first.imageFileName), 0600);
    EXPECT_EQ(first.imageByteCount, QFileInfo(f.storage() + "/images/" + *first.imageFileName).size());
}

TEST(ClipboardImages, NormalisedSizes)
{
    struct Case {
        const char *label;
        QByteArray data;
        std::optional<QSize> size;
    };
    // A side of 100 is below 2560 and is not enlarged. For 6000 × 4000 the longer side becomes
    // 2560 and the other 4000 × 2560 / 6000 = 1706.67, rounded to 1707. Orientation 6 is a quarter
    // turn, so 40 × 20 becomes 20 × 40. A claim of 40000 × 40000 is 1.6 billion pixels, some 6.4
    // GB at four bytes each. A missing size means that the data must be refused.
    const Case cases[] = {
        {"small icon kept", pngBytes(100, 100), QSize(100, 100)},
        {"photo scaled to 2560", pngBytes(6000, 4000), QSize(2560, 1707)},
        {"portrait tag turns it upright", jpegWithOrientation(40, 20, 6), QSize(20, 40)},
        {"not a picture", "GIF89a?", std::nullopt},
        {"huge decoded size refused", pngClaiming(40000, 40000), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<ClipboardNormalizedImage> image = ClipboardImagePipeline::normalizeToPng(c.data, 2560);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image)
            continue;
        // The size reported and the size of the encoded PNG are checked apart, since records take
        // their numbers from the former and viewers read the latter.
        EXPECT_EQ(QSize(image->width, image->height), *c.size);
        EXPECT_EQ(QImage::fromData(image->png, "PNG").size(), *c.size);
    }
}

TEST(ClipboardImages, SwitchingOffMidJobLeavesNothing)
{
    Images f;
    std::promise<void> release = f.copyImageHeld(pngBytes(10, 10));
    ClipboardPreferences off = f.store->preferences();
    off.isEnabled = false;
    // Switched off while the job is running, so its result arrives at a store that must no longer
    // take it: neither a record nor a file may be left.
    f.store->setPreferences(off);
    release.set_value();
    f.settle();
    EXPECT_TRUE(f.store->items().isEmpty());
    EXPECT_TRUE(f.entries("images").isEmpty());
}

// A copied picture of 64 megapixels (8000 × 8000, past Qt's default
// allocation limit at full size, and a 16-bit one past the program's own
// at 8 bytes a pixel) is stored at 2560 a side, whatever its depth and
// interlacing.
TEST(ClipboardImages, APictureOfSixtyFourMegapixelsIsStoredAtAnyDepthAndInterlacing)
{
    const int limit = QImageReader::allocationLimit();
    // The limit belongs to the whole process. The guard puts it back even when a failed ASSERT
    // leaves the test early, so later tests are not affected.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    QImageReader::setAllocationLimit(128); // Qt's own default, as a new process starts with
    QTemporaryDir dir;
    Images f;
    using LargePng::Samples;
    // The colour of the right half differs from case to case, so the pixel check cannot pass on a
    // picture left over from an earlier one. At four bytes a pixel, 8000 × 8000 takes 256 million
    // bytes, about 244 MiB against the limit of 128.
    const struct {
        const char *name;
        Samples samples;
        bool interlaced;
        QRgb right;
    } cases[] = {
        {"8-bit RGB", Samples::rgb8, false, qRgb(20, 20, 200)},
        {"8-bit RGB, interlaced", Samples::rgb8, true, qRgb(20, 200, 20)},
        {"16-bit RGBA", Samples::rgba16, false, qRgb(200, 20, 20)},
        {"16-bit RGBA, interlaced", Samples::rgba16, true, qRgb(200, 200, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("scan.png"));
        ASSERT_TRUE(LargePng::writeHalves(path, 8000, 8000, c.interlaced, qRgb(250, 250, 250), c.right, c.samples));
        const qsizetype before = f.store->items().size();
        f.copyImage(TestSupport::readFile(path));
        f.settle();
        ASSERT_EQ(f.store->items().size(), before + 1) << "stored";
        const ClipboardItem item = f.store->items().first();
        ASSERT_EQ(item.kind, ClipboardItemKind::image);
        EXPECT_EQ(item.imagePixelWidth, 2560);
        EXPECT_EQ(item.imagePixelHeight, 2560);
        const QImage stored(f.storage() + "/images/" + *item.imageFileName);
        EXPECT_EQ(stored.size(), QSize(2560, 2560));
        // Both points lie far from the seam at x = 1280, where scaling may blend the two colours.
        EXPECT_EQ(stored.pixel(10, 1280), qRgb(250, 250, 250));
        EXPECT_EQ(stored.pixel(2550, 1280), c.right);
    }
    EXPECT_EQ(f.store->items().size(), qsizetype(std::size(cases)));
}

// The photos and scans of a current phone or scanner, copied, are stored at
// 2560 on their longer side.
TEST(ClipboardImages, PhotosAndScansOfAPhoneOrScannerAreStored)
{
    const PhonePictures::KeptAllocationLimit kept;
    QImageReader::setAllocationLimit(128); // Qt's own default, as a new process starts with
    QTemporaryDir dir;
    Images f;
    for (const PhonePictures::Picture &picture : PhonePictures::pictures) {
        SCOPED_TRACE(picture.name);
        const QString path = PhonePictures::writtenIn(dir.path(), picture);
        ASSERT_FALSE(path.isEmpty());
        const qsizetype before = f.store->items().size();
        f.copyImage(TestSupport::readFile(path), PhonePictures::mimeType(picture));
        f.settle();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(f.store->items().size(), before + 1) << "stored";
        const ClipboardItem item = f.store->items().first();
        ASSERT_EQ(item.kind, ClipboardItemKind::image);
        const QSize size = DownsampledPngReader::downsampledSize(picture.size, 2560);
        // A missing width or height counts as 0, so it fails the comparison instead of being read
        // from an empty optional.
        EXPECT_EQ(QSize(int(item.imagePixelWidth.value_or(0)), int(item.imagePixelHeight.value_or(0))), size);
        const QImage stored(f.storage() + "/images/" + *item.imageFileName);
        EXPECT_EQ(stored.size(), size);
        EXPECT_TRUE(PhonePictures::showsHalves(stored, picture));
    }
}

// A copy that cannot be stored (data that does not decode, a picture of
// billions of pixels) is named once each in the diagnostics; nothing is
// stored.
TEST(ClipboardImages, ACopyThatCannotBeStoredIsNamedOnceInTheDiagnostics)
{
    Images f;
    QStringList named;
    // With the store as context object, the lambda runs in the store's thread and the connection
    // ends with the store. The diagnostics are shared by the whole process, hence the check of the
    // module name.
    QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, f.store.get(), [&named] {
        const std::optional<AppDiagnosticError> error = AppDiagnosticStore::shared().lastError();
        if (error && error->module == QStringLiteral("剪贴板"))
            named << error->summary + QLatin1Char('|') + error->detail.value_or(QString());
    });
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    // 60000 × 60000 is 3.6 billion pixels, refused for its size and not for damage.
    ASSERT_TRUE(LargePng::writeBomb(bomb, 60000));
    QByteArray damaged = pngBytes(40, 30);
    damaged.truncate(damaged.size() / 2);
    f.copyImage(damaged);
    f.settle();
    // Half a minute passes and due work is run after both copies, so a repeated attempt or report
    // in that time would push the count past two.
    f.scheduler.advance(30);
    f.scheduler.runPending();
    f.settle();
    f.copyImage(TestSupport::readFile(bomb));
    f.settle();
    f.scheduler.advance(30);
    f.scheduler.runPending();
    f.settle();
    ASSERT_EQ(named.size(), 2) << named.join(QStringLiteral(" / ")).toStdString();
    // The byte count in the message is that of the shortened data, as damaged was cut before it
    // was copied.
    EXPECT_EQ(named[0], QStringLiteral("无法保存复制的图片|无法识别的图片数据（%1 字节）").arg(damaged.size()));
    EXPECT_EQ(named[1], QStringLiteral("无法保存复制的图片|图片过大（60000 × 60000 像素）"));
    EXPECT_TRUE(f.store->items().isEmpty());
    EXPECT_TRUE(f.entries("images").isEmpty());
}

} // namespace
