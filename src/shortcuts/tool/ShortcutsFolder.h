#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The user's shortcuts folder as the shortcuts tool reads it: every regular
// file the user may execute and every application desktop entry, no
// sub-folders, hidden entries skipped.
struct FolderShortcut {
    QString fileName;
    QString path;
    QString name;
    QUuid id;
    bool isDesktopEntry = false;
};

namespace ShortcutsFolder {
// Name-based (v5) identifier of a file name: stable while the file keeps
// its name, whatever its displayed name.
QUuid identifierFor(const QString &fileName);
// Line breaks and control characters become blanks.
QString displayName(const QString &name);
// Sorted by file name; a missing folder has none.
QList<FolderShortcut> scan(const QString &folder);
// The program and arguments to exec; nothing (with a reason) when the
// entry cannot start.
std::optional<QStringList> commandLine(const FolderShortcut &shortcut, QString *error);
} // namespace ShortcutsFolder
