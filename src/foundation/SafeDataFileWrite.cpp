// Writing the files the app keeps: one path for every file, see SafeDataFile.h.

#include "foundation/SafeDataFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat() follows links, so a link to a folder counts as a folder.
bool safeWriteIsFolder(const char *path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int safeWriteMakeFolders(const QByteArray &path)
{
    if (path.isEmpty())
        return ENOENT;
    if (safeWriteIsFolder(path.constData()))
        return 0;
    // Each missing folder from the top down, private from its creation.
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        // For "/a/b/c" the prefixes are "/a", "/a/b" and then the whole path; the search starts at
        // 1 to step over the root slash.
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        // EEXIST is no failure: the folder may be there already or have just been made by another
        // program. A plain file in the way gives EEXIST too and is caught by a later mkdir or by
        // the last check.
        if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            break;
    }
    return safeWriteIsFolder(path.constData()) ? 0 : ENOTDIR;
}

// Writes all of `bytes`, checking every write; 0 or the error number.
int safeWriteAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Treated as an error, because trying again after a write of nothing could loop forever.
        if (n == 0)
            return EIO;
        written += n;
    }
    return 0;
}

} // namespace

namespace SafeDataFile {

int write(const QString &path, const QByteArray &bytes, mode_t mode, Existing existing, Folders folders)
{
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    // "a.json" gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x"; a path ending in a slash
    // leaves no name and is refused below.
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return EINVAL;
    if (folders == Folders::create)
        if (const int error = safeWriteMakeFolders(dir))
            return error;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Beside the target, so that the rename stays within one file system. A taken name is
        // tried again with another random number.
        temp = dir + (dir.endsWith('/') ? "." : "/.") + name + ".tmp-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;

    int error = safeWriteAll(fd, bytes);
    // Set on the descriptor because the mode given to open() is cut by the umask; until here the
    // file is 0600 at most.
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    // Flushed before the rename, so that after a crash the target's name does not point at data
    // that never reached the disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed whatever happened before; the first error is the one answered.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (existing == Existing::replace) {
            if (::rename(temp.constData(), target.constData()) != 0)
                error = errno;
        } else if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
            error = errno;
            // File systems without the flag: a hard link never replaces.
            if ((error == EINVAL || error == ENOSYS) && ::link(temp.constData(), target.constData()) == 0) {
                error = 0;
                ::unlink(temp.constData());
            }
        }
    }
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int makePrivateFolder(const QString &path)
{
    return safeWriteMakeFolders(QFile::encodeName(path));
}

int removeStaleTemporaries(const QString &dir, const std::function<bool(const QString &name)> &alsoOurs)
{
    // ".a.json.tmp-1f" matches: the random number is written in hex without leading zeros, so it
    // has 1 to 16 digits.
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tmp-[0-9a-f]{1,16}$"));
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return 0;
    int removed = 0;
    const qint64 now = qint64(::time(nullptr));
    while (const dirent *e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (!ours.match(name).hasMatch() && !(alsoOurs && alsoOurs(name)))
            continue;
        struct stat st {};
        // Looked up within the open folder, without following links. The age counts from the last
        // change: at 599 seconds a file stays, at 600 it may go; a time in the future gives a
        // negative age and stays.
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now - qint64(st.st_mtim.tv_sec) < staleTemporarySeconds)
            continue;
        if (::unlinkat(dirfd(d), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

} // namespace SafeDataFile
