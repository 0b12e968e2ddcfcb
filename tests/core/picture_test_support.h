#pragma once

// Pictures for the decoding tests: PNGs written through libpng, for the
// kinds the image writer does not produce (grey with alpha, low bit depths,
// tRNS on grey and truecolour, Adam7), and how far a decoded picture is from
// what Qt's own reader and scaling make of it.

#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

// `sample(x, y, c)` gives channel c of pixel (x, y) at the file's bit depth
// (the palette index for palette pictures). `transparent` is the tRNS colour
// of a grey (its `gray`) or truecolour picture.
inline void writeWithLibpng(const QString &path, int width, int height, int colorType, int bitDepth, bool interlaced,
                            const std::function<int(int, int, int)> &sample,
                            const std::vector<png_color> &palette = {},
                            const std::vector<png_byte> &paletteAlpha = {},
                            std::optional<png_color_16> transparent = std::nullopt)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    if (transparent)
        png_set_tRNS(png, info, nullptr, 0, &*transparent);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int value = sample(x, y, c);
                const int bit = (x * channels + c) * bitDepth;
                png_byte *row = rows[size_t(y)].data();
                if (bitDepth == 16) {
                    row[bit / 8] = png_byte(value >> 8);
                    row[bit / 8 + 1] = png_byte(value);
                } else {
                    row[bit / 8] |= png_byte(value << (8 - bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Largest difference of one channel between two images, both taken as
// premultiplied ARGB (-1 when the sizes differ).
inline int largestChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            largest = std::max({largest, std::abs(qRed(p[col]) - qRed(q[col])),
                                std::abs(qGreen(p[col]) - qGreen(q[col])), std::abs(qBlue(p[col]) - qBlue(q[col])),
                                std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return largest;
}

// The whole picture as the image reader decodes it, scaled smoothly in
// premultiplied 8-bit ARGB (Qt's own area averaging).
inline QImage smoothThumbnail(const QString &path, QSize size)
{
    return QImage(path)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
