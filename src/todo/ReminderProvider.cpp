/*
 * Reads reminders from a store shared with other providers and turns them into task lists or a
 * published summary, once access is settled. A read copies the calendar and the current time on
 * the main thread, filters, sorts and converts in a static `prepare` function on the reading
 * thread, and returns to the main thread to set a status and answer. The task load answers through
 * a callback and is cancelled through the `ReminderLoad` it returned; the snapshot load belongs to
 * the provider and replaces `m_snapshot`. Both write the same status text, so the later one to
 * finish decides what it says.
 */
#include "todo/ReminderProvider.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

const QString untitled = QStringLiteral("未命名提醒");

// Runs `fn` on the next turn of the main thread unless `context` went away.
void later(QObject *context, std::function<void()> fn)
{
    QPointer<QObject> guard = context;
    // A null context and a destroyed one both leave `guard` null, so this flag tells them apart:
    // without a context `fn` runs regardless, with a destroyed one it is dropped.
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hadContext, fn = std::move(fn)] {
            if (hadContext && !guard)
                return;
            fn();
        },
        Qt::QueuedConnection);
}

QString titleOf(const ReminderRecord &record)
{
    // Only the shown title is replaced. The record keeps its empty one, and `sortReminders` orders
    // by that.
    return record.title.isEmpty() ? untitled : record.title;
}

} // namespace

