#pragma once

#include <QByteArray>
#include <QString>

// Moves one shelf item into a folder without ever replacing anything: the
// first free name of "name", "name (2)", "name (3)" … is claimed atomically
// with renameat2(RENAME_NOREPLACE), trying the next number while the name is
// taken. Across file systems the item is copied (ShelfCopy, itself never
// overwriting) and the source removed only once the copy succeeded.
namespace ShelfMove {

struct Outcome {
    bool ok = false;
    QString destinationPath;   // set when ok
    int error = 0;             // errno of a failure
    QString errorDescription;  // user text of a failure
};

Outcome moveIntoFolder(const QString &sourcePath, const QString &folderPath);
// The same for paths named by their bytes (which need not be UTF-8).
Outcome moveIntoFolder(const QByteArray &sourcePath, const QByteArray &folderPath);

} // namespace ShelfMove
