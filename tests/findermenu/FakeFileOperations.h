/*
 * Creates files for real unless a test has set a refusal. A denied folder is checked before the
 * general failure text, and the base class runs only when neither applies. Each override holds the
 * mutex for its whole call.
 */
#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

#include "findermenu/FinderFileTemplateBuilder.h"

// Real file operations, with chosen folders denied (the tests run as root,
// where nothing is) and chosen names failing.
class FakeFileOperations : public FinderFileOperations {
public:
    CreateResult createNew(const QString &path, const QByteArray &bytes) override
    {
        QMutexLocker lock(&mutex);
        attempts.append(path);
        // The match is on the exact parent folder: denying /a/b refuses /a/b/x but not /a/b/c/x.
        const QString folder = path.left(path.lastIndexOf('/'));
        if (deniedFolders.contains(folder))
            return {CreateStatus::denied, {}};
        if (!failure.isEmpty())
            return {CreateStatus::failed, failure};
        return FinderFileOperations::createNew(path, bytes);
    }
    bool isWritable(const QString &path) const override
    {
        QMutexLocker lock(&mutex);
        return !readOnlyFolders.contains(path) && FinderFileOperations::isWritable(path);
    }

    mutable QMutex mutex;
    QSet<QString> deniedFolders;
    QSet<QString> readOnlyFolders;
    QString failure;
    QStringList attempts;
};