ReminderProvider::ReminderProvider(ReminderStore &store, Calendar calendar, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_calendar(std::move(calendar))
{
    connect(&m_store, &ReminderStore::changed, this, &ReminderProvider::storeChanged);
    // Not forwarded signal to signal like `changed`: each provider on this store receives the
    // notice, and `onStoreNotice` lets only the one that made the completion pass it on.
    connect(&m_store, &ReminderStore::notice, this, &ReminderProvider::onStoreNotice);
}

ReminderProvider::~ReminderProvider()
{
    // The continuation of this load captures `this` bare. That holds because this object is also
    // the fetch's context, and a fetch drops its continuation once the context is gone.
    if (m_loadTask)
        m_loadTask->cancel();
}

QDateTime ReminderProvider::now()
{
    return Scheduler::instance().wallClock();
}

void ReminderProvider::stop()
{
    m_hasStarted = false;
    if (m_loadTask) {
        m_loadTask->cancel();
        m_loadTask.reset();
    }
}

void ReminderProvider::publish(ReminderSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

void ReminderProvider::setStatus(const QString &text, bool isAuthorized)
{
    // The old items are carried over, so a list already on show stays while its status text
    // changes.
    publish({text, m_snapshot.items, isAuthorized});
}

void ReminderProvider::setAccessProblem(ReminderAuthorizationStatus status)
{
    switch (status) {
    case ReminderAuthorizationStatus::restricted:
    case ReminderAuthorizationStatus::denied: setStatus(QStringLiteral("未授权访问"), false); break;
    case ReminderAuthorizationStatus::writeOnly: setStatus(QStringLiteral("仅写入授权"), false); break;
    case ReminderAuthorizationStatus::readOnly: setStatus(QString::fromUtf8(readOnlyText), false); break;
    default: setStatus(QStringLiteral("提醒事项不可用"), false); break;
    }
}

// ---- access ------------------------------------------------------------------------------

void ReminderProvider::requestTodoSyncAccess(QObject *context, std::function<void(bool)> done)
{
    // Only an undetermined state leads to a request. Otherwise the status text changes inside this
    // call, while the answer comes on a later turn of the main thread.
    const ReminderAuthorizationStatus status = m_store.authorizationStatus();
    if (status == ReminderAuthorizationStatus::notDetermined) {
        QPointer<ReminderProvider> self(this);
        QPointer<QObject> guard = context;
        const bool hadContext = context != nullptr;
        m_store.requestFullAccess([self, guard, hadContext, done](bool granted, std::optional<QString> error) {
            if (self) {
                if (error)
                    self->setStatus(QStringLiteral("授权失败"), false);
                else if (!granted)
                    self->setStatus(QStringLiteral("未授权访问"), false);
            }
            // The status above is set even when the caller's context is gone, but the answer is
            // then withheld. An error outweighs a grant: granted together with an error answers
            // false.
            if (!hadContext || guard)
                done(granted && !error);
        });
        return;
    }
    const bool granted = status == ReminderAuthorizationStatus::fullAccess;
    if (!granted)
        setAccessProblem(status);
    later(context, [done, granted] { done(granted); });
}

void ReminderProvider::withReminderAccess(std::function<void()> action, std::function<void()> dropped)
{
    // Takes no context, unlike `requestTodoSyncAccess`: with full access `action` runs inside this
    // call, and if the provider dies while the request is pending, `dropped` still runs so that a
    // waiting caller gets its answer.
    const ReminderAuthorizationStatus status = m_store.authorizationStatus();
    if (status == ReminderAuthorizationStatus::fullAccess) {
        action();
        return;
    }
    if (status == ReminderAuthorizationStatus::notDetermined) {
        QPointer<ReminderProvider> self(this);
        m_store.requestFullAccess([self, action, dropped](bool granted, std::optional<QString> error) {
            if (self)
                self->handleActionAuthorizationResult(granted, error, action, dropped);
            else if (dropped)
                dropped();
        });
        return;
    }
    setAccessProblem(status);
    if (dropped)
        dropped();
}

void ReminderProvider::handleActionAuthorizationResult(bool granted, const std::optional<QString> &error,
                                                       const std::function<void()> &action,
                                                       const std::function<void()> &dropped)
{
    if (error)
        setStatus(QStringLiteral("授权失败"), false);
    else if (!granted)
        setStatus(QStringLiteral("未授权访问"), false);
    if (granted && !error)
        action();
    else if (dropped)
        dropped();
}

// ---- reading -------------------------------------------------------------------------------

ReminderLoad ReminderProvider::loadTodoTasksForSync(bool includeCompleted, QObject *context,
                                                    std::function<void(QList<TodoTask>)> done)
{
    m_hasStarted = true;
    // Shared by the returned handle and the `read` closure. A cancel before the fetch exists, for
    // instance while access is being asked for, only sets the flag, which `read` checks before it
    // starts; a later one reaches the fetch itself.
    auto state = std::make_shared<ReminderLoad::State>();
    QPointer<ReminderProvider> self(this);
    QPointer<QObject> guard = context;
    const bool hadContext = context != nullptr;
    // A folder we may only read is read all the same; its status says that
    // changes cannot be saved.
    const bool readOnly = m_store.authorizationStatus() == ReminderAuthorizationStatus::readOnly;
    auto read = [self, guard, hadContext, state, includeCompleted, done, readOnly](bool granted) {
        if (!granted || state->cancelled || !self) {
            done({});
            return;
        }
        self->setStatus(QStringLiteral("正在同步提醒事项"), true);
        // Copied here because the conversion runs on another thread and must not touch the
        // provider. A single `at` also keeps all tasks of one read on the same "now", even if
        // midnight passes meanwhile.
        const Calendar calendar = self->m_calendar;
        const QDateTime at = now();
        // Without a caller's context the provider takes that role, so the answer is then dropped
        // if the provider goes away during the read.
        state->fetch = ReminderFetch::start(
            self->m_store, hadContext ? guard.data() : self.data(),
            [includeCompleted, calendar, at](ReminderFetchResult result) {
                return prepareTasks(std::move(result), includeCompleted, calendar, at);
            },
            [self, done, readOnly](std::optional<PreparedReminders> prepared) {
                QList<TodoTask> tasks = prepared ? std::move(prepared->tasks) : QList<TodoTask>();
                if (self) {
                    if (readOnly)
                        self->setStatus(QString::fromUtf8(readOnlyText), false);
                    else
                        self->setStatus(tasks.isEmpty() ? QStringLiteral("暂无待办")
                                                        : QStringLiteral("已同步 %1 个待办").arg(tasks.size()),
                                        true);
                }
                done(std::move(tasks));
            });
    };
    // `requestTodoSyncAccess` answers false for a read-only store, which would end the load with
    // no tasks, so this case goes round it. `later` makes sure the caller holds the returned
    // `ReminderLoad` before `read` runs.
    if (readOnly)
        later(context, [read] { read(true); });
    else
        requestTodoSyncAccess(context, std::move(read));
    return ReminderLoad(state);
}

void ReminderProvider::loadIncompleteReminders()
{
    if (m_loadTask)
        m_loadTask->cancel();
    const quint64 generation = ++m_loadGeneration;
    const Calendar calendar = m_calendar;
    const QDateTime at = now();
    m_loadTask = ReminderFetch::start(
        m_store, this,
        [calendar, at](ReminderFetchResult result) { return prepareSnapshot(std::move(result), calendar, at); },
        [this, generation](std::optional<PreparedReminders> prepared) {
            // A read that settled before it was cancelled can still deliver a result, so the
            // generation is checked too: if load 4 has resolved and load 5 starts before the
            // delivery, 4 no longer matches and is ignored. Returning early also leaves
            // `m_loadTask` alone, which by then may hold the newer load.
            if (!prepared || generation != m_loadGeneration)
                return;
            const QString text = prepared->incompleteCount == 0
                ? QStringLiteral("暂无待办")
                : QStringLiteral("%1 个未完成").arg(prepared->incompleteCount);
            m_loadTask.reset();
            publish({text, std::move(prepared->items), true});
        });
}

// ---- conversion ------------------------------------------------------------------------------

std::optional<QDateTime> ReminderProvider::resolvedDate(const std::optional<ReminderDateComponents> &components,
                                                        const Calendar &calendar)
{
    if (!components || !components->date.isValid())
        return std::nullopt;
    const ReminderDateComponents &c = *components;
    // Without a time the anchor is ignored: the day is that day in the given calendar, whatever
    // zone it was written in.
    if (!c.time)
        return calendar.dateTime(c.date, QTime(0, 0));
    switch (c.anchor) {
    case ReminderDateComponents::Anchor::utc:
        // The day can shift: 10 March 16:30 UTC is 11 March 00:30 in a calendar eight hours ahead.
        // Callers must take the day from the result, not from `c.date`.
        return QDateTime(c.date, *c.time, QTimeZone::utc()).toTimeZone(calendar.timeZone());
    case ReminderDateComponents::Anchor::zone: {
        QTimeZone zone(c.timeZoneId);
        if (!zone.isValid()) {
            // Names such as "/freeassociation.sourceforge.net/Europe/Berlin".
            const QList<QByteArray> parts = c.timeZoneId.split('/');
            // The example splits into an empty part, the host name, "Europe" and "Berlin"; the
            // last two joined give "Europe/Berlin". If that names no zone either, the time is read
            // below as wall-clock time of the calendar.
            if (parts.size() >= 2)
                zone = QTimeZone(parts[parts.size() - 2] + '/' + parts.last());
        }
        // A time the zone skips or has twice is read as RFC 5545 has it.
        if (zone.isValid()) {
            if (const auto moment = Calendar(zone).recordedDateTime(c.date, *c.time))
                return moment->toTimeZone(calendar.timeZone());
            return std::nullopt;
        }
        return calendar.recordedDateTime(c.date, *c.time);
    }
    case ReminderDateComponents::Anchor::floating: break;
    }
    return calendar.recordedDateTime(c.date, *c.time);
}

std::optional<QDateTime> ReminderProvider::sortDate(const ReminderRecord &record, const Calendar &calendar)
{
    // A due date that is present but cannot be resolved counts as missing here, so the start gets
    // its chance.
    if (auto due = resolvedDate(record.due, calendar))
        return due;
    return resolvedDate(record.start, calendar);
}

TodoTask ReminderProvider::todoTask(const ReminderRecord &record, const Calendar &calendar, const QDateTime &now)
{
    TodoTask task;
    task.id = todoTaskIdentity(record.identifier, record.occurrence);
    task.reminderIdentifier = record.identifier;
    task.title = titleOf(record);
    task.notes = record.notes;
    const QDateTime resolved = sortDate(record, calendar).value_or(now);
    // The day and the time are kept apart: due on 3 May at 14:30 gives 3 May's start as `date` and
    // 14:30 that day as `dueTime`, while an all-day due leaves `dueTime` unset. A record without a
    // date lands on today through the `now` fallback.
    task.date = calendar.startOfDay(resolved);
    const std::optional<ReminderDateComponents> &components = record.due ? record.due : record.start;
    if (components && components->hasTime())
        task.dueTime = resolved;
    task.hasAlarm = !record.alarms.isEmpty();
    task.location = record.location;
    task.category = todoCategoryOf(record.notes, record.categories, record.priority);
    task.priority = todoPriorityOf(record.notes, record.priority, record.categories);
    task.isCompleted = record.isCompleted;
    // Unknown stays unknown (the same on every read), never "now".
    task.createdAt = record.creationDate.value_or(QDateTime());
    task.completedAt = record.completionDate;
    return task;
}

void ReminderProvider::sortReminders(QList<ReminderRecord> &records, const Calendar &calendar)
{
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Holds the date and the collation key worked out once per record, so that the many
    // comparisons of a sort don't resolve dates again.
    struct Keyed {
        std::optional<qint64> date;
        QCollatorSortKey title;
        ReminderRecord record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(records.size()));
    for (ReminderRecord &r : records) {
        const auto date = sortDate(r, calendar);
        // Braces evaluate their parts from left to right, so the title is read before the record
        // is moved away. Keep the record last.
        keyed.push_back({date ? std::optional(date->toMSecsSinceEpoch()) : std::nullopt,
                         collator.sortKey(r.title), std::move(r)});
    }
    // Dated records come before undated ones; equal dates, or two missing ones, fall through to
    // the title, where numeric mode puts "2" before "10". Records equal in both keep the order
    // they were read in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.date && b.date && *a.date != *b.date)
            return *a.date < *b.date;
        if (a.date.has_value() != b.date.has_value())
            return a.date.has_value();
        return a.title.compare(b.title) < 0;
    });
    records.clear();
    for (Keyed &k : keyed)
        records.append(std::move(k.record));
}

