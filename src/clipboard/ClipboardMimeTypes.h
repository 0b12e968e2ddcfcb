#pragma once

#include <QString>
#include <QStringList>

// The clipboard types the history reads and writes.
namespace ClipboardMimeTypes {

inline const QString uriList = QStringLiteral("text/uri-list");
inline const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
inline const QString png = QStringLiteral("image/png");
inline const QString tiff = QStringLiteral("image/tiff");
inline const QString rtf = QStringLiteral("text/rtf");
inline const QString applicationRtf = QStringLiteral("application/rtf");
inline const QString html = QStringLiteral("text/html");
inline const QString plainText = QStringLiteral("text/plain");
inline const QString plainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");

inline const QStringList &rtfTypes()
{
    static const QStringList types = {rtf, applicationRtf};
    return types;
}

inline QString firstOf(const QStringList &offered, const QStringList &wanted)
{
    for (const QString &type : wanted)
        if (offered.contains(type))
            return type;
    return {};
}

// TIFF, else any other image type but PNG.
inline QString firstImageType(const QStringList &offered)
{
    if (offered.contains(tiff))
        return tiff;
    for (const QString &type : offered)
        if (type.startsWith(QLatin1String("image/")) && type != png)
            return type;
    return {};
}

inline bool hasTextType(const QStringList &offered)
{
    for (const QString &type : offered)
        if (type == plainText || type.startsWith(QLatin1String("text/plain;")) || type == QLatin1String("UTF8_STRING")
            || type == QLatin1String("STRING"))
            return true;
    return false;
}

} // namespace ClipboardMimeTypes
