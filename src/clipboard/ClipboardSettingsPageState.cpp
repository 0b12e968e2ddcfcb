/*
 * Keeps the passing state behind the clipboard settings page and turns its actions into store
 * calls. Whatever changes here or in the store ends in `changed`, which carries no details, so a
 * listener reads everything again. A preference setter copies the store's preferences, alters one
 * field and hands the set to `writePreferences`. Two timers end the copy mark and the error
 * message; `disappeared` cancels both and clears what they would have cleared.
 */
#include "clipboard/ClipboardSettingsPageState.h"

#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "platform/AccessibilityBusStatus.h"
#include "platform/AutoPasteService.h"

ClipboardSettingsPageState::ClipboardSettingsPageState(ClipboardStore &store, AccessibilityBusStatus &accessibilityBus,
                                                       AutoPasteService &autoPaste, QObject *parent)
    : QObject(parent), m_store(store), m_accessibilityBus(accessibilityBus), m_autoPaste(autoPaste)
{
    // A change in the store reaches the page through these connections, which is why `deleteItem`
    // emits nothing itself.
    connect(&m_store, &ClipboardStore::itemsChanged, this, &ClipboardSettingsPageState::changed);
    connect(&m_store, &ClipboardStore::activeItemChanged, this, &ClipboardSettingsPageState::changed);
    connect(&m_store, &ClipboardStore::preferencesChanged, this, &ClipboardSettingsPageState::changed);
}

ClipboardSettingsPageState::~ClipboardSettingsPageState() = default;

QString ClipboardSettingsPageState::feedbackKey(const QUuid &id, bool plainText)
{
    // The suffix keeps the two copy buttons of one record apart, so copying as plain text marks
    // only that button.
    return ClipboardItem::idText(id) + (plainText ? QStringLiteral(":plain") : QStringLiteral(":full"));
}

void ClipboardSettingsPageState::setSearchQuery(const QString &query)
{
    // Ends a loop: a refresh writes the query into the search field, whose text signal calls this
    // setter again with the same text.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit changed();
}

void ClipboardSettingsPageState::setFilterMode(ClipboardFilterMode mode)
{
    if (mode == m_filterMode)
        return;
    m_filterMode = mode;
    emit changed();
}

void ClipboardSettingsPageState::clearFilters()
{
    // Each setter emits for itself, so with both filters in use listeners are told twice, the
    // first time with the old filter mode still set.
    setSearchQuery(QString());
    setFilterMode(ClipboardFilterMode::all);
}

QList<ClipboardItem> ClipboardSettingsPageState::visibleItems() const
{
    return m_store.filteredItems(m_filterMode, m_searchQuery);
}

qsizetype ClipboardSettingsPageState::count(ClipboardItemKind kind) const
{
    // Counts over the whole history, so the numbers stay put while a search narrows the list.
    qsizetype n = 0;
    for (const ClipboardItem &item : m_store.items())
        n += item.kind == kind ? 1 : 0;
    return n;
}

qsizetype ClipboardSettingsPageState::pinnedItemCount() const
{
    return m_store.pinnedCount();
}

bool ClipboardSettingsPageState::hasUnpinnedItems() const
{
    for (const ClipboardItem &item : m_store.items())
        if (!item.isPinned)
            return true;
    return false;
}

void ClipboardSettingsPageState::setEnabled(bool enabled)
{
    // The store takes the whole set at once; starting from its current one carries the other
    // fields over unchanged.
    ClipboardPreferences preferences = m_store.preferences();
    preferences.isEnabled = enabled;
    writePreferences(preferences);
}

void ClipboardSettingsPageState::writeMaxHistory(double value)
{
    ClipboardPreferences preferences = m_store.preferences();
    preferences.maxHistoryCount = ClipboardWindowTexts::historyCountForSliderValue(value);
    writePreferences(preferences);
}

// The shared end of the five preference setters.
void ClipboardSettingsPageState::writePreferences(const ClipboardPreferences &preferences)
{
    m_store.setPreferences(preferences);
    // The store keeps what is in force (automatic pasting stays on): when it
    // did not take the value as written, the controls that showed it go
    // back to the store's.
    if (m_store.preferences() != preferences)
        emit changed();
}

void ClipboardSettingsPageState::setIgnoreConcealedContent(bool ignore)
{
    ClipboardPreferences preferences = m_store.preferences();
    preferences.ignoreConcealedContent = ignore;
    writePreferences(preferences);
}

void ClipboardSettingsPageState::setAutoPasteOnSelect(bool autoPaste)
{
    ClipboardPreferences preferences = m_store.preferences();
    preferences.autoPasteOnSelect = autoPaste;
    writePreferences(preferences);
}

