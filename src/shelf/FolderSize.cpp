/*
 * Adds up the file sizes in a folder tree and writes the sum as text. measure() works through a
 * stack of paths instead of recursing, so a deep tree does not use up the call stack. A folder it
 * cannot read, a cancel or the entry limit clears `complete` but keeps the bytes found so far, and
 * text() then words the sum as a lower bound.
 */
#include "shelf/FolderSize.h"

#include "shelf/StagingFileItem.h"

#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace FolderSize {

Total measure(const QByteArray &nativePath, const std::atomic_bool *cancelled, int entryLimit)
{
    Total total;
    struct stat topStat {};
    if (::stat(nativePath.constData(), &topStat) != 0 || !S_ISDIR(topStat.st_mode)) {
        total.complete = false;
        return total;
    }
    // Folders still to read, by path (descriptors kept for each would run
    // out on a wide tree).
    std::vector<QByteArray> pending{nativePath};
    int entries = 0;
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            // A failed fdopendir leaves the descriptor with us.
            if (fd >= 0)
                ::close(fd);
            total.complete = false;
            continue;
        }
        const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        while (const dirent *entry = ::readdir(dir)) {
            // Tested before counting, so no more than `entryLimit` entries, over all folders
            // together, add to the sum.
            if ((cancelled && cancelled->load()) || entries >= entryLimit) {
                total.complete = false;
                return total;
            }
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            ++entries;
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            // A file with two hard links in the tree counts twice. Folders on another device are
            // not entered, which leaves out mounts.
            if (S_ISREG(st.st_mode))
                total.bytes += qint64(st.st_size);
            else if (S_ISDIR(st.st_mode) && st.st_dev == topStat.st_dev)
                pending.push_back(prefix + name);
        }
    }
    return total;
}

QString text(const Total &total)
{
    const QString size = StagingFileItem::formatSize(total.bytes);
    return total.complete ? size : QStringLiteral("超过 ") + size;
}

} // namespace FolderSize
