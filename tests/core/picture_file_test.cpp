#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "core/image/DownsampledPngReader.h"
#include "core/image/ImageDecodeBound.h"
#include "core/image/PictureFile.h"
#include "core/picture_test_support.h"
#include "support/LargePng.h"
#include "support/OtherPictureFormats.h"
#include "support/PhonePictures.h"

namespace {

using RowStatus = DownsampledPngReader::Status;

bool isDrawableFormat(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

// One PNG of each colour type and bit depth (with and without tRNS, plain
// and Adam7), written with a pattern that uses many of its values.
struct PngKind {
    const char *name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    std::vector<png_byte> paletteAlpha = {};
    std::optional<png_color_16> transparent = std::nullopt;
    // The image reader reads this kind wrongly: the reference is the same
    // picture written with its transparency as an alpha channel.
    bool readerMisreads = false;
};

std::vector<png_color> paletteColours(int count)
{
    std::vector<png_color> result;
    for (int i = 0; i < count; ++i)
        result.push_back({png_byte((i * 67 + 255 * (i == 0)) % 256), png_byte((i * 29) % 256), png_byte((i * 113) % 256)});
    return result;
}

png_color_16 transparentGrey(int grey)
{
    png_color_16 c{};
    c.gray = png_uint_16(grey);
    return c;
}

png_color_16 transparentColour(int red, int green, int blue)
{
    png_color_16 c{};
    c.red = png_uint_16(red);
    c.green = png_uint_16(green);
    c.blue = png_uint_16(blue);
    return c;
}

std::vector<PngKind> everyKind()
{
    using K = PngKind;
    const int grey = PNG_COLOR_TYPE_GRAY;
    const int greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    const int rgb = PNG_COLOR_TYPE_RGB;
    const int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    return {
        // What `convert -size 200x150 xc:red` writes: one colour in a
        // 1-bit palette.
        K{"1-bit palette of one colour", palette, 1, false, {{255, 0, 0}}},
        K{"1-bit palette", palette, 1, false, paletteColours(2)},
        K{"2-bit palette", palette, 2, false, paletteColours(4)},
        K{"4-bit palette with tRNS", palette, 4, false, paletteColours(16), {0, 60, 120, 200, 255, 30}},
        K{"8-bit palette with tRNS", palette, 8, false, paletteColours(200), {0, 128, 255, 64}},
        K{"1-bit grey", grey, 1},
        K{"2-bit grey", grey, 2},
        K{"4-bit grey", grey, 4},
        K{"8-bit grey", grey, 8},
        K{"16-bit grey", grey, 16},
        K{"1-bit grey with tRNS", grey, 1, false, {}, {}, transparentGrey(1)},
        K{"8-bit grey with tRNS", grey, 8, false, {}, {}, transparentGrey(3)},
        K{"16-bit grey with tRNS", grey, 16, false, {}, {}, transparentGrey(0)},
        K{"8-bit grey and alpha", greyAlpha, 8},
        K{"16-bit grey and alpha", greyAlpha, 16},
        K{"8-bit truecolour", rgb, 8},
        K{"16-bit truecolour", rgb, 16},
        K{"8-bit truecolour with tRNS", rgb, 8, false, {}, {}, transparentColour(0, 0, 0)},
        K{"16-bit truecolour with tRNS", rgb, 16, false, {}, {}, transparentColour(0, 0, 0), true},
        K{"8-bit truecolour and alpha", rgba, 8},
        K{"16-bit truecolour and alpha", rgba, 16},
        K{"1-bit palette, Adam7", palette, 1, true, {{255, 0, 0}, {0, 0, 255}}},
        K{"2-bit grey, Adam7", grey, 2, true},
        K{"4-bit palette with tRNS, Adam7", palette, 4, true, paletteColours(16), {0, 90, 180}},
        K{"8-bit truecolour and alpha, Adam7", rgba, 8, true},
        K{"16-bit truecolour with tRNS, Adam7", rgb, 16, true, {}, {}, transparentColour(0, 0, 0), true},
    };
}

// Channel c of pixel (x, y) at `bitDepth`: stripes and steps that reach
// every level of small depths and many of large ones; whole black runs, so
// a tRNS colour of black (or grey 0, 1 or 3) is met.
int samplePng(const PngKind &kind, int x, int y, int c)
{
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE)
        return kind.palette.size() == 1 ? 0 : (x / 3 + y / 5) % int(kind.palette.size());
    const int levels = 1 << kind.bitDepth;
    if ((x / 11 + y / 7) % 5 == 0)
        return 0;
    const bool alpha = (kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA && c == 1)
                       || (kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA && c == 3);
    const int value = alpha ? (x * 5 + y * 3) : (x * (c + 2) + y * (3 - c) + c * 40);
    return levels <= 256 ? value % levels : (value * 257 + x * 13) % levels;
}

void writePng(const PngKind &kind, const QString &path, int width, int height)
{
    writeWithLibpng(path, width, height, kind.colorType, kind.bitDepth, kind.interlaced,
                    [&kind](int x, int y, int c) { return samplePng(kind, x, y, c); }, kind.palette, kind.paletteAlpha,
                    kind.transparent);
}

// A truecolour kind with a tRNS colour written as truecolour and alpha.
void writeWithAlpha(const PngKind &kind, const QString &path, int width, int height)
{
    const png_color_16 t = *kind.transparent;
    writeWithLibpng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, kind.bitDepth, false,
                    [&kind, t](int x, int y, int c) {
                        if (c < 3)
                            return samplePng(kind, x, y, c);
                        const bool hidden = samplePng(kind, x, y, 0) == t.red && samplePng(kind, x, y, 1) == t.green
                                            && samplePng(kind, x, y, 2) == t.blue;
                        return hidden ? 0 : (1 << kind.bitDepth) - 1;
                    });
}

} // namespace

