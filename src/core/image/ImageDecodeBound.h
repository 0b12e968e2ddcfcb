#pragma once

#include <QSize>
#include <QtGlobal>

// How large a picture the program decodes. Two bounds, both checked from a
// picture's header before any pixel is read:
// - work: a picture of more than maximumSourcePixels is refused whatever
//   size it is shown at (a 60000 × 60000 "bomb" of a few megabytes would
//   otherwise take minutes of inflating);
// - memory: what one decode holds at once (the result, and a picture read
//   whole before it is scaled) stays within the image reader's allocation
//   limit, which the program sets to maximumBytes when it starts.
namespace ImageDecodeBound {

// The most one decode may hold: a full-size picture of maximumSourcePixels
// at 4 bytes a pixel.
constexpr qint64 maximumBytes = 256LL * 1024 * 1024;
constexpr qint64 maximumSourcePixels = maximumBytes / 4;

// Whether a picture of `width` × `height` may be decoded at all.
bool allowsSource(quint64 width, quint64 height);
inline bool allowsSource(QSize size)
{
    return size.width() > 0 && size.height() > 0 && allowsSource(quint64(size.width()), quint64(size.height()));
}

// Whether holding `bytes` at once is within the image reader's current
// allocation limit (no limit when it is 0).
bool allowsHolding(quint64 bytes);

// Raises the image reader's process-wide allocation limit to maximumBytes
// (a larger limit, or none, is kept). Called at start, before any picture
// is read on another thread, and by the owners of full decodes.
void applyToImageReader();

} // namespace ImageDecodeBound
