#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Reads a PNG straight to a smaller size with libpng. Rows are inflated one
// at a time and folded into the result with an area (box) filter, so the
// memory used is a few source rows plus the result, whatever the picture's
// size, and no full-size image is ever built; only an interlaced (Adam7)
// picture, whose passes before the last each add to every even row, has
// those rows (half the picture, at 8 bits a channel) inflated first. Any
// thread.
//
// Every colour type and bit depth as the PNG format defines them and as the
// image reader gives them (no gamma correction; 1-, 2- and 4-bit palettes
// and grey levels, tRNS transparency, and 16-bit samples rounded to 8-bit
// RGB or RGBA), except where that reader is wrong: it misreads 16-bit
// truecolour with a tRNS colour. Transparent pictures are averaged
// premultiplied, so the hidden colour of transparent pixels never bleeds
// into the edges.
namespace DownsampledPngReader {

enum class Status {
    decoded,    // `image` holds the result
    notHandled, // not for this reader: decode the file another way
    failed,     // a damaged or truncated PNG, or one over the size limit
};

struct Result {
    Status status = Status::notHandled;
    // Format_RGB32 for opaque pictures, else Format_ARGB32_Premultiplied.
    QImage image;
    // Failed from the header, past ImageDecodeBound's bounds: the
    // picture's size (else empty).
    QSize refusedSize;
};

// `source` brought down to `maxPixelSize` on its longer side: aspect kept,
// each side rounded to the nearest pixel and at least 1.
QSize downsampledSize(QSize source, int maxPixelSize);

// The PNG at `path` at downsampledSize(). Not handled: files that are not
// regular files (never opened in a way that could block), files that are not
// PNGs, pictures already within `maxPixelSize` and sides over 65535 pixels.
// Failed: damaged or truncated data, pictures over ImageDecodeBound's work
// bound, and reads whose result (at 4 bytes a pixel) and, for an interlaced
// picture, even rows (at 8 bits a channel) would pass the image reader's
// allocation limit: refused from the header, before any pixel is read.
Result read(const QString &path, int maxPixelSize);

// The PNG at `path` at `sizeFor(its size)`, which is at most that size (the
// whole picture when equal). Not handled and failed as read(), and sizes
// that are empty or larger than the picture are not handled either.
Result readAtSize(const QString &path, const std::function<QSize(QSize)> &sizeFor);

// readAtSize() of the regular file open as `descriptor` (a file opened by
// its name's bytes), read from its start through a duplicate: the
// descriptor stays open, its offset moved.
Result readDescriptorAtSize(int descriptor, const std::function<QSize(QSize)> &sizeFor);

// read() of a PNG held in memory (a copied picture).
Result readData(const QByteArray &data, int maxPixelSize);

} // namespace DownsampledPngReader
