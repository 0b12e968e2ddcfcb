#pragma once

#include "platform/DesktopEntry.h"

#include <QString>
#include <QStringList>

#include <functional>

// Measuring how much disk an application takes, with a process-wide cache
// keyed by what the size depends on. Safe off the main thread.
namespace ApplicationSizes {
inline constexpr int maximumSizeCacheEntries = 256;

// What an application's size counts: a Flatpak or Snap application's
// folder, else the owning Debian package's files, else the entry's
// program; `signaturePath` is the file or folder whose change means the
// size must be measured again.
struct SizeSource {
    QStringList roots;
    QString signaturePath;
};
SizeSource sizeSource(const DesktopEntry &entry);
// Allocated bytes (blocks × 512) of the regular files under the roots.
qint64 allocatedSize(const QStringList &roots, const std::function<bool()> &isCancelled = {});
// Path, modification and change times and inode of `path`: changes when
// it is modified, recreated or replaced.
QString sizeCacheSignature(const QString &path);
qint64 cachedDirectorySize(const DesktopEntry &entry, const std::function<bool()> &isCancelled = {});
int sizeCacheCount();
void clearSizeCache();
} // namespace ApplicationSizes
