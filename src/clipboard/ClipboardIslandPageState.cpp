/*
 * Keeps what the page shows besides the records and turns the user's actions into calls on the
 * store and the paster. A change is stored in a member and announced by changed(), after which a
 * listener reads the getters again. Search focus and the clear question both count as a need for
 * the keyboard; updateKeyboardCapture() compares that need with what is held and reports just the
 * transitions, after noting the window in front so that a later copy can still paste there. The
 * copy feedback and the error line run on separate cancellable timers.
 */
#include "clipboard/ClipboardIslandPageState.h"

#include <QPointer>

#include <utility>

#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardWindowTexts.h"

ClipboardIslandPageState::ClipboardIslandPageState(ClipboardStore &store, ClipboardAutoPaster &autoPaster,
                                                   bool isPreview, bool isActive, QObject *parent)
    : QObject(parent), m_store(store), m_autoPaster(autoPaster), m_isPreview(isPreview), m_isActive(isActive),
      m_historyWasEmpty(store.items().isEmpty())
{
    connect(&m_store, &ClipboardStore::itemsChanged, this, [this] {
        const bool empty = m_store.items().isEmpty();
        // Acts on the change between empty and filled alone. When the last record goes while the
        // clear question is up, there is nothing left to ask about, so the question closes as if
        // answered.
        if (empty != m_historyWasEmpty) {
            m_historyWasEmpty = empty;
            if (empty)
                answerClearConfirmation();
        }
        emit changed();
    });
    connect(&m_store, &ClipboardStore::activeItemChanged, this, &ClipboardIslandPageState::changed);
    connect(&m_store, &ClipboardStore::preferencesChanged, this, &ClipboardIslandPageState::changed);
}

ClipboardIslandPageState::~ClipboardIslandPageState()
{
    m_feedbackTask.cancel();
    m_statusErrorTask.cancel();
    // Whoever lent the keyboard hears of its return through this callback, so a page destroyed
    // while holding it has to report it here.
    if (m_holdsKeyboard && onKeyboardCapture)
        onKeyboardCapture(false);
}

void ClipboardIslandPageState::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    if (!active) {
        m_isSearchFocused = false;
        // Not answerClearConfirmation(): that would hand the focus back to the search, and a page
        // being left must not ask for the keyboard again.
        setClearConfirmation(false);
        m_targetBeforeKeyboard.reset();
        updateKeyboardCapture();
    } else {
        if (!m_isPreview)
            m_store.syncNow();
        emit scrollToTopRequested();
    }
    emit changed();
}

