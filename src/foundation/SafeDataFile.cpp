/*
 * Opens files with checks on what was opened, reads them up to a limit, and sets unusable ones
 * aside under a new name. read(), openRegular() and openRegularDescriptor() share one open helper,
 * whose empty reason means that nothing was there and whose other reasons mean a refusal.
 * readOrKeepAside() joins read() and keepAside() and reports `blocked` when the move failed.
 * keepCopyAside() instead saves bytes the caller already holds. No state is kept between calls.
 */
#include "foundation/SafeDataFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens without blocking and checks what was opened; -1 with the reason (or
// an empty reason for "nothing there").
int safeDataFileOpen(const QString &path, qint64 maximumBytes, QString &problem, qint64 *size)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        problem = QStringLiteral("no path");
        return -1;
    }
    // Without O_NONBLOCK, opening a pipe that has no writer would wait for one. O_NOCTTY keeps a
    // terminal at the path from becoming the process's controlling terminal.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // Asked of the open descriptor rather than the path, so the answers hold for the very file
    // that is read later, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (st.st_size > maximumBytes)
        problem = QStringLiteral("larger than %1 bytes").arg(maximumBytes);
    if (!problem.isEmpty()) {
        ::close(fd);
        return -1;
    }
    // A regular file: reads from here on are ordinary blocking reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

} // namespace

namespace SafeDataFile {

ReadResult read(const QString &path, qint64 maximumBytes)
{
    ReadResult result;
    qint64 size = 0;
    const int fd = safeDataFileOpen(path, maximumBytes, result.problem, &size);
    if (fd < 0) {
        result.status = result.problem.isEmpty() ? ReadResult::Status::missing : ReadResult::Status::refused;
        return result;
    }
    // The size may change while reading: stop one byte past the limit.
    QByteArray bytes;
    // One byte more than expected: an unchanged file of 100 bytes gets a buffer of 101, so the
    // next read finds the end without growing it. At the limit, that extra byte is what shows that
    // the file is too long.
    bytes.resize(qsizetype(std::min(size, maximumBytes)) + 1);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // A full buffer of maximumBytes + 1 already proves the file too long. Below that it
            // doubles, capped at that size: with a limit of 1000, 101 grows to 202, 404, 808 and
            // then 1001.
            if (bytes.size() > maximumBytes)
                break;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maximumBytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.problem = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        total += n;
    }
    ::close(fd);
    bytes.truncate(total);
    if (result.problem.isEmpty() && total > maximumBytes)
        result.problem = QStringLiteral("larger than %1 bytes").arg(maximumBytes);
    // Bytes read before a failure are dropped, so a refused result carries none.
    if (!result.problem.isEmpty()) {
        result.status = ReadResult::Status::refused;
        return result;
    }
    result.status = ReadResult::Status::read;
    result.bytes = std::move(bytes);
    return result;
}

std::unique_ptr<QFile> openRegular(const QString &path, qint64 maximumBytes, QString *problem)
{
    QString reason;
    const int fd = safeDataFileOpen(path, maximumBytes, reason, nullptr);
    if (fd < 0) {
        if (problem)
            *problem = reason.isEmpty() ? QStringLiteral("missing") : reason;
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to the QFile, which then closes it; when open() fails
    // it is still ours to close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (problem)
            *problem = file->errorString();
        return nullptr;
    }
    return file;
}

int openRegularDescriptor(const QString &path, qint64 maximumBytes, QString *problem)
{
    QString reason;
    const int fd = safeDataFileOpen(path, maximumBytes, reason, nullptr);
    if (fd < 0 && problem)
        *problem = reason.isEmpty() ? QStringLiteral("missing") : reason;
    return fd;
}

QString keepAside(const QString &path, const QString &reason)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    // Several files may be set aside within one second, so a taken name leads to the next suffix:
    // none, then -2, -3 and up to -999.
    for (int n = 1; n < 1000; ++n) {
        QString backup = path + QStringLiteral(".damaged-") + stamp;
        if (n > 1)
            backup += QLatin1Char('-') + QString::number(n);
        const QByteArray to = QFile::encodeName(backup);
        // The entry itself moves (a link stays a link), never its target.
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // The file system or kernel lacks RENAME_NOREPLACE. A plain rename replaces what it finds,
        // so the name is looked up first, with lstat so that a link to nothing also counts as
        // taken.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0)
                continue;
            result = ::rename(from.constData(), to.constData());
        }
        if (result == 0) {
            qWarning("%s could not be read (%s) and was kept as %s", qPrintable(path), qPrintable(reason),
                     qPrintable(backup));
            return backup;
        }
        // Another suffix helps only against a taken name; other errors end the search.
        if (errno != EEXIST)
            break;
    }
    qWarning("%s could not be read (%s) nor moved aside; it is left untouched", qPrintable(path),
             qPrintable(reason));
    return {};
}

QString keepCopyAside(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (folder.isEmpty() || makePrivateFolder(folder) != 0)
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        QString path = QDir(folder).filePath(name + QStringLiteral(".damaged-") + stamp);
        if (n > 1)
            path += QLatin1Char('-') + QString::number(n);
        path += QStringLiteral(".json");
        // Never replaces anything, nor writes through a link.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        const bool complete = written == bytes.size() && ::fsync(fd) == 0;
        // close() comes first in the test so that the descriptor is closed even when the write was
        // incomplete; a partial copy is removed rather than passed off as the kept value.
        if (::close(fd) != 0 || !complete) {
            ::unlink(QFile::encodeName(path).constData());
            return {};
        }
        return path;
    }
    return {};
}

LoadResult readOrKeepAside(const QString &path, qint64 maximumBytes)
{
    LoadResult load;
    ReadResult read = SafeDataFile::read(path, maximumBytes);
    switch (read.status) {
    case ReadResult::Status::read:
        load.found = true;
        load.bytes = std::move(read.bytes);
        break;
    case ReadResult::Status::missing:
        break;
    case ReadResult::Status::refused:
        load.keptAsidePath = keepAside(path, read.problem);
        load.blocked = load.keptAsidePath.isEmpty();
        break;
    }
    return load;
}

// Dots are refused only as the whole name: "..a" and "a..b" pass.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace SafeDataFile
