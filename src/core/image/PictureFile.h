#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Pictures read from files with the image reader, at most a given size.
// Only regular files are read, opened without blocking (a pipe or device
// would otherwise hold the reading thread for good). Any thread.
namespace PictureFile {

// How the reader's size is brought within the bound (aspect kept, at least
// one pixel a side).
enum class Fit {
    truncated, // each side rounded down, as QSize::scaled does
    nearest,   // each side rounded to the nearest pixel
};

// The picture at `path`, turned upright as its metadata asks, with its
// longer side at most `maxPixelSize` (no bound when `maxPixelSize` is not
// positive). Nothing for files that are missing, not regular, too large or
// not pictures the reader knows.
std::optional<QImage> readAtMost(const QString &path, int maxPixelSize, Fit fit);

} // namespace PictureFile
