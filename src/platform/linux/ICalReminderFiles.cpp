/*
 * Folder listing and small-file access built on POSIX directory calls and SafeDataFile. Entries
 * are judged by fstatat relative to the open folder, without opening them, while contents are read
 * and written through SafeDataFile. readLists combines subfolders and readSmallText into titled,
 * coloured, sorted lists. A folder that cannot be opened gives an empty result, which callers
 * cannot tell from an empty folder.
 */
#include "platform/linux/ICalReminderFiles.h"

#include "foundation/SafeDataFile.h"

#include <QCollator>
#include <QFile>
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
    // The dot test also drops "." and "..", which readdir returns too, so the listings need no
    // check of their own for them.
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
    // A failed read and a blank file both give an empty string; readLists then falls back to the
    // folder name as title, or leaves the colour unset.
    return read.isRead() ? QString::fromUtf8(read.bytes).trimmed() : QString();
}

std::optional<int> writeAtomically(const QString &dir, const QString &name, const QByteArray &bytes, mode_t mode,
                                   bool replace)
{
    const int error = SafeDataFile::write(dir + u'/' + name, bytes, mode,
                                          replace ? SafeDataFile::Existing::replace : SafeDataFile::Existing::keep,
                                          SafeDataFile::Folders::mustExist);
    // Success is the empty optional, so a result that tests true means failure.
    return error == 0 ? std::nullopt : std::optional<int>(error);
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
        // Flag 0 follows links, so a link to a folder counts as a list here, whereas listFiles
        // reports links as links.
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
        // Two digits after the first six are accepted but cut off: "#ff2968cc" becomes "#FF2968".
        if (hex.match(color).hasMatch())
            list.color = color.left(7).toUpper();
        lists.append(list);
    }
    const QCollator collator = titleCollator();
    std::stable_sort(lists.begin(), lists.end(), [&](const ReminderList &a, const ReminderList &b) {
        const int byTitle = collator.compare(a.title, b.title);
        // Numeric mode puts "List 2" before "List 10". Equal titles fall back to the identifier,
        // so their order does not depend on readdir.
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
        // An entry that vanishes between readdir and fstatat is skipped like a folder.
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        const FileStamp::Kind kind = S_ISREG(st.st_mode) ? FileStamp::Kind::regular
            : S_ISLNK(st.st_mode)                        ? FileStamp::Kind::link
                                                         : FileStamp::Kind::special;
        // Seconds are widened to 64 bits before scaling: 5 s and 20 ns become 5000000020.
        files.append({QFile::decodeName(e->d_name), qint64(st.st_size),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino), kind});
    }
    ::closedir(d);
    std::sort(files.begin(), files.end(), [](const FileStamp &a, const FileStamp &b) { return a.name < b.name; });
    return files;
}

void removeStaleTemporaries(const QString &dir)
{
    SafeDataFile::removeStaleTemporaries(dir);
}

} // namespace ICalReminderFiles