// Every colour type and bit depth comes out as the image reader decodes it
// (where it decodes it right): whole pixel for pixel (16-bit samples within
// one level), made smaller within one level of Qt's own smooth scaling of
// that picture (two for 16-bit samples), always in a 32-bit format that scales and draws like any
// other. Odd sides put the last pixels of a row inside a byte.
TEST(PictureFile, EveryColourTypeAndBitDepthDecodesAsTheImageReaderGivesIt)
{
    QTemporaryDir dir;
    const QSize size(301, 203);
    for (const PngKind &kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        const QString path = dir.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".png"));
        writePng(kind, path, size.width(), size.height());
        QString referencePath = path;
        if (kind.readerMisreads) {
            referencePath = dir.filePath(QString::fromLatin1(kind.name) + QStringLiteral(" as alpha.png"));
            writeWithAlpha(kind, referencePath, size.width(), size.height());
        }
        const QImage reference(referencePath);
        ASSERT_FALSE(reference.isNull());
        // 16-bit samples: rounded to 8 bits before or after premultiplying,
        // one level more once averaged.
        const int tolerance = kind.bitDepth == 16 ? 1 : 0;
        const int scaledTolerance = 1 + tolerance;

        const std::optional<QImage> whole = PictureFile::readAtMost(path, 0, PictureFile::Fit::truncated);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(isDrawableFormat(*whole)) << "format " << whole->format();
        EXPECT_EQ(whole->hasAlphaChannel(), reference.hasAlphaChannel());
        EXPECT_LE(largestChannelDifference(*whole, reference), tolerance);
        EXPECT_GE(largestChannelDifference(*whole, reference), 0);

        for (const PictureFile::Fit fit : {PictureFile::Fit::truncated, PictureFile::Fit::nearest}) {
            const std::optional<QImage> small = PictureFile::readAtMost(path, 120, fit);
            ASSERT_TRUE(small);
            EXPECT_EQ(small->size(), fit == PictureFile::Fit::truncated ? QSize(120, 80) : QSize(120, 81));
            EXPECT_TRUE(isDrawableFormat(*small)) << "format " << small->format();
            const int difference = largestChannelDifference(*small, smoothThumbnail(referencePath, small->size()));
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, scaledTolerance);
        }

        // The reader of large PNGs agrees.
        const DownsampledPngReader::Result rows = DownsampledPngReader::read(path, 120);
        ASSERT_EQ(rows.status, RowStatus::decoded);
        EXPECT_EQ(rows.image.size(), QSize(120, 81));
        const int difference = largestChannelDifference(rows.image, smoothThumbnail(referencePath, rows.image.size()));
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, scaledTolerance);
    }
}

