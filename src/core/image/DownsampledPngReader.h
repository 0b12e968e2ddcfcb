#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reads a PNG straight to a smaller size. Rows are inflated one at a time
// and folded into the result with an area (box) filter, so the memory used
// is a few source rows plus the result, whatever the picture's size, and no
// full-size image is ever built. Any thread.
//
// Colours as the image reader gives them (no gamma correction; palettes,
// grey levels, tRNS transparency and 16-bit samples brought to 8-bit RGB or
// RGBA). Transparent pictures are averaged premultiplied, so the hidden
// colour of transparent pixels never bleeds into the edges.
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
};

// `source` brought down to `maxPixelSize` on its longer side: aspect kept,
// each side rounded to the nearest pixel and at least 1.
QSize downsampledSize(QSize source, int maxPixelSize);

// The PNG at `path` at downsampledSize(). Not handled: files that are not
// regular files (never opened in a way that could block), files that are not
// PNGs, pictures already within `maxPixelSize`, interlaced (Adam7) PNGs and
// sides over 65535 pixels. Failed: damaged or truncated data, and pictures
// whose full size would pass the image reader's allocation limit
// (QImageReader::allocationLimit(), counted at 4 bytes a pixel): refused
// from the header, before any pixel is read.
Result read(const QString &path, int maxPixelSize);

} // namespace DownsampledPngReader
