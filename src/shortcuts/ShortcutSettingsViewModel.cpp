/*
 * Keeps the list of shortcuts for the settings page, changes it in answer to the user's actions
 * and announces changes by signal. The store holds the two island slots: at the start and after a
 * refresh, pin state is copied from the slots into the list, while pinning, unpinning and swapping
 * edit the list first and then write both slots back. Pins are ranked by their order value, and
 * the rank decides the slot. Refreshes and status messages end in later callbacks, so a generation
 * number and cancellable tasks keep stale ones from acting.
 */
#include "shortcuts/ShortcutSettingsViewModel.h"

#include "foundation/SafeDataFile.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutsStore.h"

QString shortcutListFilterRawValue(ShortcutListFilter filter)
{
    return filter == ShortcutListFilter::all ? QStringLiteral("all") : QStringLiteral("pinned");
}

ShortcutSettingsViewModel::ShortcutSettingsViewModel(ShortcutsStore &store, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
{
    // Until the first refresh the list holds just the filled slots, so the pins can be shown
    // before the folder has been read.
    const auto islandSlots = m_store.islandSlots();
    for (int k = 0; k < islandSlots.size(); ++k) {
        if (!islandSlots[k])
            continue;
        ShortcutItem item = *islandSlots[k];
        item.isPinnedToIsland = true;
        item.order = k;
        m_shortcuts.append(item);
    }
    m_running = m_store.runningShortcutIDs();
    // The running set follows the store one turn later.
    connect(&m_store, &ShortcutsStore::runningShortcutIDsChanged, this, [this] {
        m_runningMirror.set(Scheduler::instance().nextTurn(this, [this] {
            // Runs that have ended drop out here. Because this happens a turn after the change, a
            // failure signalled in the same turn as the change still finds its ID in the set.
            m_startedRuns.intersect(m_store.runningShortcutIDs());
            if (m_running == m_store.runningShortcutIDs())
                return;
            m_running = m_store.runningShortcutIDs();
            Q_EMIT runningShortcutIDsChanged();
        }));
    });
    // A run started on this page that fails says why here too, replacing
    // its "正在运行" (the island may be closed).
    connect(&m_store, &ShortcutsStore::runFailed, this, [this](const QUuid &id, const QString &message) {
        if (m_startedRuns.remove(id))
            showStatus(message, true);
    });
    m_customIconPresets = ShortcutIconPresets::loadSavedPresets(m_defaults);
}

ShortcutSettingsViewModel::~ShortcutSettingsViewModel() { cancelTasks(); }

void ShortcutSettingsViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void ShortcutSettingsViewModel::setFilter(ShortcutListFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

QList<ShortcutItem> ShortcutSettingsViewModel::pinnedShortcuts() const
{
    QList<ShortcutItem> pinned;
    for (const ShortcutItem &item : m_shortcuts)
        if (item.isPinnedToIsland)
            pinned.append(item);
    // A stable sort, so pins with equal order values keep their place in the list.
    std::stable_sort(pinned.begin(), pinned.end(),
                     [](const ShortcutItem &a, const ShortcutItem &b) { return a.order < b.order; });
    return pinned;
}

QList<std::optional<ShortcutItem>> ShortcutSettingsViewModel::slotItems() const
{
    const QList<ShortcutItem> pinned = pinnedShortcuts();
    QList<std::optional<ShortcutItem>> items;
    // The result has two entries whatever is pinned, filled from the front: a single pin with
    // order 5 still comes out as entry 0, followed by an empty one.
    for (int k = 0; k < 2; ++k)
        items.append(k < pinned.size() ? std::optional<ShortcutItem>(pinned[k]) : std::nullopt);
    return items;
}

QList<ShortcutItem> ShortcutSettingsViewModel::filteredShortcuts() const
{
    // A query of nothing but spaces becomes empty here and filters nothing out. Otherwise either
    // the name or the detail text has to contain it, ignoring case.
    const QString query = m_searchQuery.trimmed().toLower();
    QList<ShortcutItem> result;
    for (const ShortcutItem &item : m_shortcuts) {
        if (m_filter == ShortcutListFilter::pinned && !item.isPinnedToIsland)
            continue;
        if (!query.isEmpty() && !item.name.toLower().contains(query) && !item.detailText.toLower().contains(query))
            continue;
        result.append(item);
    }
    return result;
}

void ShortcutSettingsViewModel::setShortcuts(QList<ShortcutItem> shortcuts)
{
    m_shortcuts = std::move(shortcuts);
    Q_EMIT shortcutsChanged();
}

void ShortcutSettingsViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

namespace {
QString emptyFolderHint() { return QStringLiteral("未找到快捷指令，可先在快捷指令文件夹中添加"); }
} // namespace

void ShortcutSettingsViewModel::refresh()
{
    if (m_isLoading)
        return;
    setLoading(true);
    // Ties the callback to this refresh. If it starts as generation 1 and cancelTasks() moves the
    // counter to 2, a late result still carries 1 and is dropped.
    const quint64 generation = ++m_refreshGeneration;
    m_refreshRun = m_store.fetchAvailableShortcuts(this, [this, generation](const ShortcutListResult &result) {
        if (generation != m_refreshGeneration || !m_isLoading)
            return; // cancelled meanwhile
        if (!result.ok()) {
            showStatus(result.errorMessage.isEmpty() ? QStringLiteral("刷新失败，已保留当前列表") : result.errorMessage,
                       true);
        } else {
            QList<ShortcutItem> listed;
            qint64 position = 0;
            for (ShortcutItem item : *result.items) {
                item.isPinnedToIsland = false;
                item.order = position++;
                if (item.detailText.isEmpty())
                    item.detailText = QStringLiteral("快捷指令文件夹");
                listed.append(item);
            }
            // Assigned without a signal, since the pin flags are all false at this point. The
            // slots are reconciled with the new list first, then syncPinnedStateFromStore()
            // restores the pins and emits shortcutsChanged once.
            m_shortcuts = listed;
            m_store.reconcileSlots(listed);
            syncPinnedStateFromStore();
            if (listed.isEmpty())
                showStatus(emptyFolderHint(), false);
            else if (m_statusMessage == emptyFolderHint())
                clearStatus(); // the folder is empty no more
        }
        // The handle goes before loading ends: a listener may start the next refresh from
        // isLoadingChanged, and a reset after that would drop the new handle.
        m_refreshRun.reset();
        setLoading(false);
    });
}

void ShortcutSettingsViewModel::cancelTasks()
{
    // Raised before the cancel, so a callback that arrives during or after it no longer matches
    // and changes nothing.
    ++m_refreshGeneration;
    if (m_refreshRun)
        m_refreshRun->cancel();
    m_refreshRun.reset();
    m_statusDismiss.cancel();
    setLoading(false);
}

void ShortcutSettingsViewModel::syncPinnedStateFromStore()
{
    QList<ShortcutItem> copy = m_shortcuts;
    for (ShortcutItem &item : copy)
        item.isPinnedToIsland = false;
    const auto islandSlots = m_store.islandSlots();
    for (int k = 0; k < islandSlots.size(); ++k) {
        if (!islandSlots[k])
            continue;
        // The slot's copy replaces the listed item as a whole, then takes the slot index as its
        // order. A slot whose ID is not in the list is passed over and shows no pin.
        auto it = std::find_if(copy.begin(), copy.end(), [&](const ShortcutItem &a) { return a.id == islandSlots[k]->id; });
        if (it == copy.end())
            continue;
        *it = *islandSlots[k];
        it->isPinnedToIsland = true;
        it->order = k;
    }
    setShortcuts(copy);
}

qint64 ShortcutSettingsViewModel::nextPinnedOrder() const
{
    const QList<ShortcutItem> pinned = pinnedShortcuts();
    if (pinned.isEmpty())
        return 0;
    // One above the largest order in use, so the new pin sorts last; gaps do not matter, because
    // persistPinnedShortcuts() goes by rank.
    qint64 largest = pinned.first().order;
    for (const ShortcutItem &item : pinned)
        largest = std::max(largest, item.order);
    return largest + 1;
}

void ShortcutSettingsViewModel::persistPinnedShortcuts()
{
    // Writes both slots each time, so removing a pin also closes the gap: with orders 0 and 1,
    // taking out the first leaves order 1 at rank 0, which goes to slot 0 while slot 1 is cleared.
    const QList<ShortcutItem> pinned = pinnedShortcuts();
    for (int k = 0; k < 2; ++k)
        m_store.setSlot(k < pinned.size() ? std::optional<ShortcutItem>(pinned[k]) : std::nullopt, k);
}

void ShortcutSettingsViewModel::setPinned(bool pinned, const ShortcutItem &item)
{
    // The listed item decides, not the caller's copy, which may be older. An unknown ID, or a pin
    // state that already holds, ends here without a message.
    auto it = std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](const ShortcutItem &a) { return a.id == item.id; });
    if (it == m_shortcuts.end() || it->isPinnedToIsland == pinned)
        return;
    if (!pinned) {
        it->isPinnedToIsland = false;
        it->order = 0;
        Q_EMIT shortcutsChanged();
        persistPinnedShortcuts();
        showStatus(QStringLiteral("已从灵动岛移除“") + item.name + QStringLiteral("”"), false);
        return;
    }
    if (item.shortcutIdentifier != ShortcutText::canonical(item.id)) {
        showStatus(QStringLiteral("该指令不是快捷指令文件夹中的有效指令"), true);
        return;
    }
    if (pinnedShortcuts().size() >= maxPinnedCount) {
        showStatus(QStringLiteral("灵动岛最多同时固定 ") + QString::number(maxPinnedCount) + QStringLiteral(" 个快捷指令"),
                   true);
        return;
    }
    it->isPinnedToIsland = true;
    // The item already counts as pinned here, with the order it had in the list. Beside a pin of
    // order 0, an item from list position 7 gets 8, ranks second and lands in slot 1.
    it->order = nextPinnedOrder();
    Q_EMIT shortcutsChanged();
    persistPinnedShortcuts();
    showStatus(QStringLiteral("已固定“") + item.name + QStringLiteral("”到灵动岛"), false);
}