void ClipboardIslandPageState::setSearchText(const QString &text)
{
    // Also ends the round trip with the text field: text the view writes into it comes back here
    // through textChanged and is already equal.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

void ClipboardIslandPageState::setFilterMode(ClipboardFilterMode mode)
{
    const bool changes = mode != m_filterMode;
    m_filterMode = mode;
    if (changes) {
        // changed() goes first, so a directly connected view has laid out the newly filtered
        // records before it scrolls to the top.
        emit changed();
        emit scrollToTopRequested();
    }
}

void ClipboardIslandPageState::clearFilters()
{
    setSearchText(QString());
    setFilterMode(ClipboardFilterMode::all);
}

void ClipboardIslandPageState::setSearchFocused(bool focused)
{
    if (focused == m_isSearchFocused)
        return;
    m_isSearchFocused = focused;
    updateKeyboardCapture();
    emit changed();
}

QList<ClipboardItem> ClipboardIslandPageState::displayedItems() const
{
    // A preview over a filled history shows the real records; the samples pass through the same
    // filter and search.
    if (m_isPreview && m_store.items().isEmpty())
        return ClipboardWindowTexts::filteredPreviewItems(ClipboardWindowTexts::previewSampleItems(), m_filterMode,
                                                          m_searchText);
    return m_store.filteredItems(m_filterMode, m_searchText);
}

qsizetype ClipboardIslandPageState::pinnedItemCount() const
{
    return m_store.pinnedCount();
}

bool ClipboardIslandPageState::isActiveOnPasteboard(const ClipboardItem &item) const
{
    return !m_isPreview && m_store.activeClipboardItemID() == item.id;
}

bool ClipboardIslandPageState::isClearButtonClickable() const
{
    return !m_isPreview && !m_store.items().isEmpty();
}

bool ClipboardIslandPageState::isClearButtonLookingEnabled() const
{
    // In the preview the button looks enabled even with an empty history, while
    // isClearButtonClickable() keeps it from acting.
    return m_isPreview || !m_store.items().isEmpty();
}

QString ClipboardIslandPageState::clearButtonHelpText() const
{
    return ClipboardWindowTexts::clearButtonHelpText(m_store.items().size(), pinnedItemCount());
}

QString ClipboardIslandPageState::popupButtonToolTip() const
{
    return QStringLiteral("打开可拖动剪贴板浮窗 (") + m_store.preferences().hotKey.displayString() + QStringLiteral(")");
}

// Gives nothing when no input is in front and no earlier window is remembered; copyItem() then
// copies without pasting.
std::optional<ClipboardAutoPaster::PasteTarget> ClipboardIslandPageState::pasteTarget()
{
    if (std::optional<ClipboardAutoPaster::PasteTarget> target = m_autoPaster.captureFrontmostInputTarget())
        return target;
    // The island itself is in front once it has taken the keyboard: the
    // window that was in front before stays the target.
    if (m_targetBeforeKeyboard)
        return m_autoPaster.inputTargetFor(*m_targetBeforeKeyboard);
    return std::nullopt;
}

void ClipboardIslandPageState::copyItem(const ClipboardItem &item, bool plainText)
{
    if (m_isPreview)
        return;
    const ClipboardCopyResult result =
        plainText ? m_store.copyPlainTextToClipboard(item) : m_store.copyToClipboard(item);
    if (!result.success) {
        showStatusError(result.message.value_or(QStringLiteral("写入系统剪贴板失败，请稍后重试。")));
        return;
    }
    dismissStatusError();
    // Restarts the full time: a record copied at 0 s and again at 0.5 s keeps its mark until 1.6 s
    // instead of losing it at 1.1 s.
    m_feedbackTask.cancel();
    m_copiedItemID = item.id;
    m_copiedAsPlainText = plainText;
    m_copiedDidAutoPaste = false;
    const QUuid id = item.id;
    // While the search has focus a chosen record is copied but not pasted, whatever the preference
    // says.
    if (!m_isSearchFocused && m_store.preferences().autoPasteOnSelect) {
        const std::optional<ClipboardAutoPaster::PasteTarget> target = pasteTarget();
        if (target && target->inputFocus() != ClipboardAutoPaster::InputFocus::notEditable) {
            // The feedback says "pasted" once the paste is scheduled, also
            // when the answer about the input comes later.
            const bool known = target->inputFocus() == ClipboardAutoPaster::InputFocus::editable;
            // The answer may come after the page is destroyed or after another record was copied;
            // the guarded pointer and the id keep it from marking the wrong thing.
            const QPointer<ClipboardIslandPageState> self(this);
            const bool accepted = m_autoPaster.pasteInto(*target, pasteDelayMilliseconds, [self, id](bool scheduled) {
                if (!self || self->m_copiedItemID != id || !scheduled)
                    return;
                self->m_copiedDidAutoPaste = true;
                emit self->changed();
            });
            m_copiedDidAutoPaste = accepted && known;
        }
    }
    m_feedbackTask.set(Scheduler::instance().after(feedbackDuration, this, [this, id] {
        if (m_copiedItemID == id)
            clearCopyFeedback();
        m_feedbackTask.cancel();
        emit changed();
    }));
    emit changed();
}

// Emits nothing; the callers send changed() once their other changes are made.
void ClipboardIslandPageState::clearCopyFeedback()
{
    m_copiedItemID.reset();
    m_copiedAsPlainText = false;
    m_copiedDidAutoPaste = false;
}

void ClipboardIslandPageState::togglePin(const ClipboardItem &item)
{
    if (m_isPreview)
        return;
    const ClipboardPinToggleResult result = m_store.togglePin(item.id);
    if (result.message)
        showStatusError(*result.message);
    else
        dismissStatusError();
}

void ClipboardIslandPageState::deleteItem(const ClipboardItem &item)
{
    if (m_isPreview)
        return;
    m_store.deleteItem(item.id);
}

void ClipboardIslandPageState::openPopup()
{
    if (m_isPreview)
        return;
    if (onOpenPopup)
        onOpenPopup();
}

void ClipboardIslandPageState::requestClear()
{
    if (!isClearButtonClickable())
        return;
    // The question holds the keyboard while it is up; a search typed into
    // has it back once the question is answered.
    m_searchFocusedBeforeClear = std::exchange(m_isSearchFocused, false);
    // No capture update runs between dropping the search focus and raising the question, so a held
    // keyboard passes from one to the other without onKeyboardCapture(false) in between.
    setClearConfirmation(true);
    emit changed();
}

void ClipboardIslandPageState::answerClearConfirmation()
{
    // The search focus returns before the question is lowered, so needsKeyboard() stays true and
    // the keyboard is not given back and taken again. With no question up, nothing is restored.
    if (m_isShowingClearConfirmation && std::exchange(m_searchFocusedBeforeClear, false))
        m_isSearchFocused = true;
    setClearConfirmation(false);
}

void ClipboardIslandPageState::dismissClearConfirmation()
{
    answerClearConfirmation();
    emit changed();
}

void ClipboardIslandPageState::confirmClearAll()
{
    // Answered before the store is cleared, so signals from the clearing find the question already
    // closed.
    answerClearConfirmation();
    m_store.clearAll();
    emit changed();
}

void ClipboardIslandPageState::confirmClearUnpinned()
{
    answerClearConfirmation();
    m_store.clearUnpinned();
    emit changed();
}

void ClipboardIslandPageState::setClearConfirmation(bool showing)
{
    if (!showing)
        m_searchFocusedBeforeClear = false;
    if (m_isShowingClearConfirmation == showing) {
        // The question did not change, but the caller may just have dropped m_isSearchFocused, as
        // setActive(false) and disappeared() do.
        updateKeyboardCapture();
        return;
    }
    m_isShowingClearConfirmation = showing;
    updateKeyboardCapture();
}

void ClipboardIslandPageState::updateKeyboardCapture()
{
    const bool wants = needsKeyboard() && !m_isPreview;
    if (wants == m_holdsKeyboard)
        return;
    if (wants) {
        // Remember the window in front before the island takes it over.
        if (std::optional<InputTargetWindow> window = m_autoPaster.frontmostOtherWindow())
            m_targetBeforeKeyboard = window;
    }
    // Set before the callback, so a call coming back in here sees the new state. The remembered
    // window outlives the release, until setActive(false) or reset().
    m_holdsKeyboard = wants;
    if (onKeyboardCapture)
        onKeyboardCapture(wants);
}

void ClipboardIslandPageState::showStatusError(const QString &message)
{
    // Showing the same message again starts its time anew: shown at 0 s and 3 s, it goes at 7 s.
    m_statusErrorTask.cancel();
    m_statusErrorMessage = message;
    m_statusErrorTask.set(Scheduler::instance().after(errorDuration, this, [this, message] {
        if (m_statusErrorMessage == message)
            m_statusErrorMessage.reset();
        m_statusErrorTask.cancel();
        emit changed();
    }));
    emit changed();
}

void ClipboardIslandPageState::dismissStatusError()
{
    m_statusErrorTask.cancel();
    if (m_statusErrorMessage) {
        m_statusErrorMessage.reset();
        emit changed();
    }
}

void ClipboardIslandPageState::appeared()
{
    // A page constructed as active gets no transition in setActive(), so its first sync happens
    // when it appears.
    if (m_isActive && !m_isPreview)
        m_store.syncNow();
}

void ClipboardIslandPageState::reset(bool isActive)
{
    m_feedbackTask.cancel();
    m_statusErrorTask.cancel();
    m_statusErrorMessage.reset();
    clearCopyFeedback();
    // Members are set directly, not through the setters, so a listener gets one changed() at the
    // end, with everything in place.
    m_searchText.clear();
    m_filterMode = ClipboardFilterMode::all;
    m_isSearchFocused = false;
    m_isShowingClearConfirmation = false;
    m_searchFocusedBeforeClear = false;
    m_targetBeforeKeyboard.reset();
    updateKeyboardCapture();
    m_isActive = isActive;
    m_historyWasEmpty = m_store.items().isEmpty();
    emit changed();
}

void ClipboardIslandPageState::disappeared()
{
    // Search text and filter are kept, so a page shown again without reset() still has them.
    m_isSearchFocused = false;
    setClearConfirmation(false);
    m_feedbackTask.cancel();
    m_statusErrorTask.cancel();
    m_statusErrorMessage.reset();
    // The feedback's timer is gone: the mark goes with it, or it would
    // never end.
    clearCopyFeedback();
    emit changed();
}