void ClipboardSettingsPageState::setHotKey(const ClipboardHotKey &hotKey)
{
    ClipboardPreferences preferences = m_store.preferences();
    preferences.hotKey = hotKey;
    writePreferences(preferences);
}

void ClipboardSettingsPageState::copyItem(const ClipboardItem &item, bool plainText)
{
    const ClipboardCopyResult result =
        plainText ? m_store.copyPlainTextToClipboard(item) : m_store.copyToClipboard(item);
    // A failed copy shows the error and leaves the mark of an earlier copy, and its timer,
    // running.
    if (!result.success) {
        showActionError(result.message.value_or(QStringLiteral("写入系统剪贴板失败，请稍后重试。")));
        return;
    }
    dismissActionError();
    const QString key = feedbackKey(item.id, plainText);
    // The old timer must go before the new mark is set. Copying the same record again after 1.0 s
    // would otherwise lose its mark at 1.2 s, since the old timer's key matches; this way it lasts
    // until 2.2 s.
    m_copyFeedbackTask.cancel();
    m_copiedFeedbackKey = key;
    m_copyFeedbackTask.set(Scheduler::instance().after(feedbackDuration, this, [this, key] {
        // Clears the mark only while it is still the one this timer was started for.
        if (m_copiedFeedbackKey == key)
            m_copiedFeedbackKey.reset();
        m_copyFeedbackTask.cancel();
        emit changed();
    }));
    emit changed();
}

void ClipboardSettingsPageState::togglePin(const ClipboardItem &item)
{
    const ClipboardPinToggleResult result = m_store.togglePin(item.id);
    // A message from the store is shown as an error; its absence counts as success and takes down
    // an earlier banner.
    if (result.message)
        showActionError(*result.message);
    else
        dismissActionError();
}

void ClipboardSettingsPageState::deleteItem(const ClipboardItem &item)
{
    m_store.deleteItem(item.id);
}

void ClipboardSettingsPageState::showActionError(const QString &message)
{
    // Restarts the time, so the same error shown twice stays for the full 4 s after the second.
    m_actionErrorTask.cancel();
    m_actionErrorMessage = message;
    m_actionErrorTask.set(Scheduler::instance().after(errorDuration, this, [this, message] {
        if (m_actionErrorMessage == message)
            m_actionErrorMessage.reset();
        m_actionErrorTask.cancel();
        emit changed();
    }));
    emit changed();
}

void ClipboardSettingsPageState::dismissActionError()
{
    m_actionErrorTask.cancel();
    // Emits only when a message was showing, which spares a successful copy without a banner one
    // refresh.
    if (m_actionErrorMessage) {
        m_actionErrorMessage.reset();
        emit changed();
    }
}

void ClipboardSettingsPageState::refreshAccessibility()
{
    // Posting keystrokes is checked first: without it the bus would not help, so its state is not
    // asked.
    AccessibilityState state = AccessibilityState::unavailable;
    if (m_autoPaste.canPostKeystrokes())
        state = m_accessibilityBus.isEnabled() ? AccessibilityState::granted : AccessibilityState::notGranted;
    // This runs on every activation of the application; an unchanged state causes no refresh.
    if (state == m_accessibilityState)
        return;
    m_accessibilityState = state;
    emit changed();
}

void ClipboardSettingsPageState::requestAccessibility()
{
    m_accessibilityBus.enable();
    // Reads the state back instead of assuming that the bus did switch on.
    refreshAccessibility();
}

QString ClipboardSettingsPageState::accessibilitySubtitle(AccessibilityState state)
{
    switch (state) {
    case AccessibilityState::granted:
        return QStringLiteral("已授权，选中剪贴板记录时会自动检测输入框并粘贴");
    case AccessibilityState::notGranted:
        return QStringLiteral("需开启桌面的辅助技术支持（AT-SPI）才能检测输入框并自动粘贴");
    case AccessibilityState::unavailable:
        return QStringLiteral("X 服务器缺少 XTest 扩展，无法自动粘贴；选中的记录仍会复制到剪贴板");
    }
    return {};
}

QString ClipboardSettingsPageState::accessibilityBadgeTitle(AccessibilityState state)
{
    switch (state) {
    case AccessibilityState::granted:
        return QStringLiteral("已授权");
    case AccessibilityState::notGranted:
        return QStringLiteral("未授权");
    case AccessibilityState::unavailable:
        return QStringLiteral("不可用");
    }
    return {};
}

void ClipboardSettingsPageState::appeared()
{
    refreshAccessibility();
    m_store.syncNow();
}

void ClipboardSettingsPageState::disappeared()
{
    // The search query and filter mode are not reset here, so the page comes back with them.
    m_copyFeedbackTask.cancel();
    m_actionErrorTask.cancel();
    m_actionErrorMessage.reset();
    // Without its timer the mark would never end.
    m_copiedFeedbackKey.reset();
    emit changed();
}
