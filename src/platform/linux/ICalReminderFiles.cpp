#include "platform/linux/ICalReminderFiles.h"

#include "foundation/SafeDataFile.h"

#include <QCollator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ICalReminderFiles {

bool isHidden(const char *name)
{
    return name[0] == '.';
}

bool isTaskFileName(const QString &name)
{
    return !name.startsWith(u'.') && name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

// A list's `displayname` or `color`: a small regular file, else nothing
// (a pipe or device there is never opened for a blocking read).
QString readSmallText(const QString &path)
{
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, 4096);
    return read.isRead() ? QString::fromUtf8(read.bytes).trimmed() : QString();
}

// Writes `bytes` through a hidden temporary file in `dir` renamed to `name`.
// Without `replace` an existing file of that name is never touched.
std::optional<int> writeAtomically(const QString &dir, const QString &name, const QByteArray &bytes, mode_t mode,
                                   bool replace)
{
    const QByteArray dirPath = QFile::encodeName(dir);
    const QByteArray finalPath = dirPath + '/' + QFile::encodeName(name);
    const QByteArray tempPath = dirPath + "/." + QFile::encodeName(name) + ".tmp-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    auto fail = [&](int error) {
        ::unlink(tempPath.constData());
        return std::optional<int>(error);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        written += n;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (replace) {
        if (::rename(tempPath.constData(), finalPath.constData()) != 0)
            return fail(errno);
    } else if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, finalPath.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return fail(errno);
        // File systems without the flag: a hard link never replaces.
        if (::link(tempPath.constData(), finalPath.constData()) != 0)
            return fail(errno);
        ::unlink(tempPath.constData());
    }
    return std::nullopt;
}

// ---- folder listing ----------------------------------------------------------

QStringList subfolders(const QString &root)
{
    QStringList names;
    DIR *d = ::opendir(QFile::encodeName(root).constData());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        if (isHidden(e->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    return names;
}

namespace {

QCollator titleCollator()
{
    QCollator c;
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

QList<ReminderList> readLists(const QString &root)
{
    QList<ReminderList> lists;
    for (const QString &name : subfolders(root)) {
        ReminderList list;
        list.identifier = name;
        const QString dir = root + u'/' + name;
        list.title = readSmallText(dir + QStringLiteral("/displayname"));
        if (list.title.isEmpty())
            list.title = name;
        const QString color = readSmallText(dir + QStringLiteral("/color"));
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
        if (hex.match(color).hasMatch())
            list.color = color.left(7).toUpper();
        lists.append(list);
    }
    const QCollator collator = titleCollator();
    std::stable_sort(lists.begin(), lists.end(), [&](const ReminderList &a, const ReminderList &b) {
        const int byTitle = collator.compare(a.title, b.title);
        return byTitle != 0 ? byTitle < 0 : a.identifier < b.identifier;
    });
    return lists;
}

QList<FileStamp> listFiles(const QString &dir)
{
    QList<FileStamp> files;
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return files;
    while (dirent *e = ::readdir(d)) {
        if (isHidden(e->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.append({QFile::decodeName(e->d_name), qint64(st.st_size),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)});
    }
    ::closedir(d);
    std::sort(files.begin(), files.end(), [](const FileStamp &a, const FileStamp &b) { return a.name < b.name; });
    return files;
}

// A write killed half-way leaves its temporary file (see writeAtomically);
// one untouched this long belongs to no write still running.
constexpr qint64 staleTemporarySeconds = 10 * 60;

void removeStaleTemporaries(const QString &dir)
{
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tmp-[0-9a-f]{1,16}$"));
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return;
    const qint64 now = qint64(::time(nullptr));
    while (dirent *e = ::readdir(d)) {
        if (!isHidden(e->d_name) || !ours.match(QFile::decodeName(e->d_name)).hasMatch())
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now - qint64(st.st_mtim.tv_sec) < staleTemporarySeconds)
            continue;
        ::unlinkat(dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

} // namespace ICalReminderFiles
