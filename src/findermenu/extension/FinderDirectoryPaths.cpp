/*
 * Tests whether paths lie under given roots and picks the paths to be copied, with no state kept
 * between calls. The containment test cleans and resolves the roots once, then takes the paths in
 * turn and stops at the first match. The choice for copying works on text alone and never asks the
 * file system.
 */
#include "findermenu/extension/FinderDirectoryPaths.h"

#include "foundation/TrimmedText.h"

#include <QDir>
#include <QFileInfo>

namespace FinderDirectoryPaths {

namespace {

bool isInside(const QString &path, const QString &root)
{
    if (path == root)
        return true;
    // The root "/" already ends in the separator; a second one would give "//", which "/home" does
    // not start with.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString resolved(const QString &cleanPath)
{
    const QString canonical = QFileInfo(cleanPath).canonicalFilePath();
    // canonicalFilePath() is empty when nothing exists at the path, so a missing file is compared
    // by its clean text.
    return canonical.isEmpty() ? cleanPath : QDir::cleanPath(canonical);
}

} // namespace

bool isAnyPath(const QStringList &paths, const QStringList &roots)
{
    QStringList cleanRoots;
    for (const QString &root : roots) {
        if (!root.isEmpty())
            cleanRoots.append(QDir::cleanPath(root));
    }
    if (cleanRoots.isEmpty())
        return false;
    // Kept parallel to cleanRoots: index i names the same root in both lists.
    QStringList resolvedRoots;
    for (const QString &root : cleanRoots)
        resolvedRoots.append(resolved(root));

    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QString clean = QDir::cleanPath(path);
        QString resolvedPath;
        for (qsizetype i = 0; i < cleanRoots.size(); ++i) {
            if (isInside(clean, cleanRoots.at(i)))
                return true;
            // Links are resolved at most once per path, and not at all when the text already
            // matches the first root.
            if (resolvedPath.isEmpty())
                resolvedPath = resolved(clean);
            if (isInside(resolvedPath, resolvedRoots.at(i)))
                return true;
        }
    }
    return false;
}

QStringList resolvedPathsForCopy(bool isContainerContext, const std::optional<QString> &freshTargetedPath,
                                 const QStringList &freshSelectedPaths,
                                 const std::optional<QString> &cachedTargetedPath,
                                 const QStringList &cachedSelectedPaths)
{
    std::optional<QString> target = trimmedNonEmpty(freshTargetedPath);
    if (!target)
        target = trimmedNonEmpty(cachedTargetedPath);

    QStringList selection;
    for (const QString &path : freshSelectedPaths.isEmpty() ? cachedSelectedPaths : freshSelectedPaths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            selection.append(trimmed);
    }

    // In a folder's background the target outranks the selection; below, the order is reversed.
    if (isContainerContext)
        return target ? QStringList{*target} : selection;
    if (!selection.isEmpty())
        return selection;
    return target ? QStringList{*target} : QStringList();
}

} // namespace FinderDirectoryPaths
