#pragma once

#include <QByteArray>
#include <QString>

// File-system paths are bytes; a folder's name need not be UTF-8. The menu
// carries paths as text with every byte kept: valid UTF-8 reads as itself,
// and each byte that is not part of valid UTF-8 becomes one lone low
// surrogate, U+DC80 to U+DCFF (which no UTF-8 decodes to), so that
// `toNative(fromNative(b)) == b` for any bytes. Such text is never shown
// as it stands (`forDisplay`) nor written with a UTF-8 encoder (the JSON
// form of a request carries the bytes besides).
namespace FinderNativePath {
QString fromNative(const QByteArray &bytes);
QByteArray toNative(const QString &path);
// Whether the text holds bytes that are not UTF-8.
bool hasRawBytes(const QString &path);
// For people: each raw byte as U+FFFD.
QString forDisplay(const QString &path);
} // namespace FinderNativePath
