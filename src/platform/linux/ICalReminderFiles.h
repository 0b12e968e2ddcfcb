#pragma once

#include "platform/ReminderStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// The files of the reminders folder (see ICalReminderStore): listing the
// lists and their task files, reading them without ever opening a pipe or
// device, and writing through hidden temporary files. Any thread.
namespace ICalReminderFiles {

// No task file comes near this; anything larger is not read.
constexpr qint64 maximumTaskFileBytes = 16 * 1024 * 1024;

bool isHidden(const char *name);
// A visible "*.ics" name.
bool isTaskFileName(const QString &name);
// A list's `displayname` or `color`: a small regular file, else nothing.
QString readSmallText(const QString &path);

// Writes `bytes` through a hidden temporary file in `dir` renamed to `name`;
// the error number on failure. Without `replace` an existing file of that
// name is never touched.
std::optional<int> writeAtomically(const QString &dir, const QString &name, const QByteArray &bytes, mode_t mode,
                                   bool replace);

// The visible sub-folders of `root` (the lists), unordered.
QStringList subfolders(const QString &root);
// The lists of `root` with their titles and colours, ordered by title.
QList<ReminderList> readLists(const QString &root);

struct FileStamp {
    enum class Kind { regular, link, special };
    QString name;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    Kind kind = Kind::regular;
};
// The visible entries of `dir` that are no folders, by name: regular files,
// links (as links: never followed) and special files.
QList<FileStamp> listFiles(const QString &dir);

// Removes our own stale temporary files in `dir` (what a write killed
// half-way leaves): hidden names of the form writeAtomically gives, regular
// files (never a link) owned by us, untouched for ten minutes.
void removeStaleTemporaries(const QString &dir);

} // namespace ICalReminderFiles
