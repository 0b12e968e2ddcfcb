#pragma once

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardModels.h"
#include "foundation/Scheduler.h"

class ClipboardStore;

// What the island's clipboard page holds besides the history: search and
// filter, the copy feedback of one card (1.1 s), the error line (4 s), the
// clear confirmation and the search field's focus. It copies, pins,
// deletes and clears through the store; as the settings window's preview
// (`isPreview`) every action does nothing and sample records stand in for
// an empty history. Main thread only; timing through the Scheduler.
class ClipboardIslandPageState final : public QObject {
    Q_OBJECT
public:
    static constexpr double feedbackDuration = 1.1;
    static constexpr double errorDuration = 4;
    static constexpr int pasteDelayMilliseconds = 45;

    // `autoPaster` (not owned) pastes a chosen record where the user was.
    ClipboardIslandPageState(ClipboardStore &store, ClipboardAutoPaster &autoPaster, bool isPreview, bool isActive,
                             QObject *parent = nullptr);
    ~ClipboardIslandPageState() override;

    ClipboardStore &store() const { return m_store; }
    bool isPreview() const { return m_isPreview; }
    bool isActive() const { return m_isActive; }
    // The clipboard tab is selected and the island fully expanded.
    void setActive(bool active);

    // The island takes the keyboard (true) or gives it back (false): while
    // the search field has focus or the clear confirmation shows.
    std::function<void(bool)> onKeyboardCapture;
    // The popup button's action (none when unset).
    std::function<void()> onOpenPopup;

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ClipboardFilterMode filterMode() const { return m_filterMode; }
    void setFilterMode(ClipboardFilterMode mode);
    // Empties the search and selects "全部".
    void clearFilters();
    bool isSearchFocused() const { return m_isSearchFocused; }
    void setSearchFocused(bool focused);
    bool needsKeyboard() const { return m_isSearchFocused || m_isShowingClearConfirmation; }

    const std::optional<QUuid> &copiedItemID() const { return m_copiedItemID; }
    bool copiedAsPlainText() const { return m_copiedAsPlainText; }
    bool copiedDidAutoPaste() const { return m_copiedDidAutoPaste; }
    const std::optional<QString> &statusErrorMessage() const { return m_statusErrorMessage; }
    bool isShowingClearConfirmation() const { return m_isShowingClearConfirmation && !m_isPreview; }

    // The records the grid shows.
    QList<ClipboardItem> displayedItems() const;
    qsizetype pinnedItemCount() const;
    bool isActiveOnPasteboard(const ClipboardItem &item) const;
    // The clear button takes clicks / looks enabled.
    bool isClearButtonClickable() const;
    bool isClearButtonLookingEnabled() const;
    QString clearButtonHelpText() const;
    QString popupButtonToolTip() const;

    // ---- actions ----
    void copyItem(const ClipboardItem &item, bool plainText);
    void togglePin(const ClipboardItem &item);
    void deleteItem(const ClipboardItem &item);
    void openPopup();
    // The clear button.
    void requestClear();
    void dismissClearConfirmation();
    void confirmClearAll();
    void confirmClearUnpinned();
    void showStatusError(const QString &message);
    void dismissStatusError();

    // The page was shown / went away (its widget may be kept).
    void appeared();
    void disappeared();
    // Back to the state of a page made now with `isActive` (the island's
    // next opening reuses the page).
    void reset(bool isActive);

signals:
    void changed();
    // The grid should show its first record at the top.
    void scrollToTopRequested();

private:
    void setClearConfirmation(bool showing);
    // The question goes, answered: the search has the keyboard again if it
    // had it when the question came.
    void answerClearConfirmation();
    void updateKeyboardCapture();
    void clearCopyFeedback();
    std::optional<ClipboardAutoPaster::PasteTarget> pasteTarget();

    ClipboardStore &m_store;
    ClipboardAutoPaster &m_autoPaster;
    bool m_isPreview;
    bool m_isActive;
    bool m_historyWasEmpty;
    QString m_searchText;
    ClipboardFilterMode m_filterMode = ClipboardFilterMode::all;
    std::optional<QUuid> m_copiedItemID;
    bool m_copiedAsPlainText = false;
    bool m_copiedDidAutoPaste = false;
    TaskSlot m_feedbackTask;
    std::optional<QString> m_statusErrorMessage;
    TaskSlot m_statusErrorTask;
    bool m_isShowingClearConfirmation = false;
    bool m_isSearchFocused = false;
    // The search had the keyboard when the 清空 question came.
    bool m_searchFocusedBeforeClear = false;
    bool m_holdsKeyboard = false;
    // The window in front when the island took the keyboard.
    std::optional<InputTargetWindow> m_targetBeforeKeyboard;
};
