#pragma once

#include <QString>

// The file-shelf page's category filter.
enum class FileCategory { all, image, document, video, audio, other };

namespace FileCategories {
// The category of one shelf entry from its type (a MIME type name here) and
// whether it is a folder.
FileCategory category(const QString &typeIdentifier, bool isDirectory);
} // namespace FileCategories

// The page's sort.
enum class FileSortOption { name, date, size, kind };
