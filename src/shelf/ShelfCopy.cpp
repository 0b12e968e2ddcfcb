/*
 * Copies a file, folder or symbolic link into a folder without replacing what is there. The
 * functions taking Qt strings convert them to file system bytes and hand on to the native one,
 * which opens both parent folders and then names entries relative to those descriptors. The copy
 * grows under a hidden random name inside the target folder, so giving it its visible name stays
 * within one directory; a taken name leads to the next numbered one. Errors travel as errno values
 * until they become a user text, and a failed copy removes its temporary item.
 */
#include "shelf/ShelfCopy.h"

#include "shelf/ShelfPaths.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it at scope exit, whichever return is taken; two copies would
// close the same number twice. `return errno` reads the value before these destructors run, so
// their close() cannot alter the result.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool copyFileData(int in, int out)
{
    // copy_file_range lets the kernel (and reflinking file systems) copy
    // without a round trip through user space; fall back to read/write.
    for (;;) {
        // Null offsets use and advance both files' own positions, so the read/write loop below
        // carries on where this one stopped. A call may copy less than the 1 GiB asked for, hence
        // the loop until 0 marks the end.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            break;
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r == 0)
            return true;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take only a part: of 65536 bytes read, a first write of 40000 leaves 25536
        // for the next.
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(out, buffer + done, size_t(r - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

// Copies the entry `name` of directory `srcDir` to `dstName` in `dstDir`.
// Returns 0 or an errno value. Special files are skipped (0).
int copyEntry(int srcDir, const char *name, int dstDir, const char *dstName)
{
    // Recurses for folders. On failure the entries copied so far stay in place, and the outermost
    // caller removes them.
    struct stat st {};
    if (::fstatat(srcDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;

    if (S_ISLNK(st.st_mode)) {
        // st_size is normally the length of the link's target, but some links, as in /proc, report
        // 0; 255 bytes are allowed then.
        QByteArray target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlinkat(srcDir, name, target.data(), size_t(target.size()) - 1);
        if (n < 0)
            return errno;
        target.truncate(n);
        if (::symlinkat(target.constData(), dstDir, dstName) != 0)
            return errno;
        return 0;
    }

    if (S_ISREG(st.st_mode)) {
        // O_NONBLOCK: should the entry have been swapped for a pipe since
        // the check above, opening it must not hang.
        Fd in(::openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in.valid())
            return errno;
        struct stat inSt {};
        if (::fstat(in.get(), &inSt) != 0)
            return errno;
        if (!S_ISREG(inSt.st_mode))
            return 0;
        ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
        // O_EXCL refuses an existing entry instead of writing into it. 0600 keeps the data private
        // during the copy; the source's permission bits follow afterwards, without set-user-ID and
        // the like, which 0777 masks out.
        Fd out(::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid())
            return errno;
        if (!copyFileData(in.get(), out.get()))
            return errno ? errno : EIO;
        ::fchmod(out.get(), inSt.st_mode & 0777);
        // Set last, since writing changes the modification time.
        const struct timespec times[2] = {inSt.st_atim, inSt.st_mtim};
        ::futimens(out.get(), times);
        return 0;
    }

    if (S_ISDIR(st.st_mode)) {
        Fd src(::openat(srcDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!src.valid())
            return errno;
        // Not the source's mode: in a copy of a read-only folder no entries could be created.
        if (::mkdirat(dstDir, dstName, 0700) != 0)
            return errno;
        Fd dst(::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dst.valid())
            return errno;
        // closedir() also closes the stream's descriptor, so the stream gets a duplicate and `src`
        // stays open for looking up the entries.
        DIR *dir = ::fdopendir(::fcntl(src.get(), F_DUPFD_CLOEXEC, 0));
        if (!dir)
            return errno;
        int result = 0;
        while (struct dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            result = copyEntry(src.get(), entry->d_name, dst.get(), entry->d_name);
            if (result != 0)
                break;
        }
        ::closedir(dir);
        if (result != 0)
            return result;
        ::fchmod(dst.get(), (st.st_mode & 0777) | S_IRWXU);
        // Entries created inside changed the folder's modification time, so it is restored after
        // the loop. The mode set just before keeps full owner access: 0555 becomes 0755.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(dst.get(), times);
        return 0;
    }

    // Named pipes, sockets and devices carry no file data: skipped.
    return 0;
}

// Deletes an entry, emptying folders first because only an empty one can be removed. Links are
// unlinked, not followed. Results for inner entries are ignored: one left behind makes removing
// its folder fail anyway.
int removeTree(int dirFd, const char *name)
{
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 ? 0 : errno;
    Fd fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) {
        if (DIR *dir = ::fdopendir(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0))) {
            while (struct dirent *entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                removeTree(fd.get(), entry->d_name);
            }
            ::closedir(dir);
        }
    }
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Gives the finished temporary item its visible name without replacing
// anything: renameat2(RENAME_NOREPLACE), or where the file system lacks it,
// link()+unlink() for files and an empty placeholder directory for folders.
int claimName(int dirFd, const char *tempName, const QByteArray &finalName, bool isDirectory)
{
    if (::renameat2(dirFd, tempName, dirFd, finalName.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EEXIST must go back to the caller, which then tries the next number.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (!isDirectory) {
        // Unlike a plain rename, linkat fails on a taken name. The file briefly has both names.
        if (::linkat(dirFd, tempName, dirFd, finalName.constData(), 0) != 0)
            return errno;
        ::unlinkat(dirFd, tempName, 0);
        return 0;
    }
    if (::mkdirat(dirFd, finalName.constData(), 0700) != 0)
        return errno;
    // Replacing our own empty placeholder directory is allowed by rename(2).
    if (::renameat(dirFd, tempName, dirFd, finalName.constData()) != 0) {
        // Saved first, since unlinkat may change errno. The placeholder is removed only while
        // empty, so anything put there meanwhile stays.
        const int error = errno;
        ::unlinkat(dirFd, finalName.constData(), AT_REMOVEDIR);
        return error;
    }
    return 0;
}

} // namespace

// An errno value without a text of its own keeps its number: 22 gives “系统错误（代码 22）。”.
QString ShelfCopy::describeError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足。");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限。");
    case ENOENT:
        return QStringLiteral("文件不存在。");
    case EROFS:
        return QStringLiteral("目标位置是只读的。");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长。");
    case EOPNOTSUPP:
        return QStringLiteral("不支持此类文件。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多。");
    case EFBIG:
        return QStringLiteral("文件过大。");
    case EIO:
        return QStringLiteral("读写文件时出错。");
    case ELOOP:
        return QStringLiteral("符号链接层数过多。");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹。");
    case ENOMEM:
        return QStringLiteral("内存不足。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用。");
    case EMLINK:
        return QStringLiteral("链接数过多。");
    default:
        return QStringLiteral("系统错误（代码 ") + QString::number(error) + QStringLiteral("）。");
    }
}

// Works on the text alone, without asking the file system: "/a//b/./../c/" becomes "/a/c", "../x"
// stays, "/.." becomes "/" and an empty path ".". With trailing slashes gone, the last part can
// serve as the item's name.
QByteArray ShelfCopy::cleanNativePath(const QByteArray &path)
{
    const bool absolute = path.startsWith('/');
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty() && parts.last() != "..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    QByteArray cleaned = absolute ? QByteArray("/") : QByteArray();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            cleaned += '/';
        cleaned += parts[i];
    }
    return cleaned.isEmpty() ? QByteArray(".") : cleaned;
}

// "a.txt" with n = 2 becomes "a (2).txt", and "b.tar.gz" becomes "b.tar (2).gz". Lengths are in
// bytes, as file systems count them.
QByteArray ShelfCopy::numberedNativeName(const QByteArray &name, int n, int limit)
{
    // The extension is what follows the last dot, unless the dot starts the
    // name (".profile" has none) or ends it.
    const QByteArray suffix = " (" + QByteArray::number(n) + ')';
    const qsizetype dot = name.lastIndexOf('.');
    // An extension too long for the limit counts as part of the stem, so that it can be shortened
    // too.
    const bool hasExtension = dot > 0 && dot < name.size() - 1 && name.size() - dot + suffix.size() < limit;
    const QByteArray extension = hasExtension ? name.mid(dot) : QByteArray();
    QByteArray stem = hasExtension ? name.left(dot) : name;
    // With a limit of 255, " (2)" and ".txt" take 4 bytes each and leave 247 for the stem.
    const qsizetype room = std::max<qsizetype>(1, limit - suffix.size() - extension.size());
    if (stem.size() > room) {
        qsizetype cut = room;
        // Never end inside a UTF-8 sequence: back off over continuation bytes.
        while (cut > 1 && (uchar(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    return stem + suffix + extension;
}

// A relative path starts at the working directory. Failures are not reported to the caller.
void ShelfCopy::removeNativeItem(const QByteArray &path)
{
    removeTree(AT_FDCWD, path.constData());
}

ShelfCopy::Outcome ShelfCopy::copyIntoFolder(const QString &sourcePath, const QString &folderPath)
{
    return copyNativePathIntoFolder(QFile::encodeName(sourcePath), folderPath);
}

ShelfCopy::Outcome ShelfCopy::copyNativePathIntoFolder(const QByteArray &sourcePath, const QString &folderPath)
{
    return copyNativePathIntoNativeFolder(sourcePath, QFile::encodeName(folderPath));
}

ShelfCopy::Outcome ShelfCopy::copyNativePathIntoNativeFolder(const QByteArray &sourcePath, const QByteArray &folderPath)
{
    Outcome outcome;
    const QByteArray source = cleanNativePath(sourcePath);
    const qsizetype slash = source.lastIndexOf('/');
    const QByteArray sourceName = source.mid(slash + 1);
    // The parent of "/a/b" is "/a", that of "/b" is "/", and that of a bare "b" is ".".
    const QByteArray parentPath = slash > 0 ? source.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    if (sourceName.isEmpty() || sourceName == "." || sourceName == "..") {
        outcome.errorDescription = QStringLiteral("不是普通文件或文件夹。");
        return outcome;
    }

    Fd folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        outcome.errorDescription = describeError(errno);
        return outcome;
    }
    Fd sourceParent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceParent.valid()) {
        outcome.errorDescription = describeError(errno);
        return outcome;
    }

    struct stat st {};
    // Looks at the item itself, so a link is copied as a link, even when its target is gone.
    if (::fstatat(sourceParent.get(), sourceName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.errorDescription = describeError(errno);
        return outcome;
    }
    // copyEntry skips a pipe or device and still returns 0 with nothing created, so such a source
    // is refused here.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        outcome.errorDescription = QStringLiteral("不是普通文件或文件夹。");
        return outcome;
    }

    const QByteArray tempName = ".tarrowin-import-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    int error = copyEntry(sourceParent.get(), sourceName.constData(), folder.get(), tempName.constData());
    if (error != 0) {
        removeTree(folder.get(), tempName.constData());
        outcome.errorDescription = describeError(error);
        return outcome;
    }

    const long nameMax = ::fpathconf(folder.get(), _PC_NAME_MAX);
    // fpathconf gives -1 when there is no limit or it cannot tell.
    const int limit = nameMax > 0 ? int(std::min<long>(nameMax, 4096)) : NAME_MAX;
    // n = 1 tries the plain name. Claiming a name is itself the test whether it is free, so
    // nothing can take it between a check and its use.
    for (int n = 1; n < 100000; ++n) {
        const QByteArray candidate = n == 1 ? sourceName : numberedNativeName(sourceName, n, limit);
        error = claimName(folder.get(), tempName.constData(), candidate, S_ISDIR(st.st_mode));
        if (error == 0) {
            outcome.ok = true;
            outcome.destinationPath = QFile::decodeName(folderPath + '/' + candidate);
            return outcome;
        }
        // These four mean that something already has the name, so the next number may work;
        // another error would not go away with a new number.
        if (error != EEXIST && error != ENOTEMPTY && error != EISDIR && error != ENOTDIR)
            break;
    }
    removeTree(folder.get(), tempName.constData());
    outcome.errorDescription = describeError(error);
    return outcome;
}
