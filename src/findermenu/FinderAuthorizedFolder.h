#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A folder the user authorised for the file-manager menu. On Linux the
// bookmark is the folder's UTF-8 path: it resolves while that is a folder
// and is never stale.
struct FinderAuthorizedFolder {
    QUuid id;
    QString path;
    QByteArray bookmarkData;

    // The stored JSON array ("id" upper-case, "path", "bookmarkData" as
    // base64); nothing when any record lacks a key or has the wrong kind.
    static QByteArray listToJson(const QList<FinderAuthorizedFolder> &folders);
    static std::optional<QList<FinderAuthorizedFolder>> listFromJson(const QByteArray &json);

    // The folder the bookmark names, when it is one.
    std::optional<QString> resolve() const;

    friend bool operator==(const FinderAuthorizedFolder &, const FinderAuthorizedFolder &) = default;
};
