/*
 * Turns a stored or freshly picked folder into a usable shelf root and explains failures in user
 * text. A pick passes through authorizedSelection(), which builds a location and hands it to
 * open(), the same check a stored location gets; only then is the root created and tested for
 * writing. Containment is judged on resolved paths, so a symbolic link cannot make an outside
 * folder look like an inside one.
 */
#include "core/filedata/FileDataAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString FileDataError::text(FileDataLocationError kind)
{
    switch (kind) {
    case FileDataLocationError::authorizationRequired:
        return QStringLiteral("请先授权 FileData 存储目录（可在「设置 → 通用 → 目录访问授权」或首次使用文件功能时完成授权）。");
    case FileDataLocationError::invalidDefaultSelection:
        return QStringLiteral("请选择当前用户的「文档」、「文档/Tarrowin」或「文档/Tarrowin/FileData」。");
    case FileDataLocationError::outsideSelectedFolder:
        return QStringLiteral("目标路径超出了已选择的文件夹。");
    case FileDataLocationError::notWritable:
        return QStringLiteral("所选文件夹不可写，请选择一个有读写权限的目录。");
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return {};
}

QString FileDataError::localizedDescription() const
{
    // A set `kind` wins; the file-system text is used only without one.
    return kind ? text(*kind) : fileSystemDescription;
}

QString FileDataAccess::resolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Empty when the path does not exist, which sends the search up to the parent.
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return clean;
    // The recursion climbs to the nearest existing ancestor. With /a/link pointing to /b and
    // nothing below it, /a/link/new/x becomes /b/new/x.
    return QDir::cleanPath(resolvedPath(clean.left(slash)) + QLatin1Char('/') + clean.mid(slash + 1));
}

bool FileDataAccess::contains(const QString &candidate, const QString &folder)
{
    const QString c = resolvedPath(candidate);
    QString f = resolvedPath(folder);
    if (c == f)
        return true;
    // The slash keeps /a/bc out of /a/b. A folder of "/" already ends in one, and a second would
    // match no path.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return c.startsWith(f);
}

namespace {
void fail(FileDataError *error, FileDataLocationError kind)
{
    if (error)
        *error = FileDataError{kind, {}};
}

// The Documents flag takes precedence over a subpath; with neither, the folder is itself the root.
QString rootOf(const QString &folder, const FileDataLocation &location)
{
    if (location.usesDocumentsFolder)
        return QDir::cleanPath(folder + QStringLiteral("/Tarrowin/FileData"));
    if (location.relativeSubpath && !location.relativeSubpath->isEmpty())
        return QDir::cleanPath(folder + QLatin1Char('/') + *location.relativeSubpath);
    return QDir::cleanPath(folder);
}
} // namespace

std::shared_ptr<FileDataAccess> FileDataAccess::open(const FileDataLocation &location, FileDataError *error)
{
    if (!location.bookmark) {
        fail(error, FileDataLocationError::authorizationRequired);
        return nullptr;
    }
    // The "bookmark" is the confirmed folder's path; it resolves while the
    // folder exists and can be read.
    const QString folder = QFileInfo(QFile::decodeName(*location.bookmark)).canonicalFilePath();
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable()) {
        fail(error, FileDataLocationError::authorizationRequired);
        return nullptr;
    }
    const QString root = rootOf(folder, location);
    // cleanPath() folds "..", so a subpath of "../x" under /a/b gives /a/x and is refused here.
    if (!contains(root, folder)) {
        fail(error, FileDataLocationError::outsideSelectedFolder);
        return nullptr;
    }
    auto access = std::make_shared<FileDataAccess>();
    access->root = root;
    access->scopedFolder = folder;
    access->didStartAccessing = true;
    return access;
}

std::optional<FileDataLocation> FileDataAccess::authorizedSelection(const QString &pickedFolder, bool useDefault,
                                                                    FileDataError *error)
{
    const QString picked = resolvedPath(pickedFolder);
    const QString documents = resolvedPath(FileDataLocation::documentsDirectory());
    const QString tarrowin = resolvedPath(documents + QStringLiteral("/Tarrowin"));
    const QString fileData = resolvedPath(documents + QStringLiteral("/Tarrowin/FileData"));

    FileDataLocation location;
    if (useDefault) {
        // Each accepted pick leads to the same root: Documents through the flag, Tarrowin through
        // the subpath, and FileData with neither set, being the root already.
        if (picked == documents)
            location.usesDocumentsFolder = true;
        else if (picked == tarrowin)
            location.relativeSubpath = QStringLiteral("FileData");
        else if (picked != fileData) {
            fail(error, FileDataLocationError::invalidDefaultSelection);
            return std::nullopt;
        }
        location.url = FileDataLocation::defaultLocation().url;
    } else {
        location.url = QUrl::fromLocalFile(QDir::cleanPath(pickedFolder));
    }
    // Must be set before open(), which refuses a location without a bookmark. It holds the
    // resolved path, whereas `url` in the other mode keeps the links as picked.
    location.bookmark = QFile::encodeName(picked);

    auto access = open(location, error);
    if (!access)
        return std::nullopt;
    // Runs after open() has accepted the root, so no folder is created outside the confirmed one.
    if (!QDir().mkpath(access->root)) {
        if (error)
            *error = FileDataError{std::nullopt, QStringLiteral("无法创建文件夹“%1”。").arg(access->root)};
        return std::nullopt;
    }
    // mkpath() also succeeds for a folder that already exists, whatever its permissions, so
    // writing needs its own check.
    if (::access(QFile::encodeName(access->root).constData(), W_OK) != 0) {
        fail(error, FileDataLocationError::notWritable);
        return std::nullopt;
    }
    return location;
}
