/*
 * Moves files to the freedesktop Trash with plain system calls on byte paths. The item's path is
 * made absolute, a Trash folder on the item's own device is chosen, a record is written under a
 * free name, and the item is then renamed next to it under the same name. The class at the end
 * runs this blocking work on a pool thread and posts the outcome back through the application
 * object. Errors travel as errno values and become text only there.
 */
#include "platform/Trash.h"
#include "platform/linux/FreedesktopTrash.h"
#include "foundation/WorkThreads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray trashParentOf(const QByteArray &path)
{
    // For "/a" the slash is at 0 and the parent is "/"; "/a/b" gives "/a". The root is its own
    // parent, so callers that walk upward must stop at "/" themselves.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// The item's path without "." and ".." steps and doubled slashes; relative
// paths start at the working directory.
QByteArray trashAbsolutePath(const QByteArray &path)
{
    QByteArray full = path;
    if (!full.startsWith('/'))
        full = QFile::encodeName(QDir::currentPath()) + '/' + full;
    // The work is on the text alone, so a path naming a symbolic link still names the link itself:
    // "/a/./b//../c" becomes "/a/c".
    QList<QByteArray> parts;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" is "/a".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

bool trashMakeFolder(const QByteArray &path, mode_t mode)
{
    if (::mkdir(path.constData(), mode) == 0)
        return true;
    struct stat st;
    // An existing folder counts as success, but any other thing of that name does not. errno is
    // still the one mkdir set, because it is tested before stat runs.
    return errno == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The top of the volume `path` lies on: the last folder upward on the same device.
QByteArray trashVolumeTop(const QByteArray &path, dev_t device)
{
    // With "/mnt/usb/a" on a device that "/mnt" is not on, the walk steps to "/mnt/usb" and stops
    // there. A parent that cannot be read also ends the walk.
    QByteArray top = path;
    while (top != "/") {
        const QByteArray parent = trashParentOf(top);
        struct stat st;
        if (::lstat(parent.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// Where an item goes, and what its recorded path is relative to.
struct TrashPlace {
    QByteArray folder; // holds files/ and info/
    QByteArray volumeTop; // empty: paths are absolute
};

// The Trash folder for an item on `device`.
std::optional<TrashPlace> trashPlaceFor(const QByteArray &absolute, dev_t device, int &error)
{
    // A relative XDG_DATA_HOME is ignored like an unset one, since the result would depend on the
    // working directory.
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !dataHome.startsWith('/'))
        dataHome = QFile::encodeName(QDir::homePath()) + "/.local/share";
    const QByteArray home = dataHome + "/Trash";
    trashMakeFolder(dataHome, 0700);
    // The home Trash serves only items on its own device, because rename cannot move anything
    // across file systems.
    if (trashMakeFolder(home, 0700)) {
        struct stat st;
        if (::stat(home.constData(), &st) == 0 && st.st_dev == device)
            return TrashPlace{home, {}};
    } else {
        struct stat st;
        // The home Trash could not be made although the item lies on that volume, so this ends
        // with an error. For an item on another device the failure does not matter and the search
        // goes on below.
        if (::stat(dataHome.constData(), &st) == 0 && st.st_dev == device) {
            error = errno ? errno : EACCES;
            return std::nullopt;
        }
    }
    const QByteArray top = trashVolumeTop(absolute, device);
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    // $top/.Trash/$uid: only in a shared folder that is no link and sticky.
    const QByteArray shared = (top == "/" ? QByteArray() : top) + "/.Trash";
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray own = shared + '/' + uid;
        struct stat ownStat;
        // The user's folder must be a real folder, owned by this user and on the item's device;
        // lstat is used so that a link does not pass for one. If a test fails, the next candidate
        // is tried.
        if (trashMakeFolder(own, 0700) && ::lstat(own.constData(), &ownStat) == 0 && S_ISDIR(ownStat.st_mode)
            && ownStat.st_uid == ::getuid() && ownStat.st_dev == device)
            return TrashPlace{own, top};
    }
    // For user 1000 and top "/mnt/usb" this is "/mnt/usb/.Trash-1000"; a top of "/" is replaced by
    // nothing to avoid a doubled slash.
    const QByteArray own = (top == "/" ? QByteArray() : top) + "/.Trash-" + uid;
    if (trashMakeFolder(own, 0700) && ::lstat(own.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::getuid() && st.st_dev == device)
        return TrashPlace{own, top};
    error = errno ? errno : EACCES;
    return std::nullopt;
}

// Repeats write until all bytes are out, since one call may take only part of them or be
// interrupted by a signal. On false, errno holds the cause.
bool trashWriteAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}

// A rename that never replaces what is at `to`.
int trashRenameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system without this flag and ENOSYS from a kernel without the call;
    // both go on to the lookup and plain rename below. Other errors, EEXIST among them, are the
    // answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Qt's QFile::moveToTrash is not used: it writes the path unencoded.
class LinuxTrash final : public Trash {
public:
    void moveToTrash(const QString &path, QObject *context, std::function<void(Outcome)> done) override
    {
        moveNativePathToTrash(QFile::encodeName(path), context, std::move(done));
    }

    void moveNativePathToTrash(const QByteArray &native, QObject *context, std::function<void(Outcome)> done) override
    {
        // The guard is copied into the worker but not tested there; the lambda is mutable so that
        // the callback can be moved on a second time.
        QPointer<QObject> guard(context);
        WorkThreads::pool().start([native, guard, done = std::move(done)]() mutable {
            Outcome outcome;
            const FreedesktopTrash::Result result = FreedesktopTrash::moveToTrash(native);
            if (result.error == 0)
                outcome.trashedPath = QFile::decodeName(result.trashedPath);
            else
                outcome.errorDescription = QString::fromLocal8Bit(std::strerror(result.error));
            // Posted to the application: the context may be gone by now, and
            // is looked at only on its own thread.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done = std::move(done), outcome] {
                if (guard)
                    done(outcome);
            }, Qt::QueuedConnection);
        });
    }
};
} // namespace

QByteArray FreedesktopTrash::encodePath(const QByteArray &path)
{
    // Unreserved bytes and "/" as they are, every other byte as %XX.
    return path.toPercentEncoding("/");
}

FreedesktopTrash::Result FreedesktopTrash::moveToTrash(const QByteArray &nativePath)
{
    Result result;
    if (nativePath.isEmpty()) {
        result.error = ENOENT;
        return result;
    }
    const QByteArray absolute = trashAbsolutePath(nativePath);
    struct stat item;
    // lstat looks at the item itself, so a symbolic link is trashed as a link, even one whose
    // target is missing.
    if (::lstat(absolute.constData(), &item) != 0) {
        result.error = errno;
        return result;
    }
    int error = 0;
    const std::optional<TrashPlace> place = trashPlaceFor(absolute, item.st_dev, error);
    if (!place) {
        result.error = error;
        return result;
    }
    const QByteArray files = place->folder + "/files";
    const QByteArray info = place->folder + "/info";
    if (!trashMakeFolder(files, 0700) || !trashMakeFolder(info, 0700)) {
        result.error = errno ? errno : EACCES;
        return result;
    }
    // For top "/mnt/usb", 8 bytes long, "/mnt/usb/a/b" is cut at 9 and recorded as "a/b". A top of
    // "/" drops just the first slash, and the home Trash keeps the absolute path.
    QByteArray recorded = absolute;
    if (!place->volumeTop.isEmpty() && place->volumeTop != "/")
        recorded = absolute.mid(place->volumeTop.size() + 1);
    else if (!place->volumeTop.isEmpty())
        recorded = absolute.mid(1);
    const QByteArray record = "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate="
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                              + '\n';
    const QByteArray base = absolute.mid(absolute.lastIndexOf('/') + 1);
    // Names run "a.txt", "a.txt.2", "a.txt.3" up to "a.txt.9999"; when all are taken the result is
    // EEXIST.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray name = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = info + '/' + name + ".trashinfo";
        // The record's name is taken first and atomically: two items of one
        // name never share it.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            result.error = errno;
            return result;
        }
        const bool written = trashWriteAll(fd, record);
        // Saved before close, which may change errno. When the write succeeded and only close
        // failed, this value means nothing and EIO is reported instead.
        const int writeError = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(infoPath.constData());
            result.error = written ? EIO : writeError;
            return result;
        }
        const QByteArray target = files + '/' + name;
        // The record exists before the item moves, so an item moved here has one from the start;
        // if the move fails, the record is removed again.
        const int moved = trashRenameNoReplace(absolute, target);
        if (moved == 0) {
            result.trashedPath = target;
            return result;
        }
        ::unlink(infoPath.constData());
        if (moved == EEXIST)
            continue; // a stray item without record: another name
        result.error = moved;
        return result;
    }
    result.error = EEXIST;
    return result;
}

std::unique_ptr<Trash> Trash::create()
{
    return std::make_unique<LinuxTrash>();
}
