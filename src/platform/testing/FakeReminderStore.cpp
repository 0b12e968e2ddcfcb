/*
 * Keeps reminders in memory and plays out the asynchronous side of a store through queued calls on
 * this object. A fetch is parked under its number in a mutex-guarded map until completeFetch takes
 * it out and runs it. Writes change the reminder list directly, use up one-shot failures and
 * notices, and end in a delayed announcement. The mutex covers the pending fetches and cancelled
 * requests, not the reminder list or the settings.
 */
#include "platform/testing/FakeReminderStore.h"

#include <QMetaObject>

QList<quint64> FakeReminderStore::pendingFetches() const
{
    QMutexLocker lock(&m_mutex);
    QList<quint64> ids;
    for (const auto &[id, completion] : m_pending)
        ids.append(id);
    return ids;
}

ReminderFetchResult FakeReminderStore::currentResult() const
{
    return {reminders, unreadableFiles, unreadableFiles};
}

bool FakeReminderStore::completeFetch(quint64 request, std::optional<ReminderFetchResult> result)
{
    // Finding and erasing under one lock lets a single caller win a request, so a completion runs
    // at most once.
    FetchCompletion completion;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_pending.find(request);
        if (it == m_pending.end())
            return false;
        completion = std::move(it->second);
        m_pending.erase(it);
    }
    // Runs with the lock released, because the mutex is not recursive and a completion may start
    // another fetch.
    completion(result ? std::move(result) : std::optional(currentResult()));
    return true;
}

void FakeReminderStore::requestFullAccess(std::function<void(bool, std::optional<QString>)> answer)
{
    ++accessRequests;
    const bool granted = grantsAccess && !accessError;
    // The status changes before the answer arrives, and only from notDetermined; an error leaves
    // it undecided.
    if (status == ReminderAuthorizationStatus::notDetermined)
        status = accessError ? status : (granted ? ReminderAuthorizationStatus::fullAccess
                                                 : ReminderAuthorizationStatus::denied);
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer), granted, error = accessError] { answer(granted, error); },
        Qt::QueuedConnection);
}

std::optional<ReminderList> FakeReminderStore::defaultListForNewReminders() const
{
    if (!hasDefaultList || storeLists.isEmpty())
        return std::nullopt;
    return storeLists.first();
}

quint64 FakeReminderStore::fetchReminders(FetchCompletion completion)
{
    quint64 request = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Pre-increment makes the first request 1, so 0 is never handed out.
        request = ++m_nextRequest;
        m_pending.emplace(request, std::move(completion));
    }
    // Queued, so the caller has the request number before its completion runs. If the test
    // completed it first, this call finds nothing and returns false.
    if (autoComplete)
        QMetaObject::invokeMethod(this, [this, request] { completeFetch(request); }, Qt::QueuedConnection);
    return request;
}

void FakeReminderStore::cancelFetchRequest(quint64 request)
{
    // Like a real service, a completion may still arrive afterwards.
    QMutexLocker lock(&m_mutex);
    cancelledRequests.append(request);
}

ReminderWriteResult FakeReminderStore::save(const NewReminder &reminder, const ReminderList &list,
                                            const QDateTime &now)
{
    // The exchange clears the failure as it reads it, so one save fails, with nothing recorded,
    // and the next succeeds.
    if (auto error = std::exchange(failSave, std::nullopt))
        return ReminderWriteResult::failure(QStringLiteral("Fake"), 7, *error);
    saved.append({reminder, list, now});
    ReminderRecord record;
    // The counter is shared by all lists: a first save to "tasks" gives "tasks/1", and the next
    // save to any list ends in 2.
    record.identifier = list.identifier + u'/' + QString::number(nextIdentifier++);
    record.listIdentifier = list.identifier;
    record.title = reminder.title;
    record.notes = reminder.notes.value_or(QString());
    record.location = reminder.location.value_or(QString());
    record.due = reminder.due;
    if (reminder.addsAlarmAtDue)
        record.alarms.append(ReminderAlarmTrigger());
    record.creationDate = now;
    record.priority = reminder.priority;
    record.categories = reminder.categories;
    reminders.append(record);
    noteOwnWrite();
    return ReminderWriteResult::saved(record.identifier);
}

ReminderWriteResult FakeReminderStore::setCompleted(const QString &identifier, bool completed, const QDateTime &now)
{
    for (ReminderRecord &r : reminders) {
        if (r.identifier != identifier)
            continue;
        // Taken only once the record is found, so an unknown identifier leaves the failure armed.
        if (auto error = std::exchange(failCompletion, std::nullopt))
            return ReminderWriteResult::failure(QStringLiteral("Fake"), 8, *error);
        // Returning here also keeps both notices armed for the next real change.
        if (r.isCompleted == completed)
            return ReminderWriteResult::saved(identifier); // as it is already: nothing written
        r.isCompleted = completed;
        r.completionDate = completed ? std::optional(now) : std::nullopt;
        noteOwnWrite();
        ReminderWriteResult result = ReminderWriteResult::saved(identifier);
        result.notice = std::exchange(writeNotice, std::nullopt).value_or(QString());
        // Restoring a reminder leaves the follow-up notice waiting for a completion.
        if (completed) {
            if (auto later = std::exchange(followUpNotice, std::nullopt)) {
                QMetaObject::invokeMethod(
                    this, [this, identifier, text = *later] { emit notice(identifier, text); },
                    Qt::QueuedConnection);
            }
        }
        return result;
    }
    return ReminderWriteResult::notFound();
}

ReminderWriteResult FakeReminderStore::remove(const QString &identifier)
{
    for (qsizetype i = 0; i < reminders.size(); ++i) {
        if (reminders[i].identifier != identifier)
            continue;
        if (auto error = std::exchange(failRemoval, std::nullopt))
            return ReminderWriteResult::failure(QStringLiteral("Fake"), 9, *error);
        // Removing inside the loop is fine because the method returns before the index is used
        // again.
        reminders.removeAt(i);
        noteOwnWrite();
        return ReminderWriteResult::saved(identifier);
    }
    return ReminderWriteResult::notFound();
}

void FakeReminderStore::noteOwnWrite()
{
    // Writes at 0 s and 0.1 s lead to one announcement, at 0.35 s.
    m_settle.set(Scheduler::instance().after(settleSeconds, this, [this] { announceChange(true); }));
}
