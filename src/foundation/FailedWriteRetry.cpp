#include "foundation/FailedWriteRetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/statvfs.h>

namespace {

std::mutex freeBytesMutex;
std::function<std::optional<qint64>(const QString &)> freeBytesSource;

std::optional<qint64> fileSystemFreeBytes(const QString &folder)
{
    // A folder not made yet is written on the file system of the nearest
    // one above it.
    QString path = QFileInfo(folder).absoluteFilePath();
    struct statvfs st {};
    for (;;) {
        if (::statvfs(QFile::encodeName(path).constData(), &st) == 0)
            return qint64(st.f_bavail) * qint64(st.f_frsize);
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

} // namespace

double FailedWriteRetry::failed(int error)
{
    // No room: looked at again soon (a look writes nothing), and a write
    // that fails once there is room starts the waits anew.
    if (error == ENOSPC) {
        m_wait = 0;
        return lookInterval;
    }
    m_wait = m_wait <= 0 ? lookInterval : std::min(m_wait * 2, longestWait);
    return m_wait;
}

bool FailedWriteRetry::shouldWrite(bool hasRoom)
{
    // While the room is what is missing, the waits start anew: the write
    // comes within a look of the room's return.
    if (!hasRoom)
        m_wait = 0;
    return hasRoom;
}

bool FailedWriteRetry::hasRoom(const QString &folder, qint64 bytes)
{
    std::function<std::optional<qint64>(const QString &)> source;
    {
        const std::lock_guard lock(freeBytesMutex);
        source = freeBytesSource;
    }
    const std::optional<qint64> free = source ? source(folder) : fileSystemFreeBytes(folder);
    // The new file stands beside the old one until it replaces it, and the
    // file system needs a few blocks of its own.
    constexpr qint64 margin = 64 * 1024;
    return !free || *free >= bytes + margin;
}

void FailedWriteRetry::setFreeBytesSourceForTesting(std::function<std::optional<qint64>(const QString &)> source)
{
    const std::lock_guard lock(freeBytesMutex);
    freeBytesSource = std::move(source);
}
