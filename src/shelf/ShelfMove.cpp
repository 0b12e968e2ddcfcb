/*
 * Moves an item into a folder under the first free name, by renaming where possible.
 * moveIntoFolder() tries the plain name and then numbered ones through renameNoReplace(); when a
 * rename cannot cross from one file system to another, it falls back to ShelfCopy's copy followed
 * by removal of the source.
 */
#include "shelf/ShelfMove.h"

#include "shelf/ShelfCopy.h"

#include <QFile>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {
constexpr int maximumAttempts = 10000;
constexpr int nameLimit = NAME_MAX;

// rename without replacing: renameat2, or where the file system lacks it a
// check followed by rename (the best the file system allows).
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL can mean a file system without the flag, but also a folder moved into itself; in that
    // case the plain rename below fails the same way.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // lstat, so that a dangling link also counts as a taken name.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

ShelfMove::Outcome ShelfMove::moveIntoFolder(const QString &sourcePath, const QString &folderPath)
{
    return moveIntoFolder(QFile::encodeName(sourcePath), QFile::encodeName(folderPath));
}

ShelfMove::Outcome ShelfMove::moveIntoFolder(const QByteArray &sourcePath, const QByteArray &folderPath)
{
    Outcome outcome;
    // Cleaned first, as a trailing slash would leave `name` empty.
    const QByteArray source = ShelfCopy::cleanNativePath(sourcePath);
    const QByteArray folder = ShelfCopy::cleanNativePath(folderPath);
    const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    for (int n = 1; n <= maximumAttempts; ++n) {
        const QByteArray candidate = n == 1 ? name : ShelfCopy::numberedNativeName(name, n, nameLimit);
        const QByteArray destination = (folder.endsWith('/') ? folder : folder + '/') + candidate;
        const int error = renameNoReplace(source, destination);
        if (error == 0) {
            outcome.ok = true;
            outcome.destinationPath = QFile::decodeName(destination);
            return outcome;
        }
        // The name is taken: after "a.txt" comes "a (2).txt".
        if (error == EEXIST || error == ENOTEMPTY)
            continue;
        if (error == EXDEV) {
            const ShelfCopy::Outcome copied = ShelfCopy::copyNativePathIntoNativeFolder(source, folder);
            if (!copied.ok) {
                outcome.error = EXDEV;
                outcome.errorDescription = copied.errorDescription;
                return outcome;
            }
            // Reached only when the copy reports success, so a failed one leaves the source in
            // place. The copy picks its own free name, which is why destinationPath comes from it
            // and not from `destination`.
            ShelfCopy::removeNativeItem(source);
            outcome.ok = true;
            outcome.destinationPath = copied.destinationPath;
            return outcome;
        }
        outcome.error = error;
        outcome.errorDescription = ShelfCopy::describeError(error);
        return outcome;
    }
    outcome.error = EEXIST;
    outcome.errorDescription = ShelfCopy::describeError(EEXIST);
    return outcome;
}
