#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

#include "clipboard/ClipboardModels.h"
#include "foundation/Scheduler.h"

// What one opening of the clipboard popup remembers: search text, filter,
// keyboard selection, the scroll tokens the list follows and a transient
// error banner. Owned by the popup controller for the life of the process;
// reset on every show. Main thread only.
class ClipboardPopupSessionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClipboardPopupSessionState() override = default;

    static constexpr double errorBannerDuration = 4.0;

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    quint64 presentationToken() const { return m_presentationToken; }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    ClipboardFilterMode filterMode() const { return m_filterMode; }
    void setFilterMode(ClipboardFilterMode mode);
    const std::optional<QUuid> &selectedItemID() const { return m_selectedItemID; }
    void setSelectedItemID(const std::optional<QUuid> &id);
    quint64 keyboardSelectionScrollToken() const { return m_keyboardSelectionScrollToken; }
    const std::optional<QString> &errorBannerMessage() const { return m_errorBannerMessage; }

    // Clears search, filter and banner, counts a new presentation and
    // selects the record on the clipboard when it is among the first five,
    // else the first record.
    void resetForPresentation(const QList<ClipboardItem> &items, const std::optional<QUuid> &activeItemID);
    // Keeps the selection while its record is listed, else the first record.
    void syncSelection(const QList<ClipboardItem> &items);
    // Moves by `delta` without wrapping; bumps the scroll token on every
    // move of an existing selection.
    void moveSelection(int delta, const QList<ClipboardItem> &items);
    // Shows `message` for four seconds (a newer message gets its own four).
    void showErrorBanner(const QString &message);
    void clearErrorBanner();

signals:
    void presentedChanged();
    void presentationTokenChanged();
    void searchQueryChanged();
    void filterModeChanged();
    void selectedItemChanged();
    void keyboardSelectionScrollTokenChanged();
    void errorBannerChanged();

private:
    void setErrorBannerMessage(const std::optional<QString> &message);

    bool m_isPresented = false;
    quint64 m_presentationToken = 0;
    QString m_searchQuery;
    ClipboardFilterMode m_filterMode = ClipboardFilterMode::all;
    std::optional<QUuid> m_selectedItemID;
    quint64 m_keyboardSelectionScrollToken = 0;
    std::optional<QString> m_errorBannerMessage;
    TaskSlot m_errorDismissTask;
};
