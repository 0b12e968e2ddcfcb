/*
 * Sorts a MIME type into a filter category by the type's own name and its ancestors in the MIME
 * database. The tests run in a fixed order and the first match wins; whatever matches none is
 * "other".
 */
#include "shelf/FileCategory.h"

#include <QMimeDatabase>
#include <QMimeType>

// Compound documents (word processing, spreadsheets, presentations, rich
// text) count as documents like text and PDF.
bool FileCategories::isCompositeDocument(const QMimeType &type)
{
    static const char *const documentTypes[] = {
        "application/pdf",
        "application/rtf",
        "application/msword",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.oasis.opendocument.presentation",
        "application/epub+zip",
    };
    // inherits() also accepts types derived from a listed one, so variants need no line of their
    // own.
    for (const char *name : documentTypes)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

FileCategory FileCategories::category(const QString &typeIdentifier, bool isDirectory)
{
    if (isDirectory)
        return FileCategory::other;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(typeIdentifier);
    // A name the database does not know gives an invalid type.
    if (!type.isValid())
        return FileCategory::other;
    auto conformsTo = [&type](const char *prefix) {
        const QString p = QString::fromLatin1(prefix);
        if (type.name().startsWith(p))
            return true;
        for (const QString &ancestor : type.allAncestors())
            if (ancestor.startsWith(p))
                return true;
        return false;
    };
    // Pictures are tested before text on purpose: image/svg+xml descends from application/xml and
    // so from text/plain, and would otherwise count as a document.
    if (conformsTo("image/"))
        return FileCategory::image;
    if (conformsTo("video/"))
        return FileCategory::video;
    if (conformsTo("audio/"))
        return FileCategory::audio;
    if (conformsTo("text/") || isCompositeDocument(type))
        return FileCategory::document;
    return FileCategory::other;
}