void ShortcutSettingsViewModel::swapPinnedSlots()
{
    const QList<ShortcutItem> pinned = pinnedShortcuts();
    if (pinned.size() != 2)
        return;
    auto first = std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](const ShortcutItem &a) { return a.id == pinned[0].id; });
    auto second = std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](const ShortcutItem &a) { return a.id == pinned[1].id; });
    if (first == m_shortcuts.end() || second == m_shortcuts.end())
        return;
    // The two orders are set outright rather than exchanged, so they also return to 0 and 1 if
    // they had drifted to, say, 3 and 8.
    first->order = 1;
    second->order = 0;
    Q_EMIT shortcutsChanged();
    persistPinnedShortcuts();
    showStatus(QStringLiteral("已交换灵动岛指令顺序"), false);
}

void ShortcutSettingsViewModel::run(const ShortcutItem &item)
{
    if (item.canRun) {
        // Noted before the run starts, so that the runFailed handler can tell this page's runs
        // from those started elsewhere.
        m_startedRuns.insert(item.id);
        m_store.run(item);
        showStatus(QStringLiteral("正在运行“") + item.name + QStringLiteral("”"), false);
    } else {
        showStatus(QStringLiteral("“") + item.name + QStringLiteral("”暂不可运行"), true);
    }
}

