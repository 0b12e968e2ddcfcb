#pragma once

#include <QByteArray>
#include <QString>

// Copies one dropped item into a folder without ever overwriting anything.
//
// The copy is written under a hidden temporary name inside the destination
// folder and only then given its visible name, which is claimed atomically
// (the first of "name", "name (2)", "name (3)" … that is free at that
// moment), so a failed or interrupted copy never leaves a partial item that
// looks complete and two imports can never take the same name. A numbered
// name that would pass the file system's name limit gets a shorter stem.
// Inside a copied folder symbolic links are copied as links (never followed)
// and named pipes, sockets and device files are skipped (never opened).
// Only permission bits are copied: never set-user-ID, set-group-ID or sticky.
namespace ShelfCopy {

struct Outcome {
    bool ok = false;
    QString destinationPath;   // set when ok
    QString errorDescription;  // set when not ok: a user text
};

// `sourcePath` is the item's path as the file system spells it (its bytes
// need not be UTF-8); it is cleaned first ("dir/" and "dir" are the same item).
Outcome copyNativePathIntoFolder(const QByteArray &sourcePath, const QString &folderPath);
// The same into a folder named by its bytes.
Outcome copyNativePathIntoNativeFolder(const QByteArray &sourcePath, const QByteArray &folderPath);
Outcome copyIntoFolder(const QString &sourcePath, const QString &folderPath);

// `path` with "." and empty components dropped, ".." applied and no
// trailing separator ("/" stays "/"); relative paths stay relative.
QByteArray cleanNativePath(const QByteArray &path);
// The numbered name ("a (2).txt") of `name`, with the stem shortened (never
// inside a UTF-8 character) so that the result has at most `limit` bytes.
QByteArray numberedNativeName(const QByteArray &name, int n, int limit);
// Removes the item at `path` (a folder with everything in it, links never
// followed), by its bytes.
void removeNativeItem(const QByteArray &path);
// A user text for a system error number, in the app's language.
QString describeError(int error);

} // namespace ShelfCopy
