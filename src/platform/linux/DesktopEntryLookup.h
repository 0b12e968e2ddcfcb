#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the desktop entry of a running application (by ID, window class or
// program) among the installed ones (DesktopEntryIndex), read once and read
// again when one of the application folders changed. Main thread only.
class DesktopEntryLookup {
public:
    struct Entry {
        QString id;               // "org.gnome.Nautilus" (file id without ".desktop")
        QString name;             // localised Name
        QString startupWMClass;
        QString icon;             // Icon= (themed name or path)
        QString executable;       // first word of Exec
        QStringList categories;
    };

    // Folders searched, highest priority first.
    static QStringList applicationFolders();

    const Entry *byId(const QString &id);
    // By StartupWMClass, else by id, compared without case.
    const Entry *byWindowClass(const QString &windowClass);
    // By the executable's path or file name.
    const Entry *byExecutable(const QString &path);

private:
    void refreshIfNeeded();

    QList<Entry> m_entries;
    QHash<QString, QDateTime> m_folderTimes;
    bool m_loaded = false;
};
