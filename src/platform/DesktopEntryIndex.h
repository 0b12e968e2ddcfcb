#pragma once

#include "platform/DesktopEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The installed applications' desktop entries as the XDG base directory and
// desktop-entry conventions lay them out: the user's folder first,
// then every system data folder, an entry of a higher-ranked folder
// shadowing one of the same desktop-file ID further down. Static, free of
// shared state and safe to call off the main thread.
namespace DesktopEntryIndex {
// Where a folder sits among the application folders.
enum class FolderClass { user, applications, system };

// "$XDG_DATA_HOME/applications" (the user's real home from the user
// database when XDG_DATA_HOME is unset), then each "$XDG_DATA_DIRS" entry's
// "applications" (default /usr/local/share:/usr/share), each once.
QStringList applicationFolders();
// /usr/share/applications is the system's; other data folders are
// "applications"; the user's data folder is the user's.
FolderClass folderClass(const QString &folder);

// Largest entry file read; larger ones are skipped.
inline constexpr qint64 maximumEntryBytes = 256 * 1024;

// Every "*.desktop" regular file below `folder` at any depth (links
// followed to files only; pipes, devices, over-large files and link loops
// skipped), parsed, with `path`, `resolvedPath` and `id` filled in. Stops
// early, returning what it found, when `isCancelled` says so.
std::vector<DesktopEntry> scanFolder(const QString &folder, const std::function<bool()> &isCancelled = {});

// Reads one entry file without blocking on anything that is not a regular
// file; nothing for pipes, devices, large or unreadable files.
std::optional<DesktopEntry> readEntry(const QString &path);

// The installed entry of a desktop-file ID ("org.gnome.TextEditor",
// "kde4-foo" for kde4/foo.desktop): the highest-ranked folder's copy, with
// `path`, `resolvedPath` and `id` filled in; nothing when no folder has it
// or that copy is Hidden or unreadable.
std::optional<DesktopEntry> entryForId(const QString &id);

// The listing rules: Type=Application, neither NoDisplay nor Hidden,
// OnlyShowIn/NotShowIn against `currentDesktops` ($XDG_CURRENT_DESKTOP
// split at ":"), TryExec found.
bool isListed(const DesktopEntry &entry, const QStringList &currentDesktops);
QStringList currentDesktops();

// A program name or path made absolute: a path with "/" must exist and be
// executable; a bare name is looked up on PATH. Empty when not found.
QString findProgram(const QString &program);
// The program an entry runs (TryExec, else the first Exec argument),
// resolved; empty when missing.
QString entryProgram(const DesktopEntry &entry);

// A summary of the folder tree's state (sub-folders, entry names, sizes,
// modification times): equal fingerprints mean nothing changed.
QByteArray fingerprint(const QString &folder);
// The folder and all its sub-folders (for watching), existing ones only;
// a missing folder gives its nearest existing parent.
QStringList watchableFolders(const QString &folder);
} // namespace DesktopEntryIndex
