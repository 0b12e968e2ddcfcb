#pragma once

#include <QString>

// The file-shelf page's category filter.
enum class FileCategory { all, image, document, video, audio, other };

namespace FileCategories {
// The category of one shelf entry from its type (a MIME type name here) and
// whether it is a folder.
FileCategory category(const QString &typeIdentifier, bool isDirectory);
} // namespace FileCategories

// One listed shelf entry.
struct StagingFileItem {
    // "0 B", "1023 B", "1.5 KB", "1.0 MB", "1.0 GB" (one decimal, point, no grouping).
    static QString formatSize(qint64 bytes);
};
