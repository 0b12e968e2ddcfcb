/*
 * Finds the default folder of the file shelf and converts its record to and from the stored
 * dictionary. encode() and decode() share the key constants below, so what one writes the other
 * finds. Decoding is all or nothing: one value of the wrong type rejects the whole record.
 */
#include "core/settings/FileDataLocation.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const QString kUrl = QStringLiteral("url");
const QString kBookmark = QStringLiteral("bookmark");
const QString kUsesDocumentsFolder = QStringLiteral("usesDocumentsFolder");
const QString kRelativeSubpath = QStringLiteral("relativeSubpath");
} // namespace

QString FileDataLocation::documentsDirectory()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    // Cleaning drops a trailing slash, so defaultLocation() can append a path that begins with
    // one.
    return QDir::cleanPath(documents);
}

FileDataLocation FileDataLocation::defaultLocation()
{
    FileDataLocation location;
    location.url = QUrl::fromLocalFile(documentsDirectory() + QStringLiteral("/Tarrowin/FileData/"));
    return location;
}

QVariantMap FileDataLocation::encode() const
{
    QVariantMap map;
    // Full encoding matches the strict parsing in decode(): a space is written as "%20", which
    // strict mode accepts.
    map.insert(kUrl, url.toString(QUrl::FullyEncoded));
    if (bookmark)
        map.insert(kBookmark, *bookmark);
    map.insert(kUsesDocumentsFolder, usesDocumentsFolder);
    if (relativeSubpath)
        map.insert(kRelativeSubpath, *relativeSubpath);
    return map;
}

std::optional<FileDataLocation> FileDataLocation::decode(const QVariantMap &dictionary)
{
    const QVariant urlValue = dictionary.value(kUrl);
    // A missing key gives an invalid QVariant, whose type is not QString, so this test covers
    // absent and mistyped values alike.
    if (urlValue.typeId() != QMetaType::QString)
        return std::nullopt;
    const QUrl url(urlValue.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;

    const QVariant uses = dictionary.value(kUsesDocumentsFolder);
    if (uses.typeId() != QMetaType::Bool)
        return std::nullopt;

    FileDataLocation location;
    location.url = url;
    location.usesDocumentsFolder = uses.toBool();

    // A member that is absent or null counts as not present.
    if (const QVariant bookmark = dictionary.value(kBookmark); bookmark.isValid()) {
        // Skipping a mistyped bookmark instead would turn an authorised location into an
        // unauthorised one without notice.
        if (bookmark.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        location.bookmark = bookmark.toByteArray();
    }
    if (const QVariant subpath = dictionary.value(kRelativeSubpath); subpath.isValid()) {
        if (subpath.typeId() != QMetaType::QString)
            return std::nullopt;
        location.relativeSubpath = subpath.toString();
    }
    return location;
}
