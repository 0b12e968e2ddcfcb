/*
 * Keeps the popup's state as plain values and tells listeners about it through signals. The
 * setters return early when nothing changes, so setting the same value again emits nothing and
 * costs no refresh. The two tokens only count up, which lets an event be reported even when the
 * state around it stays the same. Records are passed in with each call and just the selected id is
 * kept, so it has to be matched against the current list.
 */
#include "clipboard/ClipboardPopupSessionState.h"

#include <algorithm>

namespace {

bool contains(const QList<ClipboardItem> &items, const QUuid &id, qsizetype limit = -1)
{
    // A negative limit searches the whole list, and a limit beyond the end is cut to the list's
    // size: limit 5 on three records checks three.
    const qsizetype count = limit < 0 ? items.size() : std::min(limit, items.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (items.at(i).id == id)
            return true;
    }
    return false;
}

std::optional<QUuid> firstId(const QList<ClipboardItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    return items.first().id;
}

} // namespace

void ClipboardPopupSessionState::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    emit presentedChanged();
}

void ClipboardPopupSessionState::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

void ClipboardPopupSessionState::setFilterMode(ClipboardFilterMode mode)
{
    if (m_filterMode == mode)
        return;
    m_filterMode = mode;
    emit filterModeChanged();
}

void ClipboardPopupSessionState::setSelectedItemID(const std::optional<QUuid> &id)
{
    if (m_selectedItemID == id)
        return;
    m_selectedItemID = id;
    emit selectedItemChanged();
}

void ClipboardPopupSessionState::resetForPresentation(const QList<ClipboardItem> &items,
                                                      const std::optional<QUuid> &activeItemID)
{
    setSearchQuery(QString());
    setFilterMode(ClipboardFilterMode::all);
    clearErrorBanner();
    setPresented(true);
    // Counted even when the popup was already presented and setPresented() emitted nothing, so
    // listeners still learn of the new showing.
    ++m_presentationToken;
    emit presentationTokenChanged();
    if (activeItemID && contains(items, *activeItemID, 5))
        setSelectedItemID(activeItemID);
    else
        setSelectedItemID(firstId(items));
}

void ClipboardPopupSessionState::syncSelection(const QList<ClipboardItem> &items)
{
    if (m_selectedItemID && contains(items, *m_selectedItemID))
        return;
    setSelectedItemID(firstId(items));
}

void ClipboardPopupSessionState::moveSelection(int delta, const QList<ClipboardItem> &items)
{
    if (items.isEmpty()) {
        setSelectedItemID(std::nullopt);
        return;
    }
    qsizetype index = -1;
    if (m_selectedItemID) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).id == *m_selectedItemID) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        setSelectedItemID(items.first().id);
        return;
    }
    // With three records and the last selected, 2 + 1 is clamped back to 2. The selection stays,
    // but the token still rises, so a list scrolled away returns to it.
    const qsizetype next = std::clamp<qsizetype>(index + delta, 0, items.size() - 1);
    setSelectedItemID(items.at(next).id);
    ++m_keyboardSelectionScrollToken;
    emit keyboardSelectionScrollTokenChanged();
}

void ClipboardPopupSessionState::showErrorBanner(const QString &message)
{
    // The old timer goes first, because repeating the same text emits no change yet must start its
    // four seconds over.
    m_errorDismissTask.cancel();
    setErrorBannerMessage(message);
    m_errorDismissTask.set(Scheduler::instance().after(errorBannerDuration, this, [this, message] {
        if (m_errorBannerMessage == message)
            setErrorBannerMessage(std::nullopt);
    }));
}

void ClipboardPopupSessionState::clearErrorBanner()
{
    m_errorDismissTask.cancel();
    setErrorBannerMessage(std::nullopt);
}

void ClipboardPopupSessionState::setErrorBannerMessage(const std::optional<QString> &message)
{
    if (m_errorBannerMessage == message)
        return;
    m_errorBannerMessage = message;
    emit errorBannerChanged();
}