std::optional<QString> ReminderProvider::timeTextIfNeeded(const ReminderRecord &record, const Calendar &calendar)
{
    if (!record.due || !record.due->hasTime())
        return std::nullopt;
    const auto date = resolvedDate(record.due, calendar);
    if (!date)
        return std::nullopt;
    return QLocale(QLocale::Chinese, QLocale::China).toString(calendar.inZone(*date), QStringLiteral("HH:mm"));
}

QString ReminderProvider::dueText(const ReminderRecord &record, const std::optional<QDateTime> &date,
                                  const Calendar &calendar, const QDateTime &now)
{
    if (!date)
        return QStringLiteral("无日期");
    // Days are compared, not moments: at 15:00 a reminder due at 09:00 the same day shows "09:00"
    // and not "逾期". One dated only by its start has no due time to show and gets "今天".
    if (calendar.isSameDay(*date, now))
        return timeTextIfNeeded(record, calendar).value_or(QStringLiteral("今天"));
    if (calendar.day(*date) == calendar.day(now).addDays(1))
        return QStringLiteral("明天");
    if (calendar.day(*date) < calendar.day(now))
        return QStringLiteral("逾期");
    return QLocale(QLocale::Chinese, QLocale::China).toString(calendar.inZone(*date), QStringLiteral("M/d"));
}

