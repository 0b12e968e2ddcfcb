#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "clipboard/ClipboardModels.h"

// The clipboard history's files: the storage folder, the history file
// format, backups of damaged files and the removal of unused assets. Every
// folder is private to the user (0700) and every file too (0600).
// Everything here may run on any thread.
namespace ClipboardHistoryFiles {

inline const QString historyFileName = QStringLiteral("history.json");
inline const QString imagesFolderName = QStringLiteral("images");
inline const QString representationsFolderName = QStringLiteral("representations");
inline const QString backupPrefix = QStringLiteral("history.corrupted-");
constexpr int keptBackups = 3;
// Above any real history (at most 50 records of at most 100,000 characters
// each); a larger file is kept aside unread.
constexpr qint64 maximumHistoryFileSize = 32 * 1024 * 1024;

// $XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory; empty when there is
// no data folder (the history then lives in memory only).
QString defaultStorageDirectory();

// Creates the folder with its missing parents (mode 0700); the folder
// itself is made 0700 when it already existed.
bool ensurePrivateDirectory(const QString &path);
// Writes the file with mode 0600 through SafeDataFile::write: 0, or the
// error number (the old file is then kept as it was).
int writePrivateFile(const QString &path, const QByteArray &data);

// Compact JSON array of the records, in order.
QByteArray encode(const QList<ClipboardItem> &items);

// An element counts as damaged (not in `items`) when it does not decode or
// its picture's file name is not a plain name inside its folder; a rich copy
// named so is dropped from its record, which keeps its text. The history is
// complete only without either.
struct Decoded {
    bool isArray = false;          // false: not JSON, or not an array
    qsizetype elementCount = 0;
    QList<ClipboardItem> items;    // the elements that decoded, in file order
    // Elements that named a file out of the history's folders: the name was
    // dropped (and the record too when the name was its picture).
    qsizetype repairedCount = 0;
    bool isComplete() const { return isArray && items.size() == elementCount && repairedCount == 0; }
};
Decoded decode(const QByteArray &json);

enum class BackupOutcome { copied, moved, failed };
// Keeps the history file aside as "history.corrupted-<stamp>-<6>.json":
// a small regular file is copied, else (or when it cannot be copied) the
// entry itself is moved, so a pipe, device or link is never read; then
// trims old backups. `keptAs`, when given, receives the backup's path.
BackupOutcome backUpHistoryFile(const QString &storageDirectory, const QDateTime &localNow,
                                QString *keptAs = nullptr);
// Deletes all but the newest `keep` backups: newest by creation time, else
// modification time, then by the stamp in the name. Hidden entries and
// other extensions are never touched.
void trimBackups(const QString &storageDirectory, int keep = keptBackups);

// Deletes the entries of `folder` whose names are not in `keep`, except
// those modified at or after `writtenSince` (written by this run). Nothing
// is deleted when `folder` is not a real folder (a link leads elsewhere).
void pruneFolder(const QString &folder, const QSet<QString> &keep, const QDateTime &writtenSince);

// Deletes each file whose folder is a real folder (never through a link).
void deleteFiles(const QStringList &paths);

// How many of `paths` are folders (links followed). Reads the disk: never on
// the main thread.
qsizetype folderCount(const QStringList &paths);

} // namespace ClipboardHistoryFiles
