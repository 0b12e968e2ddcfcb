#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// How large a picture the program decodes. Two bounds, both checked from a
// picture's header before any pixel is read:
// - work: a picture of more than maximumSourcePixels is refused whatever
//   size it is shown at. Every photo or scan a user holds passes (a phone's
//   200 megapixels, an A3 page scanned at 1200 dpi, 278); a 60000 × 60000
//   "bomb" of a few megabytes, which would take minutes of inflating, does
//   not. A picture read at a smaller size never holds its full size: PNG
//   rows are folded into the result as they are read, and a JPEG is
//   decoded scaled;
// - memory: what one decode holds at once (the result, and a picture read
//   whole before it is scaled) stays within the image reader's allocation
//   limit, which the program sets to maximumBytes when it starts.
namespace ImageDecodeBound {

// The most one decode may hold: a full-size picture of 64 Mi pixels at 4
// bytes a pixel.
constexpr qint64 maximumBytes = 256LL * 1024 * 1024;
constexpr qint64 maximumSourcePixels = 400LL * 1000 * 1000;
// The longest side decoded: no photo, scan or panorama is longer (a
// 200-megapixel panorama of 8:1 is 40000 pixels long).
constexpr qint64 maximumSourceSide = 256LL * 1024;

// Whether a picture of `width` × `height` may be decoded at all.
bool allowsSource(quint64 width, quint64 height);
inline bool allowsSource(QSize size)
{
    return size.width() > 0 && size.height() > 0 && allowsSource(quint64(size.width()), quint64(size.height()));
}

// Whether holding `bytes` at once is within the image reader's current
// allocation limit (no limit when it is 0).
bool allowsHolding(quint64 bytes);

// What a pixel costs while the image reader holds a picture whole in
// `format`, the one it says it gives: 8 bytes for 16 bits a channel, 16 for
// floating point, never less than the 4 it is brought to after (also when
// the reader does not say).
quint64 bytesPerPixel(QImage::Format format);

// Whether a picture of `size` may be held whole in `format` (see
// bytesPerPixel()).
inline bool allowsHoldingWhole(QSize size, QImage::Format format = QImage::Format_Invalid)
{
    return allowsHolding(quint64(qMax(size.width(), 0)) * quint64(qMax(size.height(), 0)) * bytesPerPixel(format));
}

// What the user is told of a picture refused by these bounds:
// "图片过大（W × H 像素）".
QString tooLargeText(QSize size);

// Raises the image reader's process-wide allocation limit to maximumBytes
// (a larger limit, or none, is kept). Called at start, before any picture
// is read on another thread, and by the owners of full decodes.
void applyToImageReader();

} // namespace ImageDecodeBound
