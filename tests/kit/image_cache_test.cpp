/*
 * Exercises an image cache that turns files into icons, thumbnails and previews, along with the
 * LRU container and the limits it works with. Most tests write a file into a temporary directory,
 * ask the cache for a picture at a logical size, and check pixel size, device pixel ratio and a
 * few sample colours. Results come at two device pixels per logical one, so a 56-point box allows
 * 112 pixels. Icons and thumbnails are stored under keys that include the file's time and size,
 * while previews are not stored. Others check that failed, cancelled or blocking input leaves
 * nothing behind.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "core/image/ImageDecodeBound.h"
#include "kit/images/ImageLruCache.h"
#include "kit/images/PdfPageRenderer.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "support/LargePng.h"
#include "support/PhonePictures.h"
#include "support/TestSupport.h"

namespace {
QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

void setModificationTime(const QString &path, qint64 seconds)
{
    // The file has to be open for setFileTime to work. A failed ASSERT here leaves only this
    // helper, not the calling test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
}

// A JPEG whose EXIF orientation says "rotate 90° clockwise to show".
QByteArray jpegWithOrientation6(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // The explicit lengths matter: the literals contain zero bytes, and without a length
    // QByteArray would stop at the first one.
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8)        // big-endian header, IFD at 8
        + QByteArray("\0\x01", 2)                                  // one entry
        + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12)      // Orientation, SHORT, 1, value 6
        + QByteArray("\0\0\0\0", 4);                               // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. The TIFF part is 8 + 2
    // + 12 + 4 = 26 bytes and the payload 32, so the length is 34, written high byte first as 00
    // 22.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The first two bytes are the start-of-image marker, which must stay in front; the EXIF
    // segment goes right behind it.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Gives each test its own empty cache and directory, so the entry counts that the tests check
// start from zero.
struct ImageCacheFixture : ::testing::Test {
    QTemporaryDir dir;
    ThreadSafeImageCache cache;
    // Counts calls of the default lookup below; a test that installs its own lookup no longer
    // raises it.
    int themeLookups = 0;

    void SetUp() override
    {
        PdfPageRenderer::setProgram(QStringLiteral(TARROWIN_PDF_RENDERER));
        // No icon theme answers unless a test says so.
        cache.setThemeIconLookup([this](const QStringList &, int) {
            ++themeLookups;
            return QImage();
        });
    }
    // `work` on a thread of its own, as the cache's callers run it (a PDF
    // is drawn by the main thread's renderer, which runs meanwhile).
    template <typename Work>
    static auto offMain(Work work)
    {
        using Result = decltype(work());
        // Optional because the result type need not be default-constructible; it is filled on the
        // other thread and read only after the join.
        std::optional<Result> result;
        std::atomic_bool done{false};
        std::thread thread([&] {
            result = work();
            done = true;
        });
        // Waits by running the event loop, not by blocking, so that work which depends on the main
        // thread can make progress.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, TestSupport::eventBoundMs);
        // Joined whether or not the wait succeeded: the thread holds references to these locals,
        // and a std::thread destroyed while joinable ends the program.
        thread.join();
        EXPECT_TRUE(finished);
        return *result;
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/" + name;
        TestSupport::writeFile(path, bytes);
        return path;
    }
    QString writeImage(const QString &name, const QImage &image, const char *format = "PNG")
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};

TEST_F(ImageCacheFixture, KeysFollowTheFilesTimeAndSizeAndTruncateTheTargetSize)
{
    const QString path = write("a.txt", "abc");
    setModificationTime(path, 1700000000);
    // The fractions are cut off, not rounded: 48.9 × 56.2 becomes 48x56. The last two fields are
    // the modification time and the three bytes of "abc".
    EXPECT_EQ(ThreadSafeImageCache::cacheKey(path, QSizeF(48.9, 56.2), "icon"),
              "icon|" + path + "|48x56|1700000000.0|3");
    // A missing file still gets a valid key, with zero for both time and size.
    EXPECT_EQ(ThreadSafeImageCache::cacheKey(dir.path() + "/missing", QSizeF(48, 48), "thumbnail"),
              "thumbnail|" + dir.path() + "/missing|48x48|0.0|0");

    const QString before = ThreadSafeImageCache::cacheKey(path, QSizeF(56, 56), "thumbnail");
    TestSupport::writeFile(path, "abcd");
    // Puts the old time back after the write, so that the size, 3 to 4 bytes, is the only
    // difference between the two keys.
    setModificationTime(path, 1700000000);
    EXPECT_NE(ThreadSafeImageCache::cacheKey(path, QSizeF(56, 56), "thumbnail"), before) << "size changed";
    const QString sized = ThreadSafeImageCache::cacheKey(path, QSizeF(56, 56), "thumbnail");
    setModificationTime(path, 1700000001);
    EXPECT_NE(ThreadSafeImageCache::cacheKey(path, QSizeF(56, 56), "thumbnail"), sized) << "time changed";
}

TEST_F(ImageCacheFixture, AChangedFileGetsAFreshThumbnail)
{
    const QString path = writeImage("p.png", solid(40, 40, Qt::red));
    setModificationTime(path, 1700000000);
    const auto first = cache.thumbnail(path, "image/png", QSizeF(56, 56));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelColor(5, 5).red(), 255);
    writeImage("p.png", solid(40, 40, Qt::blue));
    // The new time is what guarantees a different key; the two PNG files might happen to have the
    // same length.
    setModificationTime(path, 1700000005);
    const auto second = cache.thumbnail(path, "image/png", QSizeF(56, 56));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixelColor(5, 5).blue(), 255);
    // The entry for the red picture stays under its old key. Nothing removes it when the file
    // changes; it is merely no longer asked for.
    EXPECT_EQ(cache.thumbnailCount(), 2);
}

TEST_F(ImageCacheFixture, ALargePngIsReadStraightAtTheThumbnailSize)
{
    // White on the left half, transparent black on the right.
    QImage picture(1200, 600, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < 600; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    }
    const QString path = writeImage("large.png", picture);
    const auto thumbnail = cache.thumbnail(path, "image/png", QSizeF(56, 56));
    ASSERT_TRUE(thumbnail);
    // The 56-point box is 112 pixels wide at ratio 2. The picture's 1200 × 600 is shrunk by 1200 /
    // 112, which gives 112 × 56 and a logical size of 56 × 28.
    EXPECT_EQ(thumbnail->size(), QSize(112, 56));
    EXPECT_EQ(thumbnail->deviceIndependentSize(), QSizeF(56, 28));
    EXPECT_EQ(thumbnail->format(), QImage::Format_ARGB32_Premultiplied);
    // The colours meet at column 56 of the thumbnail, so column 10 lies in the white half and
    // column 100 in the transparent one.
    EXPECT_EQ(thumbnail->pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(thumbnail->pixelColor(100, 10).alpha(), 0);
}

// A picture past Qt's default allocation limit at full size (8000 × 8000,
// as large as a 600-dpi scan and more) has its shelf thumbnail, interlaced
// or not; a valid picture of billions of pixels has none.
TEST_F(ImageCacheFixture, APictureOfSixtyFourMegapixelsHasAThumbnailAndABombHasNone)
{
    const int limit = QImageReader::allocationLimit();
    // The limit belongs to the whole process, so it is put back even when an ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    // At four bytes a pixel the full picture takes 8000 × 8000 × 4 = 256,000,000 bytes, about 244
    // MiB, well over this limit.
    QImageReader::setAllocationLimit(128); // Qt's own default
    // The order matters: the picture that is not interlaced runs first, while the limit is still
    // 128. The interlaced round then changes the limit for what follows, the bomb included.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        if (interlaced) // read whole first: what the program allows from its start
            ImageDecodeBound::applyToImageReader();
        const QString path = dir.filePath(interlaced ? QStringLiteral("scan-i.png") : QStringLiteral("scan.png"));
        ASSERT_TRUE(LargePng::writeHalves(path, 8000, 8000, interlaced, qRgb(255, 255, 255), qRgb(0, 0, 255)));
        const auto thumbnail = cache.thumbnail(path, "image/png", QSizeF(56, 56));
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), QSize(112, 112));
        EXPECT_EQ(thumbnail->pixelColor(10, 56), QColor(Qt::white));
        EXPECT_EQ(thumbnail->pixelColor(100, 56), QColor(Qt::blue));
    }
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(LargePng::writeBomb(bomb, 60000));
    // An oversized picture is answered with no thumbnail, like any other failed decode.
    EXPECT_FALSE(cache.thumbnail(bomb, "image/png", QSizeF(56, 56)));
}

// The photos and scans of a current phone or scanner have their shelf
// thumbnail, read at its size.
TEST_F(ImageCacheFixture, PhotosAndScansOfAPhoneOrScannerHaveThumbnails)
{
    const PhonePictures::KeptAllocationLimit kept;
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    for (const PhonePictures::Picture &picture : PhonePictures::pictures) {
        SCOPED_TRACE(picture.name);
        const QString path = PhonePictures::writtenIn(dir.path(), picture);
        ASSERT_FALSE(path.isEmpty());
        const auto thumbnail = cache.thumbnail(path, PhonePictures::mimeType(picture), QSizeF(56, 56));
        ASSERT_TRUE(thumbnail);
        // The longer side fills the 112 pixels whichever way the picture lies, so portrait and
        // landscape share one check.
        EXPECT_EQ(std::max(thumbnail->width(), thumbnail->height()), 112);
        EXPECT_TRUE(PhonePictures::showsHalves(*thumbnail, picture));
    }
}

TEST_F(ImageCacheFixture, AFolderWhoseIconLookupFailsKeepsTheFolderSymbolUnderItsIconKey)
{
    QDir(dir.path()).mkdir("Folder");
    const QString folder = dir.path() + "/Folder";
    // The fixture's theme lookup answers with a null image, which leads the cache to its built-in
    // symbol.
    const QImage icon = cache.icon(folder, QSizeF(48, 48));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(96, 96));
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(48, 48));
    // Builds the same key the cache uses, to show that the fallback symbol is stored and not drawn
    // anew for each request.
    const auto cached = cache.cachedIcon(ThreadSafeImageCache::cacheKey(folder, QSizeF(48, 48), "icon"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, icon);
    // The symbol is the folder's, not the document's.
    const QImage document = cache.icon(write("x.unknownext", "x"), QSizeF(48, 48));
    EXPECT_NE(document, icon);
    // One lookup for the folder and one for the document.
    EXPECT_EQ(themeLookups, 2);
    // A hit asks nobody.
    cache.icon(folder, QSizeF(48, 48));
    EXPECT_EQ(themeLookups, 2);
}

TEST_F(ImageCacheFixture, ThemeIconsAreAskedByMimeTypeAtTheFetchSize)
{
    QStringList asked;
    int askedPixels = 0;
    cache.setThemeIconLookup([&](const QStringList &names, int pixels) {
        asked = names;
        askedPixels = pixels;
        return solid(pixels, pixels, Qt::green);
    });
    const QImage icon = cache.icon(write("notes.txt", "x"), QSizeF(48, 48));
    // The slash of text/plain becomes a dash, and the generic name for the type follows as second
    // choice.
    EXPECT_EQ(asked, (QStringList{"text-plain", "text-x-generic"}));
    // The lookup is asked in device pixels: 48 × 2 = 96.
    EXPECT_EQ(askedPixels, 96);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(48, 48));
}

TEST_F(ImageCacheFixture, CancelledRequestsStoreNothingAndFailedThumbnailsAreTriedAgain)
{
    const QString image = writeImage("c.png", solid(20, 20, Qt::red));
    ImageRequestToken cancelled;
    // Cancelled before the first request, so the test does not depend on timing.
    cancelled.cancel();
    // icon() returns a plain image and has no way to say "none", so a cancelled request still gets
    // a usable picture; thumbnail() can answer empty.
    EXPECT_FALSE(cache.icon(image, QSizeF(48, 48), cancelled).isNull()) << "the fallback";
    EXPECT_FALSE(cache.containsIcon(ThreadSafeImageCache::cacheKey(image, QSizeF(48, 48), "icon")));
    EXPECT_FALSE(cache.thumbnail(image, "image/png", QSizeF(56, 56), cancelled));
    EXPECT_EQ(cache.thumbnailCount(), 0);
    // The cancelled icon request gave up before it reached the theme.
    EXPECT_EQ(themeLookups, 0);

    const QString broken = write("broken.png", "not a png");
    EXPECT_FALSE(cache.thumbnail(broken, "image/png", QSizeF(56, 56)));
    // No entry marks the failure, so the next request for the same file decodes it again instead
    // of finding a cached miss.
    EXPECT_FALSE(cache.containsThumbnail(ThreadSafeImageCache::cacheKey(broken, QSizeF(56, 56), "thumbnail")));
}

TEST_F(ImageCacheFixture, UnusableSizesAnswerTheFallbackWithoutTouchingTheFile)
{
    // Opening a named pipe would block: reaching the file would hang here.
    const QString pipe = dir.path() + "/pipe.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // NaN is in the list because every ordered comparison with it is false: a plain test for width
    // <= 0 would let it through. Infinity passes such a test as well.
    for (QSizeF size : {QSizeF(0, 0), QSizeF(-5, 10), QSizeF(std::nan(""), 10), QSizeF(10, INFINITY)}) {
        EXPECT_FALSE(cache.preview(pipe, size)) << size.width();
        EXPECT_FALSE(cache.thumbnail(pipe, "image/png", size)) << size.width();
        EXPECT_FALSE(cache.icon(pipe, size).isNull());
    }
    // The fallback icons handed out for these sizes are not stored either.
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(ImageCacheFixture, ExifRotatedJpegComesOutUprightAtTheFittedSize)
{
    // Stored landscape: red left half, blue right half. Shown rotated 90°
    // clockwise: portrait, red on top.
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, so the image is free to be saved on
    // the next line.
    QPainter(&stored).fillRect(0, 0, 200, 200, Qt::red);
    const QString path = write("photo.jpg", jpegWithOrientation6(stored));
    const auto thumbnail = cache.thumbnail(path, "image/jpeg", QSizeF(20, 20));
    ASSERT_TRUE(thumbnail);
    // Turned upright, the picture is 200 × 400. The box is 20 × 2 = 40 pixels high, so it shrinks
    // to 20 × 40. Fitting before turning would give the sides the wrong way round.
    EXPECT_EQ(thumbnail->size(), QSize(20, 40));
    EXPECT_EQ(thumbnail->deviceIndependentSize(), QSizeF(10, 20));
    // Red and blue meet at row 20. The limit of 200 in place of 255 leaves room for JPEG loss and
    // for scaling.
    EXPECT_GT(thumbnail->pixelColor(10, 5).red(), 200);
    EXPECT_GT(thumbnail->pixelColor(10, 35).blue(), 200);

    const auto preview = cache.preview(path, QSizeF(100, 100));
    ASSERT_TRUE(preview);
    // The box is 200 × 200 pixels at ratio 2, and the upright 200 × 400 picture fits it at 100 ×
    // 200.
    EXPECT_EQ(preview->size(), QSize(100, 200)) << "never scaled up past the picture";
    EXPECT_EQ(cache.thumbnailCount(), 1) << "previews are not cached";
}

TEST_F(ImageCacheFixture, PdfThumbnailIsTheFirstPageUprightOnWhitePaper)
{
    const QString path = dir.path() + "/doc.pdf";
    {
        // Writer and painter live in this inner scope: the painter ends first, then the writer,
        // and the PDF is complete before the cache reads it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(100, 200), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the rectangles below are in the
        // page's own 100 × 200 points.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(30, 10, 40, 40), Qt::red);   // near the top
        painter.fillRect(QRectF(30, 150, 40, 40), Qt::blue); // near the bottom
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 60, 100, 40), Qt::AlignCenter, QStringLiteral("TEXT")); // dark ink
        writer.newPage();
        // Fills the second page with a colour the first lacks, so drawing the wrong page would
        // fail the colour checks.
        painter.fillRect(QRectF(0, 0, 100, 200), Qt::green);
    }
    const auto thumbnail = offMain([&] { return cache.thumbnail(path, "application/pdf", QSizeF(56, 56)); });
    ASSERT_TRUE(thumbnail);
    // The 200-point page fits 112 pixels at a scale of 0.56, which makes it 56 pixels wide. One
    // pixel either way is allowed for rounding.
    EXPECT_NEAR(thumbnail->width(), 56, 1);
    EXPECT_NEAR(thumbnail->height(), 112, 1);
    EXPECT_LE(thumbnail->deviceIndependentSize().height(), 56.0);
    EXPECT_GT(thumbnail->deviceIndependentSize().height(), 55.0);
    // The paper is white and opaque, as in the preview: dark ink shows on the dark tile.
    EXPECT_EQ(thumbnail->pixelColor(2, 56), QColor(Qt::white)) << "unpainted page is white paper";
    EXPECT_EQ(thumbnail->pixelColor(55, 111).alpha(), 255);
    // Divided by 0.56, pixel (28, 16) is about point (50, 29), inside the red square, and (28, 95)
    // is about (50, 170), inside the blue one. A page drawn upside down would swap them.
    EXPECT_GT(thumbnail->pixelColor(28, 16).red(), 200);
    EXPECT_GT(thumbnail->pixelColor(28, 95).blue(), 200);
}

TEST_F(ImageCacheFixture, DesktopThumbnailCacheIsUsedOnlyWhileItsTimeMatches)
{
    const QString path = write("model.blend", "binary");
    setModificationTime(path, 1700000000);
    // The desktop's shared thumbnail store names each file after the MD5 of the encoded URI, so
    // the test must encode the path just as the cache does.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/normal";
    QDir().mkpath(folder);
    QImage png = solid(128, 64, Qt::magenta);
    png.setText("Thumb::URI", QString::fromUtf8(uri));
    // Must equal the file's modification time set above; this text is what ties the stored
    // thumbnail to one state of the file.
    png.setText("Thumb::MTime", "1700000000");
    ASSERT_TRUE(png.save(folder + "/" + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png", "PNG"));

    const auto used = cache.thumbnail(path, "application/x-blender", QSizeF(56, 56));
    ASSERT_TRUE(used);
    // The stored 128 × 64 picture is scaled down to the 112-pixel box, not handed out as it is.
    EXPECT_EQ(used->size(), QSize(112, 56));
    EXPECT_EQ(used->deviceIndependentSize(), QSizeF(56, 28));

    setModificationTime(path, 1700000100);
    // The new time changes the cache's own key, so the earlier result is not found, and the stored
    // thumbnail still carries the old time.
    EXPECT_FALSE(cache.thumbnail(path, "application/x-blender", QSizeF(56, 56)));
}

TEST(ApplicationIconSamples, OpaqueSquaresAreInsetAndRoundedOthersKeptInvisibleRejected)
{
    const QImage square = solid(100, 100, Qt::red);
    const auto inset = ThreadSafeImageCache::visibleApplicationIcon(square);
    ASSERT_TRUE(inset);
    EXPECT_EQ(inset->size(), square.size());
    EXPECT_EQ(inset->pixelColor(50, 50).alpha(), 255);
    EXPECT_EQ(inset->pixelColor(5, 50).alpha(), 0) << "inside the 8 % inset";
    EXPECT_EQ(inset->pixelColor(10, 50).alpha(), 255);
    // The inset square runs from 8 to 92 with a corner radius of about 18.5, so the corner's
    // centre is near (26.5, 26.5). Pixel (10, 10) is some 22.6 away from it and falls outside the
    // curve.
    EXPECT_EQ(inset->pixelColor(10, 10).alpha(), 0) << "rounded corner (radius 22 % of 84)";
    EXPECT_EQ(inset->pixelColor(30, 30).alpha(), 255);

    QImage disc(100, 100, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    {
        // The painter must end before the image is read, hence the scope.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::blue);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 100, 100));
    }
    const auto kept = ThreadSafeImageCache::visibleApplicationIcon(disc);
    ASSERT_TRUE(kept);
    // The disc's transparent corners keep it from being taken for an opaque square, so it comes
    // back pixel for pixel.
    EXPECT_EQ(*kept, disc);

    const QImage wide = solid(120, 100, Qt::red);
    EXPECT_EQ(*ThreadSafeImageCache::visibleApplicationIcon(wide), wide) << "not square: unchanged";

    QImage clear(64, 64, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_FALSE(ThreadSafeImageCache::visibleApplicationIcon(clear));
    // The sample has one fixed size whatever the icon's size, which is what lets the 100- and
    // 300-pixel squares below compare equal.
    EXPECT_EQ(ThreadSafeImageCache::applicationIconSample(square).size(), 1024);
    EXPECT_EQ(ThreadSafeImageCache::applicationIconSample(square),
              ThreadSafeImageCache::applicationIconSample(solid(300, 300, Qt::red)));
}

TEST(ApplicationIcons, GenericThemeIconsGiveThePlaceholderWhichIsNeverStored)
{
    QTemporaryDir dir;
    const QString entry = dir.path() + "/app.desktop";
    TestSupport::writeFile(entry, "[Desktop Entry]\n");
    ThreadSafeImageCache cache;
    const QImage generic = solid(128, 128, Qt::gray);
    // Answers "some-app" with the very picture it gives for the generic executable, so the cache
    // can tell only by the content that the theme has no real icon for it.
    cache.setThemeIconLookup([&](const QStringList &names, int pixels) -> QImage {
        if (names.first() == "application-x-executable" || names.first() == "some-app")
            return generic.scaled(pixels, pixels);
        if (names.first() == "real-app")
            return solid(pixels, pixels, Qt::darkGreen);
        return {};
    });
    const QImage placeholder = cache.applicationIcon(entry, "some-app", QSize(64, 64));
    EXPECT_EQ(placeholder.size(), QSize(128, 128));
    // Left out of the store, the placeholder cannot hide a proper icon that turns up later.
    EXPECT_EQ(cache.iconCount(), 0);

    const QImage real = cache.applicationIcon(entry, "real-app", QSize(64, 64));
    EXPECT_EQ(real.size(), QSize(128, 128));
    EXPECT_EQ(real.pixelColor(64, 64), QColor(Qt::darkGreen));
    // The 8 % inset of 128 pixels is about 10, so column 2 lies outside the square.
    EXPECT_EQ(real.pixelColor(2, 64).alpha(), 0) << "full-bleed square inset";
    EXPECT_EQ(cache.iconCount(), 1);

    // The entry's own icon file comes first.
    const QString file = dir.path() + "/icon.png";
    solid(256, 256, Qt::yellow).save(file);
    TestSupport::writeFile(entry, "[Desktop Entry]\nIcon=" + file.toUtf8() + "\n");
    // The lookup has nothing under this path as a name, so yellow can only come from the file.
    const QImage own = cache.applicationIcon(entry, file, QSize(64, 64));
    EXPECT_EQ(own.size(), QSize(128, 128));
    EXPECT_EQ(own.pixelColor(64, 64), QColor(Qt::yellow));
}

// 1-bit and palette pictures (flat graphics, scans, old icons) come out in
// their own colours at the size asked for: a thumbnail and an application
// icon file, each larger than needed.
TEST_F(ImageCacheFixture, OneBitAndPalettePicturesKeepTheirColoursWhenMadeSmaller)
{
    // Red on a 1-bit palette, as `convert -size 200x150 xc:red` writes it,
    // larger and smaller than the thumbnail: in a format that scales and
    // draws like any other (the shared cache gives it a device pixel ratio).
    QImage red(200, 150, QImage::Format_Mono);
    red.setColorTable({qRgb(255, 0, 0), qRgb(255, 255, 255)});
    // Fills with index 0 of the colour table, which is red; in an indexed image the value is not a
    // colour.
    red.fill(0);
    for (const int width : {200, 100}) {
        const QString picture = writeImage(QStringLiteral("red%1.png").arg(width), red.scaledToWidth(width));
        const auto thumbnail = cache.thumbnail(picture, "image/png", QSizeF(56, 56));
        ASSERT_TRUE(thumbnail);
        // 200 × 150 shrinks by 0.56 to 112 × 84. The 100 × 75 picture already fits the box and is
        // not enlarged.
        EXPECT_EQ(thumbnail->size(), width == 200 ? QSize(112, 84) : QSize(100, 75));
        EXPECT_TRUE(thumbnail->format() == QImage::Format_RGB32
                    || thumbnail->format() == QImage::Format_ARGB32_Premultiplied)
            << "format " << thumbnail->format();
        EXPECT_EQ(thumbnail->pixelColor(10, 10), QColor(255, 0, 0));
        // The last pixel of the smaller thumbnail, and inside the larger one too, so one check
        // serves both.
        EXPECT_EQ(thumbnail->pixelColor(99, 74), QColor(255, 0, 0));
    }

    // An icon: a green disc on white, in a 1-bit palette.
    QImage disc(300, 300, QImage::Format_Mono);
    disc.setColorTable({qRgb(255, 255, 255), qRgb(30, 160, 60)});
    disc.fill(0);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            // A disc of radius 117 around the centre, set as index 1, which the table maps to
            // green; the rest stays index 0, white.
            if ((x - 150) * (x - 150) + (y - 150) * (y - 150) < 117 * 117)
                disc.setPixel(x, y, 1);
        }
    }
    const QString icon = writeImage("disc.png", disc);
    const QString entry = write("app.desktop", "[Desktop Entry]\nIcon=" + icon.toUtf8() + "\n");
    const QImage shown = cache.applicationIcon(entry, icon, QSize(64, 64));
    EXPECT_EQ(shown.size(), QSize(128, 128));
    // With the inset, 300 pixels shrink to about 107.5 and the disc's radius to about 42. The
    // samples are at most 26 from the centre, while (20, 20) is some 62 away, on white yet still
    // within the rounded corner.
    for (const QPoint p : {QPoint(64, 64), QPoint(40, 64), QPoint(64, 90)})
        EXPECT_EQ(shown.pixelColor(p), QColor(30, 160, 60)) << p.x() << "," << p.y();
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::white)) << "the white ground";
    EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 0) << "a full-bleed square, inset and rounded";
}

TEST(ImageLruCache, CountAndCostLimitsBothEvictTheLeastRecentlyUsed)
{
    // A cost limit of 0 means no limit: "a" and "b" cost 2 together and both stay.
    ImageLruCache byCount(2, 0);
    byCount.insert("a", QImage(), 1);
    byCount.insert("b", QImage(), 1);
    // Reading "a" makes it the most recently used, so "b" is the one to go when "c" arrives.
    ASSERT_TRUE(byCount.object("a"));
    byCount.insert("c", QImage(), 1);
    EXPECT_TRUE(byCount.contains("a"));
    EXPECT_FALSE(byCount.contains("b"));
    EXPECT_TRUE(byCount.contains("c"));

    ImageLruCache byCost(10, 100);
    byCost.insert("a", QImage(), 60);
    byCost.insert("b", QImage(), 30);
    byCost.insert("c", QImage(), 30);
    // The costs reach 60 + 30 + 30 = 120, over the limit of 100; dropping "a", the oldest, leaves
    // 60.
    EXPECT_FALSE(byCost.contains("a"));
    EXPECT_EQ(byCost.totalCost(), 60);
    // An entry dearer than the whole limit is refused outright. Making room for it would empty the
    // cache and still not be enough.
    byCost.insert("huge", QImage(), 101);
    EXPECT_FALSE(byCost.contains("huge"));
    EXPECT_EQ(byCost.count(), 2);
    byCost.insert("b", QImage(), 10);
    // The total goes from 60 to 60 - 30 + 10 = 40.
    EXPECT_EQ(byCost.totalCost(), 40) << "replacing an entry replaces its cost";
}

TEST(ImageCacheLimits, SharedCachesHaveTheirCountAndByteLimits)
{
    EXPECT_EQ(ThreadSafeImageCache::iconCountLimit, 400);
    // Either limit can be the first to bind. An icon of 128 × 128 pixels costs 65,536 bytes, so
    // 384 of them fill the 24 MiB before the count reaches 400, while smaller icons meet the count
    // first.
    EXPECT_EQ(ThreadSafeImageCache::iconCostLimit, 24 * 1024 * 1024);
    EXPECT_EQ(ThreadSafeImageCache::thumbnailCountLimit, 160);
    EXPECT_EQ(ThreadSafeImageCache::thumbnailCostLimit, 32 * 1024 * 1024);
    QImage image(96, 50, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The cost is the real memory, four bytes for each device pixel; the ratio of 2 does not
    // change it.
    EXPECT_EQ(ThreadSafeImageCache::cacheCost(image), 96 * 50 * 4);
}

TEST_F(ImageCacheFixture, PipesAndDevicesAreNeverOpenedToBeDecoded)
{
    // Listed by their names as pictures and documents; opening any of them
    // to read would block the cache's only thread for good.
    const struct {
        const char *name;
        const char *type;
        // True makes a named pipe, whose opening blocks until a writer comes; false makes a link
        // to /dev/zero, which can be read without end.
        bool pipe;
    } cases[] = {
        {"photo.png", "image/png", true},
        {"photo.jpg", "image/jpeg", true},
        {"paper.pdf", "application/pdf", true},
        {"zero.png", "image/png", false},
        {"model.blend", "application/x-blender", true},
    };
    const QString thumbnails = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/normal";
    QDir().mkpath(thumbnails);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name;
        const QByteArray native = QFile::encodeName(path);
        if (c.pipe)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        // The desktop's thumbnail of it is a pipe too.
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        const QString cached = thumbnails + "/" + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
        // Placed under the name the cache would look up, so falling back to the desktop's
        // thumbnail meets a pipe as well.
        ASSERT_EQ(::mkfifo(QFile::encodeName(cached).constData(), 0600), 0);

        EXPECT_FALSE(offMain([&] { return cache.thumbnail(path, c.type, QSizeF(56, 56)); }));
        EXPECT_FALSE(offMain([&] { return cache.preview(path, QSizeF(320, 320)); }));
    }
    const QString real = writeImage("real.png", solid(40, 20, Qt::red));
    // An ordinary file still decodes afterwards, so the refusals above did not leave the cache
    // stuck.
    EXPECT_TRUE(cache.thumbnail(real, "image/png", QSizeF(56, 56)));
}

TEST(ImageCacheShutdown, QuittingNeverWaitsWithoutBoundOnAStuckWorker)
{
    // A worker stuck in the file system (here: on a semaphore) must not
    // hold the application's exit for good.
    auto *cache = new ThreadSafeImageCache;
    // Shared and captured by value: the job may still be using the semaphores after the cache, or
    // this test's own scope, is gone.
    auto stuck = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    cache->perform([stuck, started] {
        started->release();
        stuck->acquire();
    });
    // Waits until the job is really running; otherwise the cache could be deleted before its
    // worker got stuck, and the test would prove nothing.
    ASSERT_TRUE(started->tryAcquire(1, TestSupport::eventBoundMs));
    delete cache; // returns although the worker is still blocked
    // Lets the blocked job finish, so no thread stays waiting for the rest of the test run.
    stuck->release();
}

} // namespace
