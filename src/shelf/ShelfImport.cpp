/*
 * Copies dropped URLs into the shelf root and gathers what became of them. importFilesToStaging()
 * opens the location and makes sure its root exists before importInto() takes the items one by
 * one; one that fails adds a message and the loop goes on. Paths travel as bytes up to the copy
 * and are decoded only for comparisons and messages.
 */
#include "shelf/ShelfImport.h"

#include "shelf/ShelfCopy.h"
#include "core/filedata/FileDataAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Needs a cleaned path: "/a/b" gives "b", while "/a/b/" would give "/", the answer meant for the
// root directory.
QString lastPathComponent(const QByteArray &cleanPath)
{
    const QString name = QFile::decodeName(cleanPath.mid(cleanPath.lastIndexOf('/') + 1));
    return name.isEmpty() ? QStringLiteral("/") : name;
}

// The dropped item's path as the file system spells it, cleaned once: the
// percent-decoded bytes of the URL, so a name that is not UTF-8 survives.
// Empty for a file URL naming another machine.
QByteArray nativePath(const QUrl &url)
{
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and "%E9" becomes the
    // single byte E9 even though that is not valid UTF-8.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    return ShelfCopy::cleanNativePath(path);
}
} // namespace

namespace ShelfImport {
FileImportResult importFilesToStaging(const QList<QUrl> &urls, const FileDataLocation &location)
{
    FileImportResult result;
    FileDataError error;
    const std::shared_ptr<FileDataAccess> access = FileDataAccess::open(location, &error);
    // Without `access` the error comes from open(); with it, the folder could not be created and
    // the message is built here.
    if (!access || !QDir().mkpath(access->root)) {
        if (access)
            error = FileDataError{std::nullopt, QStringLiteral("无法创建文件夹“%1”。").arg(access->root)};
        result.failures.append(QStringLiteral("无法创建 FileData 文件夹：") + error.localizedDescription());
        result.requiresAuthorization = error.kind == FileDataLocationError::authorizationRequired;
        return result;
    }
    importInto(urls, access->root, result);
    return result;
}

void importInto(const QList<QUrl> &urls, const QString &root, FileImportResult &result)
{
    for (const QUrl &url : urls) {
        // Only local files can be imported; anything else fails on its own.
        const QByteArray native = url.isLocalFile() ? nativePath(url) : QByteArray();
        if (native.isEmpty()) {
            result.failures.append(url.toDisplayString() + QStringLiteral("：不是本地文件。"));
            continue;
        }
        const QString path = QFile::decodeName(native);
        const QString name = lastPathComponent(native);
        // An item that holds the root would have its copy written inside itself.
        if (FileDataAccess::contains(root, path)) {
            result.failures.append(QStringLiteral("无法将“") + name + QStringLiteral("”复制到自身或其子目录。"));
            continue;
        }
        if (FileDataAccess::contains(path, root)) {
            // Reported apart: neither a failure nor part of importedCount.
            result.alreadyInStagingNames.append(name);
            continue;
        }
        const ShelfCopy::Outcome outcome = ShelfCopy::copyNativePathIntoFolder(native, root);
        if (outcome.ok)
            ++result.importedCount;
        else
            result.failures.append(name + QStringLiteral("：") + outcome.errorDescription);
    }
}
} // namespace ShelfImport
