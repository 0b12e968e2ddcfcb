#pragma once

#include "core/settings/FileDataLocation.h"
#include "shelf/FileImportResult.h"

#include <QList>
#include <QString>
#include <QUrl>

// Copying dropped items into the shelf: safe on any thread.
namespace ShelfImport {
// Copies the dropped items into the location's shelf root (never moving,
// never overwriting). Every failure is inside the result.
FileImportResult importFilesToStaging(const QList<QUrl> &urls, const FileDataLocation &location);
// The per-item part of the import, into an opened and existing root.
void importInto(const QList<QUrl> &urls, const QString &root, FileImportResult &result);
} // namespace ShelfImport