ReminderItemSummary ReminderProvider::summary(const ReminderRecord &record, const Calendar &calendar,
                                              const QDateTime &now)
{
    const auto date = sortDate(record, calendar);
    // The same day test as in `dueText`, so the flag and the text "逾期" agree.
    return {record.identifier, titleOf(record), dueText(record, date, calendar, now),
            date && calendar.day(*date) < calendar.day(now)};
}

PreparedReminders ReminderProvider::prepareTasks(ReminderFetchResult result, bool includeCompleted,
                                                 const Calendar &calendar, const QDateTime &now)
{
    PreparedReminders prepared;
    prepared.newlyUnreadableFiles = std::move(result.newlyUnreadableFiles);
    QList<ReminderRecord> &records = result.reminders;
    if (!includeCompleted)
        records.removeIf([](const ReminderRecord &r) { return r.isCompleted; });
    sortReminders(records, calendar);
    prepared.tasks.reserve(records.size());
    for (const ReminderRecord &r : std::as_const(records))
        prepared.tasks.append(todoTask(r, calendar, now));
    // Must come before the records are moved out below. When completed ones were filtered above,
    // this equals the number of tasks.
    prepared.incompleteCount = int(std::count_if(records.begin(), records.end(),
                                                 [](const ReminderRecord &r) { return !r.isCompleted; }));
    prepared.records = std::move(records);
    return prepared;
}

PreparedReminders ReminderProvider::prepareSnapshot(ReminderFetchResult result, const Calendar &calendar,
                                                    const QDateTime &now)
{
    PreparedReminders prepared;
    prepared.newlyUnreadableFiles = std::move(result.newlyUnreadableFiles);
    QList<ReminderRecord> &records = result.reminders;
    records.removeIf([](const ReminderRecord &r) { return r.isCompleted; });
    sortReminders(records, calendar);
    // Taken before the limit applies: 120 incomplete reminders give a count of 120 but 50 items,
    // and the status text shows the 120.
    prepared.incompleteCount = int(records.size());
    for (qsizetype i = 0; i < records.size() && i < snapshotItemLimit; ++i)
        prepared.items.append(summary(records[i], calendar, now));
    prepared.records = std::move(records);
    return prepared;
}
