#pragma once

// The pictures a current phone or scanner makes, written at test time at
// little cost: PNGs row by row (LargePng), and a grey baseline JPEG whose
// blocks are each of one level, coded straight (no pixel is transformed:
// about 0.4 MB for 108 megapixels, written in milliseconds). Each is two
// halves side by side, `left` and `right`.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRgb>
#include <QSize>
#include <QString>

#include <vector>

#include <gtest/gtest.h>

#include "support/LargePng.h"

namespace PhonePictures {

enum class Format { png, jpeg };

struct Picture {
    const char *name;
    QSize size;
    Format format;
    QRgb left;
    QRgb right;
};

// A 100-megapixel PNG, a 600-dpi A3 scan (69.6 megapixels) and a phone's
// 108-megapixel JPEG.
inline const Picture pictures[] = {
    {"phone-100mp.png", QSize(10000, 10000), Format::png, qRgb(250, 250, 250), qRgb(20, 20, 200)},
    {"scan-a3-600dpi.png", QSize(7016, 9921), Format::png, qRgb(20, 200, 20), qRgb(250, 250, 250)},
    {"phone-108mp.jpg", QSize(12000, 9000), Format::jpeg, qRgb(240, 240, 240), qRgb(40, 40, 40)},
};

namespace detail {

// Entropy-coded bits, 0xFF bytes stuffed with 0x00 as the format asks.
struct BitWriter {
    QByteArray bytes;
    quint32 buffer = 0;
    int count = 0;
    void put(quint32 bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            buffer = (buffer << 1) | ((bits >> i) & 1);
            if (++count == 8) {
                bytes.append(char(buffer));
                if (buffer == 0xFF)
                    bytes.append('\0');
                buffer = 0;
                count = 0;
            }
        }
    }
    void flush()
    {
        while (count != 0)
            put(1, 1); // padded with ones
    }
};

inline int category(int value)
{
    int magnitude = value < 0 ? -value : value;
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

} // namespace detail

// A grey baseline JPEG of `size`, its left half of grey level `left`, the
// rest `right` (the half rounded to whole 8-pixel blocks).
inline QByteArray greyJpeg(QSize size, int left, int right)
{
    const int columns = (size.width() + 7) / 8;
    const int rows = (size.height() + 7) / 8;
    const int split = (size.width() / 2 + 7) / 8;
    // Every block holds its level in its DC coefficient alone (quantized by
    // 1): the mean 128 + DC / 8.
    const int leftDc = 8 * (left - 128);
    const int rightDc = 8 * (right - 128);
    // Huffman tables: a DC difference of category c (0 … 11) coded in c + 1
    // bits; AC: the end of block alone, "0".
    QByteArray out;
    const auto marker = [&out](quint8 code, const QByteArray &body) {
        out.append(char(0xFF));
        out.append(char(code));
        const int length = int(body.size()) + 2;
        out.append(char(length >> 8));
        out.append(char(length & 0xFF));
        out.append(body);
    };
    out.append(char(0xFF));
    out.append(char(0xD8));
    marker(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame;
    frame.append(char(8));
    frame.append(char(size.height() >> 8));
    frame.append(char(size.height() & 0xFF));
    frame.append(char(size.width() >> 8));
    frame.append(char(size.width() & 0xFF));
    frame.append(char(1));
    frame.append(char(1));
    frame.append(char(0x11));
    frame.append(char(0));
    marker(0xC0, frame);
    QByteArray dcBits(16, '\0');
    QByteArray dcValues;
    for (int c = 0; c <= 11; ++c) {
        dcBits[c] = 1; // one code of length c + 1
        dcValues.append(char(c));
    }
    marker(0xC4, QByteArray(1, char(0x00)) + dcBits + dcValues);
    QByteArray acBits(16, '\0');
    acBits[0] = 1;
    marker(0xC4, QByteArray(1, char(0x10)) + acBits + QByteArray(1, '\0'));
    marker(0xDA, QByteArray::fromHex("01010000" "3F00"));

    // The canonical codes: "0", "10", "110", … (each the previous plus one,
    // shifted left once).
    std::vector<quint32> dcCode(12);
    std::vector<int> dcLength(12);
    quint32 code = 0;
    for (int c = 0; c <= 11; ++c) {
        dcLength[c] = c + 1;
        dcCode[c] = code;
        code = (code + 1) << 1;
    }
    detail::BitWriter bits;
    bits.bytes.reserve(rows * columns / 4 + 1024);
    int predicted = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int dc = x < split ? leftDc : rightDc;
            const int difference = dc - predicted;
            predicted = dc;
            const int c = detail::category(difference);
            bits.put(dcCode[c], dcLength[c]);
            if (c > 0)
                bits.put(quint32(difference > 0 ? difference : difference + (1 << c) - 1), c);
            bits.put(0, 1); // end of block
        }
    }
    bits.flush();
    out.append(bits.bytes);
    out.append(char(0xFF));
    out.append(char(0xD9));
    return out;
}

// Writes `picture` to `path`.
inline bool write(const QString &path, const Picture &picture)
{
    if (picture.format == Format::png)
        return LargePng::writeHalves(path, picture.size.width(), picture.size.height(), false, picture.left,
                                     picture.right);
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(greyJpeg(picture.size, qRed(picture.left), qRed(picture.right))) > 0 && file.flush();
}

// `picture` written into `folder` under its name: its path, empty when it
// could not be written.
inline QString writtenIn(const QString &folder, const Picture &picture)
{
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(picture.name);
    return write(path, picture) ? path : QString();
}

inline QString mimeType(const Picture &picture)
{
    return picture.format == Format::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

// Whether `image` shows `picture`'s halves: a quarter of its width in from
// either side, on its middle row.
inline ::testing::AssertionResult showsHalves(const QImage &image, const Picture &picture)
{
    if (image.isNull())
        return ::testing::AssertionFailure() << "no picture";
    const QRgb left = image.pixel(image.width() / 4, image.height() / 2);
    const QRgb right = image.pixel(image.width() * 3 / 4, image.height() / 2);
    if (left == picture.left && right == picture.right)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "halves " << left << " and " << right << ", not "
                                         << picture.left << " and " << picture.right;
}

// Gives the image reader's allocation limit back as it was when it was made.
struct KeptAllocationLimit {
    const int limit = QImageReader::allocationLimit();
    ~KeptAllocationLimit() { QImageReader::setAllocationLimit(limit); }
};

} // namespace PhonePictures