// Other formats are decoded by the image reader: a 1-bit or palette
// picture (a BMP here) is read whole, brought to 32 bits and then made
// smaller, its colours evenly mixed; one whose full size at 4 bytes a pixel
// passes the reader's allocation limit is refused rather than read.
TEST(PictureFile, AOneBitPictureOfAnotherFormatIsMadeSmallerInItsColours)
{
    QTemporaryDir dir;
    const auto stripes = [&dir](const QString &name, int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, uint(x % 2));
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        EXPECT_EQ(QImageReader(path).imageFormat(), QImage::Format_Mono);
        return path;
    };
    const QString over = stripes(QStringLiteral("over.bmp"), 700, 400); // 1.12 MB at 4 bytes a pixel
    const QString under = stripes(QStringLiteral("under.bmp"), 480, 320); // 0.61 MB
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const std::optional<QImage> refused = PictureFile::readAtMost(over, 120, PictureFile::Fit::truncated);
    const std::optional<QImage> read = PictureFile::readAtMost(under, 120, PictureFile::Fit::truncated);
    QImageReader::setAllocationLimit(limit);
    EXPECT_FALSE(refused);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(120, 80));
    EXPECT_EQ(read->format(), QImage::Format_RGB32);
    for (const QPoint p : {QPoint(0, 0), QPoint(61, 40), QPoint(119, 79)})
        EXPECT_EQ(read->pixel(p), qRgb(115, 30, 115)) << p.x() << "," << p.y();
}

// A 32-bit picture is kept as it is; a 1-bit or palette one (with the
// device pixel ratio the shared cache gives it) becomes one in its colours.
TEST(PictureFile, DrawableKeepsThirtyTwoBitPicturesAndConvertsTheRest)
{
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::red);
    EXPECT_EQ(PictureFile::drawable(opaque).cacheKey(), opaque.cacheKey());
    QImage mono(9, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    mono.fill(0);
    mono.setDevicePixelRatio(0.625);
    const QImage converted = PictureFile::drawable(mono);
    EXPECT_EQ(converted.format(), QImage::Format_RGB32);
    EXPECT_EQ(converted.pixel(8, 2), qRgb(255, 0, 0));
    EXPECT_DOUBLE_EQ(converted.devicePixelRatio(), 0.625);
    QImage indexed(3, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 255, 0)});
    indexed.fill(1);
    EXPECT_EQ(PictureFile::drawable(indexed).format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(PictureFile::drawable(QImage()).isNull());
}

