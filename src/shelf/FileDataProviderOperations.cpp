// The shelf model's changes on disk: Trash and moving into folders.
#include "shelf/FileDataProvider.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "core/filedata/UserFileReads.h"
#include "platform/Trash.h"
#include "shelf/ShelfMove.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {
// Works on the cleaned text alone and never asks the disk. "/a/b/" becomes "/a/b" and gives "/a".
// A path whose only slash is the first character, or that has none, gives "/".
QString parentPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

// Carries the outcome from the worker back to the application's thread. A set failure means the
// move did not happen as asked. The destination is filled only on success, and refusal only when
// the move itself was tried and turned down, always together with failure.
struct MoveTaskResult {
    QString destination;
    std::optional<QString> failure;
    std::optional<SystemError> refusal;
};
} // namespace

void FileDataProvider::trashFile(const StagingFileItem &item, std::function<void(FileOperationResult)> done,
                                 std::shared_ptr<FileDataAccess> held)
{
    const QString directory = parentPath(item.id);
    // Either the provider's own access or the one passed in as held is enough. The item must also
    // still be listed and its parent must be the directory now shown.
    if ((!m_directoryAccess && !held) || !m_fileIndexByID.contains(item.id) || m_currentDirectory != directory) {
        done(FileOperationResult::failure(QStringLiteral("无法访问“") + item.name + QStringLiteral("”。")));
        return;
    }
    // The callback gets copies, since it may run after the caller's item is gone. It also captures
    // held, which keeps that access alive until the answer comes.
    const QString id = item.id;
    const QString name = item.name;
    if (!m_services.trash) {
        done(FileOperationResult::failure(QStringLiteral("系统未能将“") + name + QStringLiteral("”移到回收站。")));
        return;
    }
    // By the path's bytes: a name that is not UTF-8 goes as it is.
    m_services.trash->moveNativePathToTrash(item.fileSystemPath(), this, [this, id, name, directory, done, held](const Trash::Outcome &outcome) {
        if (outcome.errorDescription) {
            done(FileOperationResult::failure(QStringLiteral("无法将“") + name + QStringLiteral("”移到回收站：")
                                              + *outcome.errorDescription));
            return;
        }
        // No error but also no trashed path counts as failure, and the list stays untouched.
        if (outcome.trashedPath.isEmpty()) {
            done(FileOperationResult::failure(QStringLiteral("系统未能将“") + name + QStringLiteral("”移到回收站。")));
            return;
        }
        // Done before the directory check, because removed entries are kept by full path and do
        // not depend on the folder now shown.
        setRemovedFromList(false, id);
        // Another folder may be shown by now. Its m_files have nothing to do with this item, so
        // only the result is reported.
        if (m_currentDirectory == directory) {
            QList<StagingFileItem> files = m_files;
            files.removeIf([&id](const StagingFileItem &listed) { return listed.id == id; });
            setFiles(std::move(files));
            // The row is already gone from the list here. A load under way may have read the
            // directory before the file left it, so loading is started again.
            if (m_directoryAccess || m_isLoading)
                load();
        }
        done(FileOperationResult::success());
    });
}

// Decides from ids and flags without touching the disk. Moving a folder into itself or into
// something below it is refused; a plain file has nothing below it and needs no path check.
bool FileDataProvider::canMove(const StagingFileItem &item, const StagingFileItem &folder)
{
    if (!folder.isDirectory || item.id == folder.id)
        return false;
    if (!item.isDirectory)
        return true;
    const QString itemPath = QDir::cleanPath(item.id);
    const QString folderPath = QDir::cleanPath(folder.id);
    // The added slash keeps siblings apart: "/a/b" may go into "/a/bc", which does not start with
    // "/a/b/", but not into "/a/b/c".
    return folderPath != itemPath && !folderPath.startsWith(itemPath + u'/');
}

