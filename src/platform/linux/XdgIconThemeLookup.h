#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// Finds icon files by name the way the freedesktop icon theme convention
// lays them out, on any desktop: the user's icon theme and the themes it
// inherits, then Adwaita where installed, then hicolor, then the unthemed
// folders (/usr/share/pixmaps). Each theme's index.theme (Inherits,
// Directories with Size, Scale, Type, MinSize, MaxSize and Threshold) is
// read once and each of its folders listed once, until `reload()`.
//
// Thread-safe: lookups may run on any thread (they take the lookup's lock
// while reading a theme for the first time).
class XdgIconThemeLookup {
public:
    // The search folders: "$HOME/.icons", "$XDG_DATA_HOME/icons", each
    // "$XDG_DATA_DIRS" entry's "icons"; unthemed icons in each data
    // folder's "pixmaps" and /usr/share/pixmaps.
    struct Folders {
        QStringList themeBases;
        QStringList unthemed;
    };
    static Folders environmentFolders();
    // The desktop's icon theme: GNOME's "icon-theme" setting when the user
    // set it, else GTK's settings.ini "gtk-icon-theme-name", else GNOME's
    // default, else none.
    static std::optional<QString> desktopThemeName();

    // `userTheme` empty: the desktop's, else Adwaita.
    explicit XdgIconThemeLookup(Folders folders = environmentFolders(), QString userTheme = {});
    ~XdgIconThemeLookup();
    XdgIconThemeLookup(const XdgIconThemeLookup &) = delete;
    XdgIconThemeLookup &operator=(const XdgIconThemeLookup &) = delete;

    // The process-wide lookup over the environment's folders.
    static XdgIconThemeLookup &shared();

    // The file for icon `name` at `size` × `size` pixels for `scale`: the
    // exact size when a theme of the chain has it, else that theme's
    // closest; the first theme of the chain that has the name wins. An
    // absolute path to an existing file is returned as it is. Empty when
    // nothing is found.
    QString findIcon(const QString &name, int size, int scale = 1) const;
    // Theme names in lookup order (installed themes only).
    QStringList themeChain() const;
    // The folders whose change can change a lookup: every search folder
    // (or, when missing, the folder that would hold it), each theme's
    // folder and its application and legacy folders, the unthemed folders.
    QStringList watchFolders() const;
    // The watch folders' state (paths and modification times): differs
    // when an icon was added or removed in one of them since.
    QByteArray folderFingerprint() const;
    // Forgets everything read, so the next lookup sees the folders as they
    // are now (the shared lookup also reads the environment's folders
    // again); `generation()` then counts up.
    void reload();
    quint64 generation() const { return m_generation.load(); }

private:
    struct Theme;
    const Theme *theme(const QString &name) const;
    void buildChain() const;

    Folders m_folders;
    bool m_followsEnvironment = false;
    QString m_requestedTheme;
    mutable QMutex m_mutex;
    mutable QHash<QString, std::shared_ptr<Theme>> m_themes;
    mutable std::optional<QStringList> m_chain;
    std::atomic<quint64> m_generation{0};
};
