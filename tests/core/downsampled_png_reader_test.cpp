/*
 * Checks a PNG reader that shrinks pictures as it decodes them, holding its output against Qt's
 * own reading and smooth scaling of the same file. The tests write pictures to a temporary
 * directory through QImage, libpng or hand-built bytes, read them back by path, open descriptor or
 * memory, and compare status, size, format and pixels. The status tells three outcomes apart:
 * decoded, failed for something that starts as a PNG but cannot be read, and notHandled for other
 * data or a picture that already fits. Some tests change QImageReader's allocation limit, which is
 * shared by the whole process, and put it back afterwards.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "core/image/DownsampledPngReader.h"
#include "core/image/ImageDecodeBound.h"
#include "core/image/PictureFile.h"
#include "core/picture_test_support.h"
#include "support/LargePng.h"

namespace {

using Status = DownsampledPngReader::Status;

// A photo-like picture: soft gradients, a little deterministic noise and
// some soft-edged shapes.
QImage photo(int width, int height, bool translucent)
{
    QImage image(width, height, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so a difference from the reference can be
    // reproduced.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step; unsigned arithmetic wraps modulo 2^32, which is well
            // defined. The noise comes from the top four bits because the low bits of such a
            // generator repeat after short periods. Those bits give 0 to 15, so the noise runs
            // from -8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int r = std::clamp(40 + 180 * x / width + noise, 0, 255);
            const int g = std::clamp(90 + 120 * y / height + noise, 0, 255);
            const int b = std::clamp(200 - 150 * (x + y) / (width + height) + noise, 0, 255);
            // Near the left edge the ramp is close to 0 and negative noise would push alpha below
            // it, so the clamp matters: 0 - 8 becomes 0.
            const int a = translucent ? std::clamp(255 * x / width + noise, 0, 255) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

// Hard edges: a one-pixel checkerboard area, thin lines and opaque blocks
// beside fully transparent ones.
QImage sharpEdges(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The last third sets only alternate blocks, so the rest must be cleared first; a new QImage
    // holds undefined pixels.
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < width / 3)
                image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            else if (x < 2 * width / 3)
                image.setPixel(x, y, (y % 9 == 0 || x % 13 == 0) ? qRgb(230, 20, 40) : qRgb(20, 40, 230));
            else if ((x / 17 + y / 11) % 2)
                image.setPixel(x, y, qRgb(250, 250, 250));
        }
    }
    return image;
}

// One row of the table below: how to make the file and what reading it must give. The format and
// the largest difference are looked at only when the status is decoded.
struct Kind {
    const char *name;
    std::function<void(const QString &)> write;
    Status status;
    QImage::Format format; // of a decoded result
    int largestDifference; // against the image reader's smooth scaling
};

} // namespace

// Reads each 300 × 200 picture with a limit of 120, so one output pixel covers 2.5 source pixels
// each way and averaging across pixel borders is exercised.
TEST(DownsampledPngReader, EveryKindOfPngAtTheThumbnailSize)
{
    const int width = 300;
    const int height = 200;
    // The inner lambda captures its own copy of the picture, so the temporary passed in may die
    // before the table is used. It returns nothing, as ASSERT_TRUE requires of the function it
    // stands in.
    const auto qtWritten = [&](QImage image) {
        return [image](const QString &path) { ASSERT_TRUE(image.save(path, "PNG")); };
    };
    QImage grey = photo(width, height, false).convertToFormat(QImage::Format_Grayscale8);
    // Sixteen colours, some of them see-through (written as PLTE + tRNS).
    QImage palette(width, height, QImage::Format_Indexed8);
    palette.setColorCount(16);
    // Entries 0 to 3 get alpha 0, 60, 120 and 180; the other twelve are opaque.
    for (int i = 0; i < 16; ++i)
        palette.setColor(i, qRgba(i * 16, 255 - i * 12, (i * 85) % 256, i < 4 ? i * 60 : 255));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            palette.setPixel(x, y, uint((x / 7 + y / 5) % 16));
    }
    // Channel 0 is the grey and channel 1 the alpha, which climbs from 0 in row 0 to 255 in row
    // 199, the last one.
    const auto greyAlpha = [](int x, int y, int c) { return c == 0 ? (x * 7 + y) % 256 : (y * 255) / 199; };

    const std::vector<Kind> kinds = {
        {"RGB", qtWritten(photo(width, height, false)), Status::decoded, QImage::Format_RGB32, 1},
        {"RGBA", qtWritten(photo(width, height, true)), Status::decoded, QImage::Format_ARGB32_Premultiplied, 1},
        {"grey", qtWritten(grey), Status::decoded, QImage::Format_RGB32, 1},
        {"palette with tRNS", qtWritten(palette), Status::decoded, QImage::Format_ARGB32_Premultiplied, 1},
        {"16-bit RGBA", qtWritten(photo(width, height, true).convertToFormat(QImage::Format_RGBA64)),
         Status::decoded, QImage::Format_ARGB32_Premultiplied, 1},
        {"16-bit grey", qtWritten(grey.convertToFormat(QImage::Format_Grayscale16)), Status::decoded,
         QImage::Format_RGB32, 1},
        {"grey with alpha",
         [&](const QString &path) {
             writeWithLibpng(path, width, height, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, greyAlpha);
         },
         Status::decoded, QImage::Format_ARGB32_Premultiplied, 1},
        {"1-bit grey",
         [&](const QString &path) {
             writeWithLibpng(path, width, height, PNG_COLOR_TYPE_GRAY, 1, false,
                             [](int x, int y, int) { return (x / 3 + y / 5) % 2; });
         },
         Status::decoded, QImage::Format_RGB32, 1},
        {"sharp edges", qtWritten(sharpEdges(width, height)), Status::decoded, QImage::Format_ARGB32_Premultiplied,
         1},
        // Adam7's even rows are inflated first, then scaled the same way.
        {"interlaced",
         [&](const QString &path) {
             writeWithLibpng(path, width, height, PNG_COLOR_TYPE_RGB, 8, true,
                             [](int x, int y, int c) { return (x * (c + 1) + y) % 256; });
         },
         Status::decoded, QImage::Format_RGB32, 1},
        {"already small", qtWritten(photo(100, 60, false)), Status::notHandled, QImage::Format_Invalid, 0},
        {"JPEG", [&](const QString &path) { ASSERT_TRUE(photo(width, height, false).save(path, "JPEG")); },
         Status::notHandled, QImage::Format_Invalid, 0},
    };

    QTemporaryDir dir;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Each file gets a .png ending, the JPEG too, so notHandled for it must come from the
        // contents and not from the name.
        const QString path = dir.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".png"));
        kind.write(path);
        const DownsampledPngReader::Result result = DownsampledPngReader::read(path, 120);
        ASSERT_EQ(result.status, kind.status);
        // Without a decoded status there must be no picture at all, and there is nothing to
        // compare.
        if (kind.status != Status::decoded) {
            EXPECT_TRUE(result.image.isNull());
            continue;
        }
        EXPECT_EQ(result.image.size(), QSize(120, 80));
        EXPECT_EQ(result.image.format(), kind.format);
        const int difference = largestChannelDifference(result.image, smoothThumbnail(path, QSize(120, 80)));
        // A negative difference would pass the upper limit below, so it is ruled out separately.
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, kind.largestDifference);
    }
}

// Interlaced pictures of every small size (passes without rows or
// columns, an odd last row) read as the image reader reads them, at their
// own size and brought down; from a file, an open descriptor and memory
// alike.
TEST(DownsampledPngReader, InterlacedPicturesOfAnySizeReadAsTheImageReaderReadsThem)
{
    QTemporaryDir dir;
    // Multiplying by 257 repeats a byte in both halves of a 16-bit sample, so shifting right by 8
    // gives it back exactly: 37 becomes 9509, and 9509 >> 8 is 37.
    const auto sample = [](int x, int y, int c) { return (x * 37 + y * 101 + c * 59) % 256 * 257; };
    const auto identity = [](QSize size) { return size; };
    // Rounds up so that no side reaches 0: 3 × 5 gives 2 × 3, and 1 × 2 gives 1 × 1.
    const auto half = [](QSize size) { return QSize((size.width() + 1) / 2, (size.height() + 1) / 2); };
    // Adam7 works in tiles of 8 × 8. The 8 × 16 picture fills its tiles exactly, while widths of
    // 9, 17 and 33 leave a single column in the last tile.
    for (const QSize size : {QSize(1, 1), QSize(1, 2), QSize(2, 1), QSize(3, 5), QSize(5, 3), QSize(9, 9),
                             QSize(17, 13), QSize(8, 16), QSize(33, 70)}) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 × %2%3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(wide ? QStringLiteral(", 16-bit RGBA") : QString())
                             .toStdString());
            // The same file is overwritten on each turn; the QFile opened on it below closes at
            // the end of its scope, before the next write.
            const QString path = dir.filePath(QStringLiteral("i.png"));
            writeWithLibpng(path, size.width(), size.height(), wide ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                            wide ? 16 : 8, true, [&](int x, int y, int c) {
                                // Alpha falls by 300 a row but stays well above 0: the last row of
                                // the tallest picture, y = 69, has 44835. No pixel is fully
                                // transparent, so its colour still counts in the comparison.
                                const int value = c == 3 ? 65535 - y * 300 : sample(x, y, c);
                                return wide ? value : value >> 8;
                            });
            const QImage qt(path);
            ASSERT_FALSE(qt.isNull());
            const DownsampledPngReader::Result whole = DownsampledPngReader::readAtSize(path, identity);
            ASSERT_EQ(whole.status, Status::decoded);
            // 16 bits rounded to 8 before or after premultiplying: one apart.
            const int wholeDifference = largestChannelDifference(whole.image, qt);
            EXPECT_GE(wholeDifference, 0);
            EXPECT_LE(wholeDifference, wide ? 1 : 0);
            // A 1 × 1 picture halves to itself, and the limit of longer - 1 used below would be 0.
            if (size.width() < 2 && size.height() < 2)
                continue;
            const DownsampledPngReader::Result smaller = DownsampledPngReader::readAtSize(path, half);
            ASSERT_EQ(smaller.status, Status::decoded);
            const int difference =
                largestChannelDifference(smaller.image, smoothThumbnail(path, half(size)));
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, 1);

            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const DownsampledPngReader::Result fromDescriptor =
                DownsampledPngReader::readDescriptorAtSize(file.handle(), half);
            ASSERT_EQ(fromDescriptor.status, Status::decoded);
            // Exact equality rather than a tolerance: where the bytes come from must not change a
            // single pixel.
            EXPECT_EQ(fromDescriptor.image, smaller.image);
            ASSERT_TRUE(file.seek(0)); // the read moved the shared offset
            const QByteArray bytes = file.readAll();
            // One less than the longer side is the largest limit that still asks for a smaller
            // picture; one that already fits would be notHandled.
            const int longer = std::max(size.width(), size.height());
            const DownsampledPngReader::Result fromMemory = DownsampledPngReader::readData(bytes, longer - 1);
            ASSERT_EQ(fromMemory.status, Status::decoded);
            EXPECT_EQ(fromMemory.image, DownsampledPngReader::read(path, longer - 1).image);
        }
    }
    // Neither the text nor the empty array starts with the PNG signature, so both are notHandled
    // rather than failed.
    EXPECT_EQ(DownsampledPngReader::readData(QByteArray("not a picture"), 10).status, Status::notHandled);
    EXPECT_EQ(DownsampledPngReader::readData(QByteArray(), 10).status, Status::notHandled);
}

TEST(DownsampledPngReader, SizesKeepTheAspectAndRoundEachSide)
{
    struct Case {
        QSize source;
        int maxPixelSize;
        QSize expected;
    };
    // The longer side takes the limit and the other follows in proportion, rounded: 320 × 84 / 512
    // is 52.5, giving 53. For 5000 × 3 the short side comes to 0.252, which would round to 0 and
    // is raised to 1.
    const Case cases[] = {
        {{512, 320}, 84, {84, 53}}, // 52.5 rounds up
        {{320, 512}, 84, {53, 84}},
        {{800, 400}, 160, {160, 80}},
        {{5000, 3}, 420, {420, 1}}, // never below one pixel
        {{421, 421}, 420, {420, 420}},
        {{100, 100}, 420, {100, 100}}, // never enlarged
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        EXPECT_EQ(DownsampledPngReader::downsampledSize(c.source, c.maxPixelSize), c.expected);
        // The size rule is checked for these too, but there is nothing to shrink and so no decoded
        // result to expect.
        if (c.source == c.expected)
            continue;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QImage image(c.source, QImage::Format_RGB32);
        image.fill(qRgb(10, 120, 230));
        ASSERT_TRUE(image.save(path));
        const DownsampledPngReader::Result result = DownsampledPngReader::read(path, c.maxPixelSize);
        ASSERT_EQ(result.status, Status::decoded);
        EXPECT_EQ(result.image.size(), c.expected);
        // A plain colour stays exactly that colour.
        EXPECT_EQ(result.image.pixel(0, 0), qRgb(10, 120, 230));
        // The far corner is where a scaler whose weights run past the last source pixel would
        // darken the colour.
        EXPECT_EQ(result.image.pixel(c.expected.width() - 1, c.expected.height() - 1), qRgb(10, 120, 230));
    }
}

TEST(DownsampledPngReader, TransparentPixelsStayTransparentAndHideTheirColour)
{
    // White on the left, transparent black on the right, the edge falling
    // inside an output pixel.
    QImage image(301, 40, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < image.height(); ++y) {
        // White fills columns 0 to 150. Each output pixel covers 3.01 columns, so pixel 50 spans
        // 150.5 to 153.51 and is about one sixth white, while pixel 51 onwards sees only
        // transparent columns.
        for (int x = 0; x < 151; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edge.png"));
    ASSERT_TRUE(image.save(path));
    const DownsampledPngReader::Result result = DownsampledPngReader::read(path, 100);
    ASSERT_EQ(result.status, Status::decoded);
    ASSERT_EQ(result.image.size(), QSize(100, 13));
    bool sawEdge = false;
    for (int x = 0; x < 100; ++x) {
        // The result holds colours multiplied by alpha, so they are divided back before red is
        // judged: at the edge a stored red of about 42 with alpha 42 is full white again. Row 6 is
        // the middle of 13.
        const QRgb pixel = qUnpremultiply(result.image.pixel(x, 6));
        if (x >= 51) {
            EXPECT_EQ(qAlpha(pixel), 0) << x;
        } else {
            EXPECT_GT(qAlpha(pixel), 0) << x;
            EXPECT_GE(qRed(pixel), 254) << x; // white, never greyed by the hidden black
            sawEdge = sawEdge || qAlpha(pixel) < 255;
        }
    }
    // Without a partly covered pixel the loop would never have tested the mixing of white with
    // hidden black.
    EXPECT_TRUE(sawEdge);
}

TEST(DownsampledPngReader, DamagedFilesGiveNothingAndHugeOnesAreRefusedFromTheHeader)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(photo(600, 400, false).save(good));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const auto written = [&](const QString &name, const QByteArray &data) {
        const QString path = dir.filePath(name);
        // The file is flushed and closed when the lambda returns, before the caller reads the
        // path. The check above the write is an EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return path;
    };

    // A PNG header declaring `width` × `height` RGB pixels, then a tiny
    // stream of pixels that stops short.
    const auto declared = [](quint32 width, quint32 height) {
        QByteArray data("\x89PNG\r\n\x1a\n", 8);
        // Appends length, type, body and CRC, numbers with the highest byte first. The length
        // counts the body alone, 13 for IHDR, while the CRC covers type and body together.
        const auto chunk = [&data](const char *type, const QByteArray &body) {
            QByteArray typed = QByteArray(type, 4) + body;
            const quint32 length = quint32(body.size());
            data.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
            data.append(typed);
            const quint32 crc = quint32(png_uint_32(
                ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
            data.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        };
        QByteArray header;
        for (quint32 v : {width, height})
            header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        // Eight bits a channel, colour type 2 (RGB), then the standard compression and filter
        // methods and no interlacing.
        header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
        chunk("IHDR", header);
        chunk("IDAT", QByteArray::fromHex("789c6300000000010001")); // a few zero bytes
        chunk("IEND", QByteArray());
        return data;
    };

    QByteArray corrupt = bytes;
    const qsizetype idat = corrupt.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // Starts 36 bytes into the chunk's data, leaving its length, type and first bytes intact. XOR
    // with a non-zero value changes each byte it touches, and the second condition stops at the
    // end of the array.
    for (qsizetype i = idat + 40; i < idat + 80 && i < corrupt.size(); ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5a);

    struct Case {
        const char *name;
        QByteArray data;
        Status status;
    };
    // Data that begins with the PNG signature must fail, and the rest is notHandled. Twenty bytes
    // end just after the width: 8 of signature, 8 of length and type, 4 of width. 8193 × 8192 at 4
    // bytes a pixel passes 256 MiB by 32768 bytes.
    const Case cases[] = {
        {"truncated", bytes.left(bytes.size() / 2), Status::failed},
        {"cut inside the header", bytes.left(20), Status::failed},
        {"corrupt pixels", corrupt, Status::failed},
        {"100000 × 100000", declared(100000, 100000), Status::failed},
        // Just over the reader's 256 MiB at 4 bytes a pixel.
        {"8193 × 8192", declared(8193, 8192), Status::failed},
        {"signature only", QByteArray("\x89PNG\r\n\x1a\n", 8), Status::failed},
        {"empty", QByteArray(), Status::notHandled},
        {"text", QByteArray("not a picture at all"), Status::notHandled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DownsampledPngReader::Result result = DownsampledPngReader::read(written(c.name, c.data), 120);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.image.isNull());
    }
    EXPECT_EQ(DownsampledPngReader::read(dir.filePath(QStringLiteral("missing.png")), 120).status,
              Status::notHandled);
    EXPECT_EQ(DownsampledPngReader::read(good, 120).status, Status::decoded);

    // The image reader's allocation limit bounds what the read holds: the
    // result, and an interlaced picture's even rows (which every pass but
    // the last adds to) at 8 bits a channel; never the full size at 4 bytes
    // a pixel of a picture read row by row.
    const int limit = QImageReader::allocationLimit();
    // The limit is in MiB, so 1 means 1,048,576 bytes; the sizes noted below fall on either side
    // of it.
    QImageReader::setAllocationLimit(1);
    const QString over = dir.filePath(QStringLiteral("over.png"));
    ASSERT_TRUE(photo(700, 400, false).save(over)); // 1.12 MB at 4 bytes a pixel
    const QString overInterlaced = dir.filePath(QStringLiteral("over-interlaced.png"));
    // Of 799 rows 400 are even, so they take 700 × 400 × 3 = 840,000 bytes, under the limit; a
    // fourth channel makes it 1,120,000, over it.
    writeWithLibpng(overInterlaced, 700, 799, PNG_COLOR_TYPE_RGB, 8, true,
                    [](int x, int y, int c) { return (x * 3 + y + c * 50) % 256; }); // 0.84 MB of even rows
    const QString overInterlacedAlpha = dir.filePath(QStringLiteral("over-interlaced-alpha.png"));
    writeWithLibpng(overInterlacedAlpha, 700, 799, PNG_COLOR_TYPE_RGBA, 8, true,
                    [](int x, int y, int c) { return (x * 3 + y + c * 50) % 256; }); // 1.12 MB of even rows
    const Status small = DownsampledPngReader::read(over, 120).status;
    const Status whole = DownsampledPngReader::readAtSize(over, [](QSize size) { return size; }).status;
    const Status interlaced = DownsampledPngReader::read(overInterlaced, 120).status;
    const Status interlacedAlpha = DownsampledPngReader::read(overInterlacedAlpha, 120).status;
    // The limit applies to the whole process, so it is restored before the collected statuses are
    // checked.
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(small, Status::decoded);
    EXPECT_EQ(whole, Status::failed);
    EXPECT_EQ(interlaced, Status::decoded);
    EXPECT_EQ(interlacedAlpha, Status::failed);
}

// A 600-dpi scan and larger (here 8000 × 8000, 64 megapixels), interlaced or
// not, is read at the size asked for; a valid picture of billions of pixels
// is refused from its header, as are sides or a pixel count past the bound.
TEST(DownsampledPngReader, LargePicturesAreReadAndBombsRefused)
{
    const int limit = QImageReader::allocationLimit();
    // Restores the limit on every way out, including the early return of a failed ASSERT.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    QImageReader::setAllocationLimit(128); // Qt's own default
    QTemporaryDir dir;
    // The order matters: the plain picture is read under the limit of 128 before the interlaced
    // turn changes it for the rest of the test.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        // Read row by row, the picture needs no more than the default; read
        // whole first (interlaced, 192 MB at 3 bytes a pixel), more, which
        // the program allows from its start.
        if (interlaced)
            ImageDecodeBound::applyToImageReader();
        const QString path = dir.filePath(interlaced ? QStringLiteral("i.png") : QStringLiteral("n.png"));
        ASSERT_TRUE(LargePng::writeHalves(path, 8000, 8000, interlaced, qRgb(200, 20, 20), qRgb(20, 20, 200)));
        const DownsampledPngReader::Result result = DownsampledPngReader::read(path, 400);
        ASSERT_EQ(result.status, Status::decoded);
        EXPECT_EQ(result.image.size(), QSize(400, 400));
        // The two colours meet at the middle, column 200 of 400; columns 10 and 390 lie far from
        // it, so their averages must be the exact colours.
        EXPECT_EQ(result.image.pixel(10, 200), qRgb(200, 20, 20));
        EXPECT_EQ(result.image.pixel(390, 200), qRgb(20, 20, 200));
        const std::optional<QImage> card = PictureFile::readAtMost(path, 1200, PictureFile::Fit::nearest);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->size(), QSize(1200, 1200));
    }
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(LargePng::writeBomb(bomb, 60000));
    EXPECT_EQ(DownsampledPngReader::read(bomb, 400).status, Status::failed);
    EXPECT_FALSE(PictureFile::readAtMost(bomb, 400, PictureFile::Fit::nearest));

    EXPECT_TRUE(ImageDecodeBound::allowsSource(QSize(20000, 20000)));
    // 20000 × 20000 is 400 million pixels and passes; one more column adds 20,000 and does not.
    EXPECT_FALSE(ImageDecodeBound::allowsSource(QSize(20001, 20000)));
    EXPECT_FALSE(ImageDecodeBound::allowsSource(QSize(60000, 60000)));
    // Only 70 million pixels, far below the count allowed above, so it is the length of the side
    // that refuses it.
    EXPECT_FALSE(ImageDecodeBound::allowsSource(QSize(1, 70000000)));
    // The product is 2^64, which wraps to 0 in 64 bits; a plain multiplication would take this for
    // an empty picture and allow it.
    EXPECT_FALSE(ImageDecodeBound::allowsSource(quint64(1) << 32, quint64(1) << 32)); // no overflow
}