ShortcutIconPreset ShortcutSettingsViewModel::iconPreset(const ShortcutItem &item) const
{
    auto it = m_customIconPresets.constFind(item.id);
    return it != m_customIconPresets.cend() ? *it : ShortcutIconPresets::defaultPreset(item.id);
}

void ShortcutSettingsViewModel::setIconPreset(ShortcutIconPreset preset, const ShortcutItem &item)
{
    m_customIconPresets.insert(item.id, preset);
    Q_EMIT customIconPresetsChanged();
    // Saves the whole map and passes on the store's change notifier, the object the island card
    // listens to for reloading its icons.
    ShortcutIconPresets::save(m_defaults, m_customIconPresets, m_store.iconPresetChanges());
}

void ShortcutSettingsViewModel::showStatus(const QString &message, bool isError)
{
    // Stops the previous message's timer first; otherwise it would clear the new message before
    // its own lifetime is over.
    m_statusDismiss.cancel();
    m_statusMessage = message;
    m_statusIsError = isError;
    Q_EMIT statusChanged();
    m_statusDismiss.set(Scheduler::instance().after(statusLifetime, this, [this] {
        m_statusMessage.reset();
        Q_EMIT statusChanged();
    }));
}

void ShortcutSettingsViewModel::clearStatus()
{
    m_statusDismiss.cancel();
    m_statusMessage.reset();
    Q_EMIT statusChanged();
}

void ShortcutSettingsViewModel::openShortcutsApp()
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    if (!QDir(folder).exists())
        SafeDataFile::makePrivateFolder(folder);
    // Without an opener the call ends after making sure the folder exists.
    if (m_folderOpener)
        m_folderOpener->open(QUrl::fromLocalFile(folder));
}
