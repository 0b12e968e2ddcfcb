#pragma once

// Large PNGs written row by row through libpng (no full-size image in
// memory, rows of one colour run-length coded), fast enough for a test:
// an 8000 × 8000 picture, interlaced or not, in well under a second.

#include <QFile>
#include <QRgb>
#include <QString>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace LargePng {

// How the pixels of writeHalves() are stored.
enum class Samples {
    rgb8,   // 8-bit RGB
    rgba16, // 16-bit RGBA (each 8-bit value v as v · 257, so it rounds back to v)
};

// `width` × `height`: the left half `left`, the right half `right`.
inline bool writeHalves(const QString &path, int width, int height, bool interlaced, QRgb left, QRgb right,
                        Samples samples = Samples::rgb8)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wbe");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        const bool wide = samples == Samples::rgba16;
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), wide ? 16 : 8,
                     wide ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        const int channels = wide ? 4 : 3;
        const int bytesPerSample = wide ? 2 : 1;
        std::vector<png_byte> row(size_t(width) * size_t(channels * bytesPerSample));
        png_byte *out = row.data();
        for (int x = 0; x < width; ++x) {
            const QRgb colour = x < width / 2 ? left : right;
            const int values[] = {qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour)};
            for (int c = 0; c < channels; ++c) {
                // Big-endian 16-bit v · 257: both bytes v.
                for (int b = 0; b < bytesPerSample; ++b)
                    *out++ = png_byte(values[c]);
            }
        }
        const int passes = interlaced ? png_set_interlace_handling(png) : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < height; ++y)
                png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

// A valid `side` × `side` 1-bit grey picture of one colour: a few megabytes
// of file for billions of pixels (a "decompression bomb").
inline bool writeBomb(const QString &path, int side)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wbe");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        std::vector<png_byte> row((size_t(side) + 7) / 8, 0);
        for (int y = 0; y < side; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

} // namespace LargePng