// A picture of more pixels than the program decodes is refused from its
// header in any format; a drawing (SVG) declaring as large a size is drawn
// at the size asked for.
TEST(PictureFile, PicturesPastTheBoundAreRefusedButDrawingsAreDrawnSmall)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("map.svg"));
    QFile drawing(svg);
    ASSERT_TRUE(drawing.open(QIODevice::WriteOnly));
    drawing.write("<svg xmlns='http://www.w3.org/2000/svg' width='20000' height='10000'>"
                  "<rect width='20000' height='10000' fill='#2050c0'/></svg>");
    drawing.close();
    const std::optional<QImage> drawn = PictureFile::readAtMost(svg, 120, PictureFile::Fit::truncated);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(120, 60));
    EXPECT_EQ(drawn->pixel(60, 30), qRgb(0x20, 0x50, 0xc0));

    // A BMP header declaring 20000 × 10000 (200 megapixels).
    QByteArray bmp = QByteArray::fromHex("424d") + QByteArray(52, '\0');
    const auto put = [&bmp](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char(value >> (8 * i));
    };
    put(10, 54);    // pixels' offset
    put(14, 40);    // header size
    put(18, 20000); // width
    put(22, 10000); // height
    bmp[26] = 1;    // planes
    bmp[28] = 24;   // bits a pixel
    const QString large = dir.filePath(QStringLiteral("large.bmp"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    ASSERT_EQ(QImageReader(large).size(), QSize(20000, 10000));
    QString refusal;
    EXPECT_FALSE(PictureFile::readAtMost(large, 120, PictureFile::Fit::truncated, &refusal));
    EXPECT_EQ(refusal, QStringLiteral("图片过大（20000 × 10000 像素）"));
}

// The photos and scans of a current phone or scanner are read at the size
// asked for, a PNG row by row and a JPEG decoded scaled, never whole; read
// whole (past the memory bound at 4 bytes a pixel) or past the work bound
// (a 60000 × 60000 bomb), a picture is refused and the user told why.
TEST(PictureFile, PhotosAndScansOfAPhoneOrScannerAreReadAtTheSizeAsked)
{
    const PhonePictures::KeptAllocationLimit kept;
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    QTemporaryDir dir;
    for (const PhonePictures::Picture &picture : PhonePictures::pictures) {
        SCOPED_TRACE(picture.name);
        const QString path = PhonePictures::writtenIn(dir.path(), picture);
        ASSERT_FALSE(path.isEmpty());
        QString refusal;
        const std::optional<QImage> read = PictureFile::readAtMost(path, 1200, PictureFile::Fit::nearest, &refusal);
        ASSERT_TRUE(read) << refusal.toStdString();
        EXPECT_EQ(read->size(), DownsampledPngReader::downsampledSize(picture.size, 1200));
        EXPECT_TRUE(PhonePictures::showsHalves(*read, picture));
        EXPECT_TRUE(refusal.isEmpty());

        EXPECT_FALSE(PictureFile::readAtMost(path, 0, PictureFile::Fit::nearest, &refusal)) << "whole";
        EXPECT_EQ(refusal, QStringLiteral("图片过大（%1 × %2 像素）").arg(picture.size.width()).arg(picture.size.height()));
    }
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(LargePng::writeBomb(bomb, 60000));
    QString refusal;
    EXPECT_FALSE(PictureFile::readAtMost(bomb, 400, PictureFile::Fit::nearest, &refusal));
    EXPECT_EQ(refusal, QStringLiteral("图片过大（60000 × 60000 像素）"));
}

// A TIFF the reader holds whole is budgeted at the bytes a pixel it holds it
// in: a 16-bit one (8 bytes a pixel) past the reader's limit is refused
// with its size, where budgeting 4 let the reader fail with no word of why;
// the same picture at 8 bits is read. A HEIC or AVIF photo, which no
// installed reader plugin reads, names its format.
TEST(PictureFile, WhatCannotBeHeldOrReadSaysWhy)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.tif"));
    const QString narrow = dir.filePath(QStringLiteral("narrow.tif"));
    // 150,000 pixels: 0.6 MB at 4 bytes a pixel, 1.2 MB at 8; the limit 1 MiB.
    ASSERT_TRUE(OtherPictureFormats::writeFlatTiff(wide, 500, 300, 16));
    ASSERT_TRUE(OtherPictureFormats::writeFlatTiff(narrow, 500, 300, 8));
    ASSERT_EQ(ImageDecodeBound::bytesPerPixel(QImageReader(wide).imageFormat()), 8u);
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    struct Case {
        const char *name;
        QString path;
        int maxPixelSize;
        QString refusal; // empty: read
    };
    const Case cases[] = {
        {"16 bits, whole", wide, 0, QStringLiteral("图片过大（500 × 300 像素）")},
        {"16 bits, smaller", wide, 120, QStringLiteral("图片过大（500 × 300 像素）")},
        {"8 bits, smaller", narrow, 120, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString refusal;
        const std::optional<QImage> read = PictureFile::readAtMost(c.path, c.maxPixelSize, PictureFile::Fit::truncated,
                                                                    &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(PictureFile::sizeRefusal(c.path).value_or(QString()), c.refusal);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->size(), QSize(120, 72));
            EXPECT_EQ(read->pixel(60, 36), qRgb(128, 128, 128));
        } else {
            EXPECT_FALSE(read);
        }
    }
    QImageReader::setAllocationLimit(limit);

    const struct {
        const char *name;
        QByteArray brand;
        QByteArray compatible;
        QString refusal;
    } formats[] = {
        {"photo.heic", "heic", "mif1heic", QStringLiteral("不支持 HEIC 格式的图片。")},
        {"still.heif", "mif1", "mif1miaf", QStringLiteral("不支持 HEIF 格式的图片。")},
        {"photo.avif", "avif", "avifmif1miaf", QStringLiteral("不支持 AVIF 格式的图片。")},
        {"generic.avif", "mif1", "avifmiaf", QStringLiteral("不支持 AVIF 格式的图片。")},
        {"clip.mp4", "isom", "isomiso2mp41", QString()},
    };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(OtherPictureFormats::writeMediaPicture(path, f.brand, f.compatible));
        QString refusal;
        EXPECT_FALSE(PictureFile::readAtMost(path, 120, PictureFile::Fit::nearest, &refusal));
        EXPECT_EQ(refusal, f.refusal);
        EXPECT_EQ(PictureFile::sizeRefusal(path).value_or(QString()), f.refusal);
    }
}
