/*
 * Measures how many bytes an application occupies on disk and remembers the result.
 * cachedDirectorySize asks sizeSource which paths count and which path signals a change, builds a
 * signature from the latter, and calls allocatedSize on a miss. The sizes and the package index
 * share one process-wide cache behind a mutex, which is released while files are being measured,
 * so a slow walk does not block other callers. Cancelled measurements return a partial sum that is
 * not stored.
 */
#include "launcher/ApplicationSizes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// The mutex guards the other members.
struct SizeCache {
    QMutex mutex;
    // Resolved entry path to the signature it was measured under and the bytes found.
    QHash<QString, std::pair<QString, qint64>> sizes;
    // Which Debian package list names a file: built once, on first need.
    bool packageIndexBuilt = false;
    QHash<QString, QString> packageListOfFile;
};

SizeCache &cache()
{
    static SizeCache c;
    return c;
}

// st_blocks counts units of 512 bytes on Linux whatever the file system's block size: a one-byte
// file held in a 4096-byte block reports 8, giving 4096.
qint64 blocksOf(const struct stat &st)
{
    return qint64(st.st_blocks) * 512;
}

// Sums a folder tree recursively. Unreadable folders and entries count as 0, and a cancelled walk
// returns what it has so far.
qint64 walkSize(const QByteArray &dir, const std::function<bool()> &isCancelled, int depth)
{
    if (depth > 64)
        return 0;
    DIR *d = opendir(dir.constData());
    if (!d)
        return 0;
    qint64 total = 0;
    while (dirent *e = readdir(d)) {
        if (isCancelled && isCancelled())
            break;
        if (e->d_name[0] == '.')
            continue; // hidden files and . / ..
        const QByteArray path = dir + '/' + e->d_name;
        struct stat st {};
        // lstat does not follow symbolic links, so a link is neither counted nor entered and
        // cannot lead the walk in a circle.
        if (lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            total += walkSize(path, isCancelled, depth + 1);
        else if (S_ISREG(st.st_mode))
            total += blocksOf(st);
    }
    closedir(d);
    return total;
}

void buildPackageIndex(SizeCache &c)
{
    // Caller holds the mutex.
    c.packageIndexBuilt = true;
    QDir info(QStringLiteral("/var/lib/dpkg/info"));
    const QStringList lists = info.entryList({QStringLiteral("*.list")}, QDir::Files);
    for (const QString &name : lists) {
        QFile file(info.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString listPath = file.fileName();
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            // Keeping just the .desktop lines leaves the index small, although every list is read
            // in full.
            if (line.endsWith(".desktop"))
                c.packageListOfFile.insert(QString::fromUtf8(line), listPath);
        }
    }
}

QStringList packageFiles(const QString &listPath)
{
    QStringList out;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    }
    return out;
}
} // namespace

namespace ApplicationSizes {

SizeSource sizeSource(const DesktopEntry &entry)
{
    const QString resolved = entry.resolvedPath.isEmpty() ? entry.path : entry.resolvedPath;
    // Flatpak: the exported entry lives inside the application's own folder.
    if (const qsizetype at = resolved.indexOf(QLatin1String("/flatpak/app/")); at >= 0) {
        // 13 is the length of "/flatpak/app/", so the id runs from there to the next slash and the
        // root ends with the id.
        const qsizetype idStart = at + 13;
        const qsizetype idEnd = resolved.indexOf(u'/', idStart);
        if (idEnd > idStart) {
            const QString root = resolved.left(idEnd);
            return {{root}, root};
        }
    }
    // Snap: "<snap>_<app>.desktop" under snapd's desktop folder.
    if (resolved.startsWith(QLatin1String("/var/lib/snapd/desktop/applications/"))) {
        // "foo_bar.desktop" gives "foo", hence the root /snap/foo.
        const QString snap = QFileInfo(resolved).completeBaseName().section(u'_', 0, 0);
        if (!snap.isEmpty()) {
            const QString root = QStringLiteral("/snap/") + snap;
            return {{root}, root};
        }
    }
    QString listPath;
    {
        // This scope frees the lock before packageFiles reads the list from disk.
        SizeCache &c = cache();
        QMutexLocker lock(&c.mutex);
        if (!c.packageIndexBuilt)
            buildPackageIndex(c);
        listPath = c.packageListOfFile.value(resolved);
        if (listPath.isEmpty())
            listPath = c.packageListOfFile.value(entry.path);
    }
    if (!listPath.isEmpty())
        return {packageFiles(listPath), listPath};
    const QString program = DesktopEntryIndex::entryProgram(entry);
    if (!program.isEmpty()) {
        // Links are resolved here because allocatedSize uses lstat and would skip a link.
        const QString real = QFileInfo(program).canonicalFilePath();
        return {{real}, real};
    }
    return {{resolved}, resolved};
}

qint64 allocatedSize(const QStringList &roots, const std::function<bool()> &isCancelled)
{
    qint64 total = 0;
    for (const QString &root : roots) {
        if (isCancelled && isCancelled())
            break;
        const QByteArray path = QFile::encodeName(root);
        struct stat st {};
        if (lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A package lists its folders too; only a root that is the whole
            // application (Flatpak, Snap) is walked.
            if (roots.size() == 1)
                total += walkSize(path, isCancelled, 0);
        } else if (S_ISREG(st.st_mode)) {
            total += blocksOf(st);
        }
    }
    return total;
}

QString sizeCacheSignature(const QString &path)
{
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    const QString clean = QDir::cleanPath(path);
    // stat follows links, unlike the measuring code. A path that cannot be read gets a fixed
    // signature, which changes once it appears.
    if (stat(encoded.constData(), &st) != 0)
        return clean + QStringLiteral("#0#0#");
    // 17 significant digits write a double without loss, so differing values give differing text.
    const auto time = [](const timespec &t) { return QString::number(double(t.tv_sec) + t.tv_nsec / 1e9, 'g', 17); };
    return clean + u'#' + time(st.st_mtim) + u'#' + time(st.st_ctim) + u'#' + QString::number(quint64(st.st_dev)) +
           u':' + QString::number(quint64(st.st_ino));
}

qint64 cachedDirectorySize(const DesktopEntry &entry, const std::function<bool()> &isCancelled)
{
    const SizeSource source = sizeSource(entry);
    const QString signature = sizeCacheSignature(source.signaturePath);
    const QString key = entry.resolvedPath.isEmpty() ? entry.path : entry.resolvedPath;
    SizeCache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        if (const auto it = c.sizes.constFind(key); it != c.sizes.constEnd() && it->first == signature)
            return it->second;
    }
    const qint64 size = allocatedSize(source.roots, isCancelled);
    // A partial sum must not be stored, or later calls would take it for the full size.
    if (isCancelled && isCancelled())
        return size;
    QMutexLocker lock(&c.mutex);
    c.sizes.insert(key, {signature, size});
    // QHash has no insertion order, so the entry dropped is an arbitrary one, not the oldest.
    while (c.sizes.size() > maximumSizeCacheEntries)
        c.sizes.erase(c.sizes.begin());
    return size;
}

int sizeCacheCount()
{
    QMutexLocker lock(&cache().mutex);
    return int(cache().sizes.size());
}

void clearSizeCache()
{
    QMutexLocker lock(&cache().mutex);
    // The package index stays; just the measured sizes go.
    cache().sizes.clear();
}
} // namespace ApplicationSizes
