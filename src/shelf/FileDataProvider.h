#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "shelf/FileImportResult.h"

struct FileDataLocation;

// The file shelf's model. Its import is a static, synchronous operation that
// may run on any thread (the island runs it off the main thread).
class FileDataProvider {
public:
    // Copies the dropped items into the location's shelf root (never moving,
    // never overwriting). Every failure is inside the result.
    static FileImportResult importFilesToStaging(const QList<QUrl> &urls, const FileDataLocation &location);

    // The per-item part of the import, into an opened and existing root.
    static void importInto(const QList<QUrl> &urls, const QString &root, FileImportResult &result);
};
