#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The installed applications' desktop entries ($XDG_DATA_HOME/applications
// and every $XDG_DATA_DIRS/applications), read once and read again when
// one of those folders changed. Main thread only.
class DesktopEntryIndex {
public:
    struct Entry {
        QString id;               // "org.gnome.Nautilus" (file id without ".desktop")
        QString name;             // localised Name
        QString startupWMClass;
        QString executable;       // first word of Exec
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
    static std::optional<Entry> read(const QString &path, const QString &id);

    QList<Entry> m_entries;
    QHash<QString, QDateTime> m_folderTimes;
    bool m_loaded = false;
};
