#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

// Where the image card's pictures come from. The source is a path (the
// stored bookmark is the path stand-in the shelf uses: the path's bytes, so
// a moved folder is not followed). A folder lists its direct children that
// are regular, not hidden files whose type by name is an image, sorted by
// name with numbers compared by value. A single file counts only when it is
// a regular file (a FIFO or device named like a picture would block the
// load) of an image type. Listing works on any thread.
namespace ImageCardSourceAccess {

// The path of the source: the bookmark's path when it names one, else the
// trimmed path; none when both are empty.
std::optional<QString> resolvePath(const QString &path, const QByteArray &bookmarkData);
// The pictures of a file or folder, sorted; empty when there are none.
QStringList imagePaths(const QString &source);
// Shuffled with a system random generator.
QStringList shuffled(QStringList paths);
// A new pass of a slideshow: shuffled, and never starting with `current`.
QStringList nextPass(QStringList paths, const QString &current);

} // namespace ImageCardSourceAccess
