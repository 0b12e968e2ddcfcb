#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"

class ShortcutsStore;
class ShortcutsCommandRun;
class UserDefaults;

enum class ShortcutListFilter { all, pinned };
QString shortcutListFilterRawValue(ShortcutListFilter filter);

// State and actions of the shortcuts settings page: lists the shortcuts,
// filters and searches them, pins at most two to the island, swaps the two,
// runs one, keeps the icon choices and shows one status line at a time.
// Main thread only.
class UrlOpener;

class ShortcutSettingsViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int maxPinnedCount = 2;
    static constexpr double statusLifetime = 2.8;

    // `defaults` null: the standard defaults.
    explicit ShortcutSettingsViewModel(ShortcutsStore &store, UserDefaults *defaults = nullptr,
                                       QObject *parent = nullptr);
    ~ShortcutSettingsViewModel() override;

    const QList<ShortcutItem> &shortcuts() const { return m_shortcuts; }
    const QSet<QUuid> &runningShortcutIDs() const { return m_running; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    bool statusIsError() const { return m_statusIsError; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    ShortcutListFilter filter() const { return m_filter; }
    void setFilter(ShortcutListFilter filter);
    const QHash<QUuid, ShortcutIconPreset> &customIconPresets() const { return m_customIconPresets; }

    QList<ShortcutItem> pinnedShortcuts() const;
    QList<std::optional<ShortcutItem>> slotItems() const;
    QList<ShortcutItem> filteredShortcuts() const;

    void refresh();
    void cancelTasks();
    void setPinned(bool pinned, const ShortcutItem &item);
    void swapPinnedSlots();
    void run(const ShortcutItem &item);
    ShortcutIconPreset iconPreset(const ShortcutItem &item) const;
    void setIconPreset(ShortcutIconPreset preset, const ShortcutItem &item);
    // Opens the shortcuts folder (created 0700 when missing) in the file
    // manager through `opener` (the settings window's URL opener); nothing
    // happens when nothing opens it.
    void openShortcutsApp();
    void setFolderOpener(UrlOpener *opener) { m_folderOpener = opener; }

Q_SIGNALS:
    void shortcutsChanged();
    void runningShortcutIDsChanged();
    void isLoadingChanged();
    void statusChanged();
    void searchQueryChanged();
    void filterChanged();
    void customIconPresetsChanged();

private:
    void showStatus(const QString &message, bool isError);
    void clearStatus();
    qint64 nextPinnedOrder() const;
    void persistPinnedShortcuts();
    void syncPinnedStateFromStore();
    void setShortcuts(QList<ShortcutItem> shortcuts);
    void setLoading(bool loading);

    ShortcutsStore &m_store;
    UserDefaults &m_defaults;
    QList<ShortcutItem> m_shortcuts;
    QSet<QUuid> m_running;
    UrlOpener *m_folderOpener = nullptr;
    // Runs started here whose failure this page reports.
    QSet<QUuid> m_startedRuns;
    bool m_isLoading = false;
    std::optional<QString> m_statusMessage;
    bool m_statusIsError = false;
    QString m_searchQuery;
    ShortcutListFilter m_filter = ShortcutListFilter::all;
    QHash<QUuid, ShortcutIconPreset> m_customIconPresets;
    std::shared_ptr<ShortcutsCommandRun> m_refreshRun;
    quint64 m_refreshGeneration = 0;
    TaskSlot m_statusDismiss;
    TaskSlot m_runningMirror;
};
