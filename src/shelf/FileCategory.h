#pragma once

#include <QMimeType>
#include <QString>

// The file-shelf page's category filter.
enum class FileCategory { all, image, document, video, audio, other };

namespace FileCategories {
// The category of one shelf entry from its type (a MIME type name here) and
// whether it is a folder.
FileCategory category(const QString &typeIdentifier, bool isDirectory);
// Word processing, spreadsheets, presentations, rich text, PDF and e-books:
// documents, though many are zip files inside.
bool isCompositeDocument(const QMimeType &type);
} // namespace FileCategories

// The page's sort.
enum class FileSortOption { name, date, size, kind };
