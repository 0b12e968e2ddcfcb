#include "shelf/ShelfListing.h"

#include "shelf/FileCategory.h"
#include "shelf/ShelfCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool conformsToPrefix(const QMimeType &type, const QString &prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors)
        if (ancestor.startsWith(prefix))
            return true;
    return false;
}

bool inheritsAny(const QMimeType &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}
} // namespace

namespace ShelfListing {
QString kindString(const QString &typeIdentifier, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("文件夹");
    const QMimeType type = typeIdentifier.isEmpty() ? QMimeType() : mimeDatabase().mimeTypeForName(typeIdentifier);
    if (!type.isValid())
        return QStringLiteral("文件");
    if (conformsToPrefix(type, QStringLiteral("image/")))
        return QStringLiteral("图片");
    if (conformsToPrefix(type, QStringLiteral("video/")))
        return QStringLiteral("视频");
    if (conformsToPrefix(type, QStringLiteral("audio/")))
        return QStringLiteral("音频");
    if (type.inherits(QStringLiteral("application/pdf")))
        return QStringLiteral("PDF");
    // Desktop entries are text too, but name an application.
    // By name: scripts are sub-classes of the executable type but are text.
    static const QSet<QString> applicationTypes = {
        "application/x-executable", "application/x-pie-executable", "application/x-desktop",
        "application/vnd.appimage", "application/x-iso9660-appimage", "application/x-ms-dos-executable"};
    if (applicationTypes.contains(type.name()))
        return QStringLiteral("应用");
    // Office documents before archives: by their type, not the zip inside.
    if (inheritsAny(type, {"text/plain", "text/rtf", "application/rtf", "text/html"})
        || FileCategories::isCompositeDocument(type))
        return QStringLiteral("文档");
    if (inheritsAny(type, {"application/zip", "application/x-tar", "application/gzip", "application/x-xz",
                           "application/x-7z-compressed", "application/vnd.rar", "application/x-rar",
                           "application/x-bzip2", "application/zstd"}))
        return QStringLiteral("压缩包");
    return QStringLiteral("文件");
}

ScanResult scanDirectory(const QString &path, const QImage &folderPlaceholder, const QImage &filePlaceholder,
                         const QDateTime &now, const std::atomic_bool *cancelled, QThread *artworkThread)
{
    return scanDirectory(QFile::encodeName(path), folderPlaceholder, filePlaceholder, now, cancelled, artworkThread);
}

ScanResult scanDirectory(const QByteArray &folderBytes, const QImage &folderPlaceholder, const QImage &filePlaceholder,
                         const QDateTime &now, const std::atomic_bool *cancelled, QThread *artworkThread)
{
    ScanResult result;
    // Opened once: the entries' status is read relative to it (on a
    // network mount no entry costs a walk along the folder's path).
    const int fd = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result.errorCode = errno;
        result.errorDescription = ShelfCopy::describeError(errno);
        return result;
    }
    if (!artworkThread && QCoreApplication::instance())
        artworkThread = QCoreApplication::instance()->thread();
    const QMimeDatabase &database = mimeDatabase();
    // Names are read as bytes: a name that is not UTF-8 is listed too (Qt's
    // iterator skips it), shown with U+FFFD and kept by its bytes.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        result.errorCode = errno;
        result.errorDescription = ShelfCopy::describeError(errno);
        ::close(fd);
        return result;
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    const QByteArray prefix = folderBytes.endsWith('/') ? folderBytes : folderBytes + '/';
    while (const dirent *entry = ::readdir(dir)) {
        if (cancelled && cancelled->load()) {
            result.items.clear();
            return result;
        }
        const QByteArray nameBytes(entry->d_name);
        // Hidden entries (and "." and "..") are not listed.
        if (nameBytes.isEmpty() || nameBytes.startsWith('.'))
            continue;
        const QByteArray full = prefix + nameBytes;
        StagingFileItem item;
        item.id = QFile::decodeName(full);
        item.name = QFile::decodeName(nameBytes);
        // Inside a folder whose name is not UTF-8 every entry is kept by its bytes.
        if (!full.isValidUtf8())
            item.nativePath = full;
        item.url = StagingFileItem::urlForNativePath(full);
        // One status per entry, read where the entry itself is (its
        // identity); only a link is followed for what it points at. On a
        // network mount each status is a round trip.
        struct statx st {};
        constexpr unsigned int wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_BTIME | STATX_CTIME;
        bool exists = ::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, wanted, &st) == 0;
        item.identity = exists ? StagingFileItem::fileIdentity(st) : QByteArray();
        if (exists && S_ISLNK(st.stx_mode))
            exists = ::statx(fd, entry->d_name, 0, wanted, &st) == 0;
        item.isDirectory = exists && S_ISDIR(st.stx_mode);
        item.size = item.isDirectory || !exists ? 0 : qint64(st.stx_size);
        const QDateTime modified = exists ? QDateTime::fromMSecsSinceEpoch(qint64(st.stx_mtime.tv_sec) * 1000
                                                                           + st.stx_mtime.tv_nsec / 1000000)
                                          : QDateTime();
        item.date = modified.isValid() ? modified : now;
        QMimeType type;
        if (item.isDirectory) {
            type = database.mimeTypeForName(QStringLiteral("inode/directory"));
        } else {
            const QList<QMimeType> byName = database.mimeTypesForFileName(item.name);
            if (!byName.isEmpty())
                type = byName.first();
        }
        item.typeIdentifier = type.isValid() ? type.name() : QString();
        item.kind = kindString(item.typeIdentifier, item.isDirectory);
        item.isPreviewable = !item.isDirectory && type.isValid()
            && (conformsToPrefix(type, QStringLiteral("image/")) || type.inherits(QStringLiteral("application/pdf")));
        item.artwork = std::make_shared<StagingFileArtwork>(item.isDirectory ? folderPlaceholder : filePlaceholder);
        if (artworkThread && artworkThread != QThread::currentThread())
            item.artwork->moveToThread(artworkThread);
        result.items.append(std::move(item));
    }
    return result;
}
} // namespace ShelfListing
