#pragma once

#include "foundation/Scheduler.h"
#include "platform/ReminderStore.h"

#include <QMutex>

#include <map>

// An in-memory reminder store for tests. Fetches wait until the test
// completes them (`completeFetch`, from any thread) unless `autoComplete` is
// set, in which case they complete on the next event-loop turn with the
// stored reminders. Access answers wait likewise for the next turn. Like
// the folder store, the store's own writes are announced (as its own)
// `settleSeconds` after the last one, on the scheduler's clock.
class FakeReminderStore final : public ReminderStore {
    Q_OBJECT
public:
    using ReminderStore::ReminderStore;

    // ---- what the store holds and answers ----------------------------------------
    ReminderAuthorizationStatus status = ReminderAuthorizationStatus::fullAccess;
    // The answer to an access request: granted (status becomes fullAccess),
    // refused (denied), or failed with this error.
    bool grantsAccess = true;
    std::optional<QString> accessError;
    int accessRequests = 0;
    QList<ReminderList> storeLists {{QStringLiteral("tasks"), QStringLiteral("提醒事项"), QStringLiteral("#F58F29")}};
    bool hasDefaultList = true;
    QList<ReminderRecord> reminders;
    QStringList unreadableFiles;
    bool autoComplete = true;
    // The next write of this kind fails with this description.
    std::optional<QString> failSave;
    std::optional<QString> failCompletion;
    std::optional<QString> failRemoval;
    // Told with the next completion or restore that is saved, as the
    // result's notice.
    std::optional<QString> writeNotice;
    // Sent (`notice`) on a later event-loop turn after the next completion
    // that is saved, as the folder store tells about a repeating task's
    // next occurrence.
    std::optional<QString> followUpNotice;
    int nextIdentifier = 1;
    static constexpr double settleSeconds = 0.25;

    struct Saved {
        NewReminder reminder;
        ReminderList list;
        QDateTime at;
    };
    QList<Saved> saved;
    QList<quint64> cancelledRequests;

    // ---- fetch control (any thread) ---------------------------------------------------
    QList<quint64> pendingFetches() const;
    // Delivers `result` (the stored reminders when absent) to the request's
    // completion on the calling thread, also after a cancellation; false
    // when the request is unknown or was completed before.
    bool completeFetch(quint64 request, std::optional<ReminderFetchResult> result = std::nullopt);
    // An outside change, or (`ownWritesOnly`) the settled writes of this store.
    void announceChange(bool ownWritesOnly = false) { ReminderStore::announceChange(ownWritesOnly); }

    // ---- ReminderStore --------------------------------------------------------------------
    ReminderAuthorizationStatus authorizationStatus() const override { return status; }
    void requestFullAccess(std::function<void(bool, std::optional<QString>)> answer) override;
    QList<ReminderList> lists() const override { return storeLists; }
    std::optional<ReminderList> defaultListForNewReminders() const override;
    quint64 fetchReminders(FetchCompletion completion) override;
    void cancelFetchRequest(quint64 request) override;
    ReminderWriteResult save(const NewReminder &reminder, const ReminderList &list, const QDateTime &now) override;
    ReminderWriteResult setCompleted(const QString &identifier, bool completed, const QDateTime &now) override;
    ReminderWriteResult remove(const QString &identifier) override;

private:
    ReminderFetchResult currentResult() const;
    void noteOwnWrite();
    TaskSlot m_settle;
    mutable QMutex m_mutex;
    quint64 m_nextRequest = 0;
    std::map<quint64, FetchCompletion> m_pending;
};
