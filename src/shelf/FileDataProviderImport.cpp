/*
 * Copies dropped files and folders into the shelf root and tallies the outcome. The root must open
 * and exist before copying starts; after that each URL is handled alone, so one failure leaves the
 * others to go on.
 */
#include "shelf/FileDataProvider.h"

#include "shelf/ShelfCopy.h"
#include "core/filedata/FileDataAccess.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Empty pieces are skipped, so "/a/b/" gives "b"; the bare root gives "/".
QString lastPathComponent(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return name.isEmpty() ? QStringLiteral("/") : name;
}
} // namespace

FileImportResult FileDataProvider::importFilesToStaging(const QList<QUrl> &urls, const FileDataLocation &location)
{
    FileImportResult result;
    FileDataError error;
    const std::shared_ptr<FileDataAccess> access = FileDataAccess::open(location, &error);
    if (!access || !QDir().mkpath(access->root)) {
        // The folder opened but could not be created, so the error is filled in here. It has no
        // kind, which keeps requiresAuthorization false.
        if (access)
            error = FileDataError{std::nullopt, QStringLiteral("无法创建文件夹“%1”。").arg(access->root)};
        result.failures.append(QStringLiteral("无法创建 FileData 文件夹：") + error.localizedDescription());
        result.requiresAuthorization = error.kind == FileDataLocationError::authorizationRequired;
        return result;
    }
    importInto(urls, access->root, result);
    return result;
}

void FileDataProvider::importInto(const QList<QUrl> &urls, const QString &root, FileImportResult &result)
{
    for (const QUrl &url : urls) {
        // Only local files can be imported; anything else fails on its own.
        if (!url.isLocalFile()) {
            result.failures.append(url.toDisplayString() + QStringLiteral("：不是本地文件。"));
            continue;
        }
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        const QString name = lastPathComponent(path);
        // The root lies in the dropped item: with root /home/u/Shelf, dropping /home/u would copy
        // the folder into itself.
        if (FileDataAccess::contains(root, path)) {
            result.failures.append(QStringLiteral("无法将“") + name + QStringLiteral("”复制到自身或其子目录。"));
            continue;
        }
        // The reverse case: /home/u/Shelf/a.txt is already there and is reported by name, not as a
        // failure.
        if (FileDataAccess::contains(path, root)) {
            result.alreadyInStagingNames.append(name);
            continue;
        }
        const ShelfCopy::Outcome outcome = ShelfCopy::copyIntoFolder(path, root);
        if (outcome.ok)
            ++result.importedCount;
        else
            result.failures.append(name + QStringLiteral("：") + outcome.errorDescription);
    }
}
