#pragma once

#include <QFile>
#include <QImage>
#include <QString>

#include <functional>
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
// positive), as drawable() gives it. Nothing for files that are missing, not
// regular, too large or not pictures the reader knows, for pictures over
// ImageDecodeBound's work bound, and for pictures whose full size in the
// format the reader gives them (4 bytes a pixel, 8 for 16 bits a channel)
// would pass the image reader's allocation limit when they must be read
// whole (a format the reader cannot read scaled, or one it scales wrongly,
// see readFile()). Where a picture is refused for its size, or is in a
// format known but not read (HEIC, AVIF), `refusal` (when given) gets what
// the user is told; it is left as it is otherwise.
std::optional<QImage> readAtMost(const QString &path, int maxPixelSize, Fit fit, QString *refusal = nullptr);

// The picture in `file` (a regular file open for reading), read from its
// start, turned upright, at `sizeFor(its stored size)` (which is at most
// that size; the whole picture when equal), as drawable() gives it. A PNG is
// read row by row straight at that size; another picture by the image
// reader, scaled while it is decoded where the reader can (a JPEG), else
// read whole and scaled after within the memory bound. Refused and
// `refusal` as readAtMost().
std::optional<QImage> readFile(QFile &file, const std::function<QSize(QSize)> &sizeFor, QString *refusal = nullptr);

// What the user is told of the picture at `path` when its header gives a
// size past ImageDecodeBound's work bound, or one too large to hold whole
// where it must be read whole ("图片过大（W × H 像素）"), or names a format
// known but not read (unsupportedFormatText()); else nothing. Reads the
// header only.
std::optional<QString> sizeRefusal(const QString &path);

// What the user is told of a picture in a format that is not read:
// "不支持 HEIC 格式的图片。".
QString unsupportedFormatText(const QString &formatName);

// `image` in a format that is scaled and drawn like any other:
// Format_RGB32 when it is opaque, else Format_ARGB32_Premultiplied (an
// image already in one of these is returned as it is). The reader gives
// 1-, 2- and 4-bit pictures and palettes as Mono or Indexed8 images, which
// Qt's smooth scaling gets wrong (a lost palette, dithered noise, jagged
// steps) and, with a device pixel ratio set, crashes on.
QImage drawable(QImage image);

} // namespace PictureFile
