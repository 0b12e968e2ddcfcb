/*
 * Finds installed desktop entries in ranked application folders, reads them under a size limit,
 * and decides which are listed and which program they start. One recursive walk serves scanning,
 * fingerprinting and the list of folders to watch, differing only in the callbacks given.
 * applicationFolders sets the ranking that entryForId follows, while scanFolder hands candidate
 * files to readEntry and derives the ID from the path below the folder. Nothing is cached between
 * calls: environment variables and folders are read afresh, so results follow the state at the
 * time of the call.
 */
#include "platform/DesktopEntryIndex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// $HOME, as the base directory rules say.
QString realHome()
{
    return QDir::homePath();
}

QString dataHome()
{
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored as if unset, so the result does not depend on the process's
    // working directory.
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    return realHome() + QStringLiteral("/.local/share");
}

QStringList dataDirs()
{
    QString env = qEnvironmentVariable("XDG_DATA_DIRS");
    // The default stands in only for an unset or empty variable; a value holding nothing but
    // relative paths gives an empty list.
    if (env.isEmpty())
        env = QStringLiteral("/usr/local/share:/usr/share");
    QStringList out;
    for (const QString &dir : env.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            out << QDir::cleanPath(dir);
    return out;
}

// Identifies a folder whatever path leads to it. The device is needed because inode numbers are
// unique only within one file system.
struct DirKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirKey &) const = default;
};
size_t qHash(const DirKey &k, size_t seed = 0) { return qHashMulti(seed, quint64(k.dev), quint64(k.ino)); }

// Depth-first walk below dir, which the caller has already put in visited. A folder is reported
// before its contents, and onFile gets the stat of a link's target, not of the link. relative is
// the path below the starting folder, the source of desktop-file IDs.
void walk(const QByteArray &dir, const QString &relative, QSet<DirKey> &visited,
          const std::function<void(const QByteArray &path, const QString &relative, const struct stat &st)> &onFile,
          const std::function<void(const QByteArray &path, const struct stat &st)> &onDir,
          const std::function<bool()> &isCancelled, int depth)
{
    // The starting folder has depth 0, so folders down to depth 32 are read and deeper ones are
    // left out without an error.
    if (depth > 32)
        return;
    DIR *d = opendir(dir.constData());
    if (!d)
        return;
    // With no file callback only folders matter: an entry the directory
    // itself says is not a folder is passed without a stat (links are never
    // followed into folders).
    std::vector<std::pair<QByteArray, unsigned char>> names;
    while (dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.')
            continue; // hidden files and . / ..
        // DT_UNKNOWN has to pass, since some file systems do not report a type; the lstat below
        // then settles it.
        if (!onFile && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
            continue;
        names.emplace_back(QByteArray(n), e->d_type);
    }
    // Names are collected and the directory closed before descending, so recursion does not hold
    // one open descriptor per level.
    closedir(d);
    // readdir gives no fixed order. Sorting keeps the fingerprint equal for an unchanged tree and
    // makes the scan order repeatable.
    std::sort(names.begin(), names.end());
    for (const auto &[name, type] : names) {
        // Returning leaves only this level; the callers' loops ask again before their next name
        // and unwind the same way.
        if (isCancelled && isCancelled())
            return;
        const QByteArray path = dir + '/' + name;
        struct stat lst {};
        if (lstat(path.constData(), &lst) != 0)
            continue;
        const QString rel = relative.isEmpty() ? QString::fromLocal8Bit(name)
                                               : relative + u'/' + QString::fromLocal8Bit(name);
        if (S_ISDIR(lst.st_mode)) {
            const DirKey key{lst.st_dev, lst.st_ino};
            // The same folder can appear at two places, for example through a bind mount; it is
            // entered once, under the path met first.
            if (visited.contains(key))
                continue;
            visited.insert(key);
            if (onDir)
                onDir(path, lst);
            walk(path, rel, visited, onFile, onDir, isCancelled, depth + 1);
            continue;
        }
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            if (stat(path.constData(), &st) != 0)
                continue; // dangling link or a loop
            if (!S_ISREG(st.st_mode))
                continue; // links are followed to files only
        }
        if (S_ISREG(st.st_mode) && onFile)
            onFile(path, rel, st);
    }
}
} // namespace

