#pragma once

#include "shelf/StagingFileItem.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

class QThread;

// Listing one shelf folder: safe on any thread.
namespace ShelfListing {
struct ScanResult {
    QList<StagingFileItem> items;
    std::optional<QString> errorDescription;
    int errorCode = 0;
};
// The folder's immediate entries without hidden ones, in listing order.
// Stops early (with no items) when `cancelled` becomes true. Artwork
// objects are handed to `artworkThread` (the main thread when null).
ScanResult scanDirectory(const QString &path, const QImage &folderPlaceholder, const QImage &filePlaceholder,
                         const QDateTime &now, const std::atomic_bool *cancelled = nullptr,
                         QThread *artworkThread = nullptr);
// The same for a folder named by its path's bytes (which need not be UTF-8).
ScanResult scanDirectory(const QByteArray &folderBytes, const QImage &folderPlaceholder, const QImage &filePlaceholder,
                         const QDateTime &now, const std::atomic_bool *cancelled = nullptr,
                         QThread *artworkThread = nullptr);
// "文件夹", "图片", "视频", "音频", "PDF", "文档", "压缩包", "应用", else "文件".
QString kindString(const QString &typeIdentifier, bool isDirectory);
} // namespace ShelfListing