void FileDataProvider::moveFile(const StagingFileItem &item, const StagingFileItem &folder,
                                std::function<void(FileOperationResult)> done)
{
    if (!canMove(item, folder)) {
        done(FileOperationResult::failure(QStringLiteral("无法将“") + item.name + QStringLiteral("”移动到“")
                                          + folder.name + QStringLiteral("”。")));
        return;
    }
    // Remembered now because the shown folder may change before the move has finished.
    const QString directory = m_currentDirectory;
    const QString id = item.id;
    const QString folderPath = QDir::cleanPath(folder.id);
    if (!m_directoryAccess) {
        done(FileOperationResult::failure(QStringLiteral("请先授权 FileData 目录。")));
        return;
    }
    // The task uses its own share of the access, so it stays alive and no member of the provider
    // is read on the worker.
    const std::shared_ptr<FileDataAccess> access = m_directoryAccess;
    // Reached by their bytes: names that are not UTF-8 move too.
    const QByteArray source = item.fileSystemPath();
    const QByteArray target = folder.fileSystemPath();
    QPointer<FileDataProvider> guard(this);
    // One rename on what may be a slow disk; quitting never waits for it
    // (it is done or not).
    UserFileReads::run([=](const UserFileReads::Ticket &) {
        MoveTaskResult result;
        // lstat looks at the source itself, so a link can be moved even when what it points to is
        // missing. stat follows the target, so a link to a folder is accepted as a folder.
        struct stat st {};
        struct stat folderStat {};
        if (!FileDataAccess::contains(folderPath, access->root)) {
            result.failure = QStringLiteral("目标路径超出了 FileData 目录。");
        } else if (::lstat(source.constData(), &st) != 0 || ::stat(target.constData(), &folderStat) != 0
                   || !S_ISDIR(folderStat.st_mode)) {
            result.failure = QStringLiteral("源文件或目标文件夹不存在。");
        } else {
            const ShelfMove::Outcome moved = ShelfMove::moveIntoFolder(source, target);
            if (moved.ok) {
                result.destination = moved.destinationPath;
            } else {
                // Decoded only for the message; the move used the raw bytes. Without a slash
                // lastIndexOf gives -1, and mid(0) takes the whole name.
                const QString sourceName = QFile::decodeName(source.mid(source.lastIndexOf('/') + 1));
                result.failure = QStringLiteral("移动“") + sourceName + QStringLiteral("”失败：") + moved.errorDescription;
                result.refusal = SystemError{QStringLiteral("NSPOSIXErrorDomain"), moved.error, moved.errorDescription};
            }
        }
        // Posted to the application: the provider may be gone by now, and is
        // looked at only on its own thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [=] {
            // With the provider gone, done is not called either, though the file may already have
            // moved.
            if (!guard) return;
            if (result.refusal)
                guard->diagnostics().record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), *result.refusal,
                                            Scheduler::instance().wallClock());
            if (result.failure) {
                done(FileOperationResult::failure(*result.failure));
                return;
            }
            // The old path no longer names this item: kept, it would hide
            // whatever arrives under it later.
            guard->setRemovedFromList(false, id);
            // m_files now belongs to another folder, so the list and the custom orders are left as
            // they are.
            if (guard->m_currentDirectory != directory) {
                done(FileOperationResult::success());
                return;
            }
            {
                // Covers the list and order changes together. Its block ends before the orders are
                // saved and done is called.
                Batch batch(*guard);
                QList<StagingFileItem> files = guard->m_files;
                files.removeIf([&id](const StagingFileItem &listed) { return listed.id == id; });
                // Passed as a copy, not moved, because the new order is read from files just
                // below.
                guard->setFiles(files);
                QStringList order;
                order.reserve(files.size());
                for (const StagingFileItem &listed : std::as_const(files))
                    order.append(listed.id);
                guard->m_customFileOrder.insert(directory, order);
                // Looked up after the insert above, which may invalidate iterators. Only a target
                // folder that already has a custom order gets the file.
                auto target = guard->m_customFileOrder.find(folderPath);
                if (target != guard->m_customFileOrder.end()) {
                    // Old path and new path are both taken out before appending, so the file
                    // stands once, at the end. With n arriving, the order n, a, b becomes a, b, n.
                    target->removeAll(id);
                    target->removeAll(result.destination);
                    target->append(result.destination);
                }
                emit guard->customFileOrderChanged();
                guard->requestRebuild();
            }
            guard->saveCustomOrder();
            done(FileOperationResult::success());
        }, Qt::QueuedConnection);
    });
}