namespace DesktopEntryIndex {

QStringList applicationFolders()
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &base) {
        // Cleaning first makes "/usr/share" and "/usr/share/" count as one folder, which keeps its
        // earliest and therefore highest rank.
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!seen.contains(folder)) {
            seen.insert(folder);
            out << folder;
        }
    };
    add(dataHome());
    for (const QString &dir : dataDirs())
        add(dir);
    return out;
}

FolderClass folderClass(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Tested first, so a data home set to /usr/share is classed as the user's folder, not the
    // system's.
    if (clean == QDir::cleanPath(dataHome() + QStringLiteral("/applications")))
        return FolderClass::user;
    if (clean == QLatin1String("/usr/share/applications"))
        return FolderClass::system;
    return FolderClass::applications;
}

std::optional<DesktopEntry> readEntry(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Checked on the open descriptor, so the answer concerns the very file that is read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maximumEntryBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    // One spare byte reveals growth past the limit: a file of exactly 262144 bytes gets a
    // 262145-byte buffer, and filling it makes the check below reject the file.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > maximumEntryBytes)
        return std::nullopt; // grew while being read
    bytes.truncate(total);
    auto entry = DesktopEntryFile::parse(bytes);
    if (!entry)
        return std::nullopt;
    entry->path = path;
    entry->resolvedPath = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file has vanished since it was opened; the given path
    // then stands in.
    if (entry->resolvedPath.isEmpty())
        entry->resolvedPath = path;
    return entry;
}

