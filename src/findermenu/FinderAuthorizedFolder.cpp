/*
 * Stores the authorised folders as compact JSON, reads them back, and finds the folder behind a
 * record. Writer and reader use the same three keys, so a key renamed in one must be renamed in
 * the other. The lookup works from bookmarkData alone and ignores path.
 */
#include "findermenu/FinderAuthorizedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray FinderAuthorizedFolder::listToJson(const QList<FinderAuthorizedFolder> &folders)
{
    QJsonArray array;
    for (const FinderAuthorizedFolder &folder : folders) {
        array.append(QJsonObject{
            {QStringLiteral("id"), folder.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("path"), folder.path},
            {QStringLiteral("bookmarkData"), QString::fromLatin1(folder.bookmarkData.toBase64())},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// One bad record rejects the whole list, while "[]" gives an empty list rather than nothing.
std::optional<QList<FinderAuthorizedFolder>> FinderAuthorizedFolder::listFromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<FinderAuthorizedFolder> folders;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject o = value.toObject();
        const QJsonValue id = o.value(QLatin1String("id"));
        const QJsonValue path = o.value(QLatin1String("path"));
        const QJsonValue bookmark = o.value(QLatin1String("bookmarkData"));
        // A value that is no object was read above as an empty object, so isObject is still tested
        // here.
        if (!value.isObject() || !id.isString() || !path.isString() || !bookmark.isString())
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(id.toString());
        const auto data = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // An empty bookmark string decodes without error and is accepted; resolve() then answers
        // nothing for it.
        if (uuid.isNull() || !data)
            return std::nullopt;
        folders.append({uuid, path.toString(), *data});
    }
    return folders;
}

std::optional<QString> FinderAuthorizedFolder::resolve() const
{
    const QString target = QString::fromUtf8(bookmarkData);
    if (target.isEmpty() || !QDir::isAbsolutePath(target) || !QFileInfo(target).isDir())
        return std::nullopt;
    return QDir::cleanPath(target);
}
