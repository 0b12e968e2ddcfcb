#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "findermenu/extension/FinderSyncPorts.h"
#include "findermenu/model/FinderMenuActionRequest.h"
#include "findermenu/model/FinderMenuModels.h"

// The kinds of menu the file manager asks for.
enum class FinderMenuKind { items = 0, container = 1, sidebar = 2, toolbarItem = 3 };

// Where the user right-clicked: the folder shown (or the selection's
// folder) and the selected items, as absolute paths.
struct FinderContext {
    std::optional<QString> targetedPath;
    QStringList selectedPaths;
};

// One item of the menu the module offers.
struct FinderSyncMenuItem {
    enum class Action { none, createNewFile, openInTerminal, copyCurrentPath };

    QString title;
    QString iconName;
    Action action = Action::none;
    int tag = 0;
    QString representedObject;
    QList<FinderSyncMenuItem> submenu;
};

struct FinderSyncMenu {
    QString title = QStringLiteral("Tarrowin");
    QList<FinderSyncMenuItem> items;
};

// The file manager's menu module: keeps the preferences the application
// sends (and a copy in its cache), builds the menu inside the authorised
// folders, copies paths itself and hands new-file and terminal requests to
// the application. Runs on the file manager's main thread; it never touches
// the folders' contents.
class FinderSync {
public:
    static constexpr const char *cachedPreferencesKey = "finderSync.cachedPreferences.v1";

    // Reads the cache (the menu stays off without one), then announces
    // itself and asks the application for the preferences.
    explicit FinderSync(FinderSyncPorts ports);

    const FinderMenuPreferences &preferences() const { return m_preferences; }
    // The folders the menu is offered in (none while the menu is off).
    const QStringList &monitoredDirectories() const { return m_monitoredDirectories; }

    // Messages from the application. A payload that does not decode
    // changes nothing.
    void handleConfigDidChange(const QString &payload);
    void handlePing();

    // The menu for a right-click; `now` is what the file manager reports.
    FinderSyncMenu menu(FinderMenuKind kind, const FinderContext &now);

    // The menu's actions; `now` is the context the file manager reports at
    // the time (possibly empty). `menuKind` is the kind of the menu the item
    // was chosen from when the file manager tells it; otherwise the kind of
    // the menu built last counts (a file manager may build the background's
    // menu after a selection's, so the last one need not be the one shown).
    void handleCreateNewFile(const FinderSyncMenuItem &item, const FinderContext &now,
                             std::optional<FinderMenuKind> menuKind = std::nullopt);
    void handleOpenInTerminal(const FinderContext &now, std::optional<FinderMenuKind> menuKind = std::nullopt);
    void handleCopyCurrentPath(const FinderContext &now, std::optional<FinderMenuKind> menuKind = std::nullopt);

    std::optional<QString> resolveDescriptorID(const FinderSyncMenuItem &item) const;

    // Tests replace the request identifiers.
    std::function<QString()> makeRequestID;

private:
    void updateMonitoredDirectories();
    FinderContext captureFinderContext(const FinderContext &now, std::optional<FinderMenuKind> menuKind) const;
    void dispatchActionToHostApp(const FinderMenuActionRequest &request);

    FinderSyncPorts m_ports;
    FinderMenuPreferences m_preferences;
    QStringList m_monitoredDirectories;
    QHash<int, QString> m_menuTagToDescriptorID;
    QHash<QString, QString> m_menuTitleToDescriptorID;
    std::optional<FinderMenuKind> m_lastMenuKind;
    std::optional<QString> m_lastMenuTargetedPath;
    QStringList m_lastMenuSelectedPaths;
};