std::vector<DesktopEntry> scanFolder(const QString &folder, const std::function<bool()> &isCancelled)
{
    std::vector<DesktopEntry> out;
    const QString root = QDir::cleanPath(folder);
    const QByteArray encodedRoot = QFile::encodeName(root);
    struct stat rootStat {};
    // stat rather than lstat, so an applications folder that is itself a link is still scanned.
    if (stat(encodedRoot.constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return out;
    QSet<DirKey> visited{DirKey{rootStat.st_dev, rootStat.st_ino}};
    walk(encodedRoot, QString(), visited,
         [&](const QByteArray &path, const QString &relative, const struct stat &st) {
             if (!relative.endsWith(QLatin1String(".desktop")) || st.st_size > maximumEntryBytes)
                 return;
             auto entry = readEntry(QFile::decodeName(path));
             if (!entry)
                 return;
             // Drops the eight characters of ".desktop": "kde4/foo.desktop" has 16, leaving
             // "kde4/foo", which becomes "kde4-foo".
             entry->id = relative.left(relative.size() - 8).replace(u'/', u'-');
             out.push_back(std::move(*entry));
         },
         {}, isCancelled, 0);
    return out;
}

std::optional<DesktopEntry> entryForId(const QString &id)
{
    // IDs carry "-" in place of "/", and walk passes over names starting with a dot, so such an ID
    // could not come from a scan.
    if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.'))
        return std::nullopt;
    const QString name = id + QStringLiteral(".desktop");
    for (const QString &folder : applicationFolders()) {
        std::optional<DesktopEntry> entry;
        // A file directly in the folder is tried first, which spares a full scan and wins over a
        // sub-folder file with the same ID.
        if (QFileInfo::exists(folder + u'/' + name)) {
            entry = readEntry(folder + u'/' + name);
            if (entry)
                entry->id = id;
        } else if (id.contains(u'-')) {
            // In a sub-folder: "kde4-foo" is kde4/foo.desktop.
            for (DesktopEntry &found : scanFolder(folder)) {
                // Two files can share an ID: a/b-c.desktop and a-b/c.desktop both give "a-b-c".
                // The scan's sorted order puts "a" first, so a/b-c.desktop is taken.
                if (found.id == id) {
                    entry = std::move(found);
                    break;
                }
            }
            if (!entry)
                continue;
        } else {
            continue;
        }
        // The first folder holding the ID decides.
        if (!entry || entry->hidden)
            return std::nullopt;
        // A Hidden copy has already ended the search, so a user's entry can mask a system one of
        // the same ID instead of letting it show through.
        return entry;
    }
    return std::nullopt;
}

QStringList currentDesktops()
{
    // "ubuntu:GNOME" gives two names, and an unset variable gives an empty list.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

bool isListed(const DesktopEntry &entry, const QStringList &desktops)
{
    if (entry.type != QLatin1String("Application") || entry.noDisplay || entry.hidden)
        return false;
    // One matching desktop is enough, compared case-sensitively. With no current desktop, an entry
    // that has OnlyShowIn is not listed.
    if (!entry.onlyShowIn.isEmpty()) {
        bool shown = false;
        for (const QString &d : desktops)
            shown = shown || entry.onlyShowIn.contains(d);
        if (!shown)
            return false;
    }
    for (const QString &d : desktops)
        if (entry.notShowIn.contains(d))
            return false;
    if (!entry.tryExec.isEmpty() && findProgram(entry.tryExec).isEmpty())
        return false;
    return true;
}

QString findProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        // A relative path with a slash, such as "./tool", gives an empty result even if the file
        // exists.
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QString entryProgram(const DesktopEntry &entry)
{
    // A TryExec that cannot be found gives an empty result; Exec is not tried in its place.
    if (!entry.tryExec.isEmpty())
        return findProgram(entry.tryExec);
    const auto args = DesktopEntryFile::splitExec(entry.exec);
    if (!args || args->isEmpty())
        return {};
    return findProgram(args->first());
}

QByteArray fingerprint(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray root = QFile::encodeName(QDir::cleanPath(folder));
    struct stat rootStat {};
    if (stat(root.constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return QByteArrayLiteral("missing");
    QSet<DirKey> visited{DirKey{rootStat.st_dev, rootStat.st_ino}};
    const auto add = [&](const QByteArray &path, const struct stat &st, char kind) {
        hash.addData(QByteArrayView(&kind, 1));
        hash.addData(path);
        // Nanoseconds tell apart edits within one second, and the inode shows a file replaced by
        // another of equal size and time.
        const qint64 values[] = {qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
                                 qint64(st.st_ino)};
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(values), sizeof values));
    };
    // Covers regular files of any name, not just desktop entries, so an unrelated file changes the
    // result too; names starting with a dot do not count.
    walk(root, QString(), visited, [&](const QByteArray &p, const QString &, const struct stat &st) { add(p, st, 'f'); },
         [&](const QByteArray &p, const struct stat &st) { add(p, st, 'd'); }, {}, 0);
    return hash.result();
}

QStringList watchableFolders(const QString &folder)
{
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        // The root is its own parent, so the climb ends here instead of looping.
        if (parent == existing)
            return {};
        existing = parent;
    }
    // With /usr/local/share/applications missing but /usr/local/share present, only the latter is
    // returned, without its sub-folders, so that the creation of the missing part can be noticed.
    if (existing != QDir::cleanPath(folder))
        return {existing};
    QStringList out{existing};
    const QByteArray root = QFile::encodeName(existing);
    struct stat rootStat {};
    if (stat(root.constData(), &rootStat) != 0)
        return out;
    QSet<DirKey> visited{DirKey{rootStat.st_dev, rootStat.st_ino}};
    // The empty file callback lets walk pass over non-folders without a stat wherever the
    // directory reports their type.
    walk(root, QString(), visited, {}, [&](const QByteArray &p, const struct stat &) { out << QFile::decodeName(p); },
         {}, 0);
    return out;
}

} // namespace DesktopEntryIndex
