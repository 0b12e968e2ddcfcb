#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

#include "clipboard/ClipboardModels.h"
#include "foundation/Scheduler.h"

class AccessibilityBusStatus;
class AutoPasteService;
class ClipboardStore;

// What the settings window's clipboard page holds besides the store: the
// search and filter of its history list, the "已复制" mark of one button
// (1.2 s), the error banner (4 s) and the clear alert. Main thread only;
// timing through the Scheduler.
class ClipboardSettingsPageState final : public QObject {
    Q_OBJECT
public:
    static constexpr double feedbackDuration = 1.2;
    static constexpr double errorDuration = 4;

    // `accessibilityBus` (not owned) is the desktop's assistive-technology
    // switch that automatic pasting needs; `autoPaste` (not owned) says
    // whether keystrokes can be posted at all.
    ClipboardSettingsPageState(ClipboardStore &store, AccessibilityBusStatus &accessibilityBus,
                               AutoPasteService &autoPaste, QObject *parent = nullptr);
    ~ClipboardSettingsPageState() override;

    ClipboardStore &store() const { return m_store; }

    // "<UUID>:full" or "<UUID>:plain".
    static QString feedbackKey(const QUuid &id, bool plainText);

    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    ClipboardFilterMode filterMode() const { return m_filterMode; }
    void setFilterMode(ClipboardFilterMode mode);
    void clearFilters();
    QList<ClipboardItem> visibleItems() const;

    const std::optional<QString> &copiedFeedbackKey() const { return m_copiedFeedbackKey; }
    bool isCopied(const QUuid &id, bool plainText) const { return m_copiedFeedbackKey == feedbackKey(id, plainText); }
    const std::optional<QString> &actionErrorMessage() const { return m_actionErrorMessage; }

    // Counts of the history.
    qsizetype count(ClipboardItemKind kind) const;
    qsizetype pinnedItemCount() const;
    bool hasUnpinnedItems() const;

    // ---- preferences ----
    void setEnabled(bool enabled);
    // Rounds, clamps to 10...50 and writes (also when unchanged).
    void writeMaxHistory(double value);
    void setIgnoreConcealedContent(bool ignore);
    void setAutoPasteOnSelect(bool autoPaste);
    void setHotKey(const ClipboardHotKey &hotKey);

    // ---- actions ----
    void copyItem(const ClipboardItem &item, bool plainText);
    void togglePin(const ClipboardItem &item);
    void deleteItem(const ClipboardItem &item);
    void showActionError(const QString &message);
    void dismissActionError();

    // ---- automatic paste's requirements ----
    // Granted: keystrokes can be posted and the accessibility bus is on;
    // notGranted: the bus is off; unavailable: no XTest.
    enum class AccessibilityState { granted, notGranted, unavailable };
    AccessibilityState accessibilityState() const { return m_accessibilityState; }
    // Reads both again (on show, on activation, after the button).
    void refreshAccessibility();
    // The "开启" button: switches the accessibility bus on.
    void requestAccessibility();
    static QString accessibilitySubtitle(AccessibilityState state);
    static QString accessibilityBadgeTitle(AccessibilityState state);

    void appeared();
    void disappeared();

signals:
    void changed();

private:
    void writePreferences(const ClipboardPreferences &preferences);

    ClipboardStore &m_store;
    AccessibilityBusStatus &m_accessibilityBus;
    AutoPasteService &m_autoPaste;
    QString m_searchQuery;
    ClipboardFilterMode m_filterMode = ClipboardFilterMode::all;
    std::optional<QString> m_copiedFeedbackKey;
    TaskSlot m_copyFeedbackTask;
    std::optional<QString> m_actionErrorMessage;
    TaskSlot m_actionErrorTask;
    AccessibilityState m_accessibilityState = AccessibilityState::notGranted;
};
