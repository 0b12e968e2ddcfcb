#pragma once

#include <QString>

// Copies one dropped item into a folder without ever overwriting anything.
//
// The copy is written under a hidden temporary name inside the destination
// folder and only then given its visible name, which is claimed atomically
// (the first of "name", "name (2)", "name (3)" … that is free at that
// moment), so a failed or interrupted copy never leaves a partial item that
// looks complete and two imports can never take the same name. Inside a
// copied folder symbolic links are copied as links (never followed) and
// named pipes, sockets and device files are skipped (never opened).
namespace ShelfCopy {

struct Outcome {
    bool ok = false;
    QString destinationPath;   // set when ok
    QString errorDescription;  // set when not ok: a user text
};

Outcome copyIntoFolder(const QString &sourcePath, const QString &folderPath);

} // namespace ShelfCopy
