// The writing operations of ReminderProvider and the stored form of a
// created reminder.
#include "todo/ReminderProvider.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Per store and reminder: the provider that completed it last, which owns
// the notice the store may send about that completion later, and when the
// completion was recorded (a count of completions), so that a read which
// began before it does not drop it. Kept until the notice comes, or until
// a read of the store no longer finds the reminder.
using FollowUpKey = std::pair<const ReminderStore *, QString>;

// `provider` turns null when its provider is destroyed, which lets `onStoreNotice` tell an owner
// that is gone from one that is another live provider.
struct FollowUpOwner {
    QPointer<ReminderProvider> provider;
    quint64 recorded = 0;
};

QHash<FollowUpKey, FollowUpOwner> &followUpOwners()
{
    // One table for all providers, since a notice reaches each provider of a store and they must
    // agree on whose it is. It has no lock and relies on main-thread use.
    static QHash<FollowUpKey, FollowUpOwner> owners;
    return owners;
}

quint64 &followUpCount()
{
    static quint64 count = 0;
    return count;
}

// The record of a store goes with the store (another one may come to
// live at its address).
void forgetFollowUpsWithStore(const ReminderStore &store)
{
    static QSet<const ReminderStore *> watched;
    // One connection per store is enough, however many completions it sees.
    if (watched.contains(&store))
        return;
    watched.insert(&store);
    // By the time `destroyed` arrives the store is being torn down, so `key` serves only as an
    // address to compare. Dropping it from `watched` lets a new store at the same address be
    // watched afresh.
    QObject::connect(&store, &QObject::destroyed, QCoreApplication::instance(), [key = &store] {
        watched.remove(key);
        auto &owners = followUpOwners();
        for (auto it = owners.begin(); it != owners.end();)
            it = it.key().first == key ? owners.erase(it) : std::next(it);
    });
}

} // namespace

ReminderSchedule ReminderProvider::effectiveSchedule(const ReminderCreationRequest &request,
                                                     const Calendar &calendar, const QDateTime &now)
{
    if (!request.hasDueDate && !request.hasDueTime && !request.hasAlarm)
        return {};
    // A time or an alarm without a due date means today. An alarm without a time takes the
    // default: due on 3 May with an alarm only gives 3 May at 09:00. A chosen time wins over that
    // default and loses its seconds, so 14:30:45 becomes 14:30.
    const QDateTime base = request.hasDueDate ? request.dueDate : now;
    ReminderSchedule schedule;
    schedule.day = calendar.day(base);
    if (request.hasDueTime) {
        const QTime t = calendar.timeOfDay(request.dueTime);
        schedule.time = QTime(t.hour(), t.minute());
    } else if (request.hasAlarm) {
        const QTime t = calendar.timeOfDay(defaultAlarmTime(base, calendar));
        schedule.time = QTime(t.hour(), t.minute());
    }
    schedule.shouldAddAlarm = request.hasAlarm && schedule.time.has_value();
    return schedule;
}

QDateTime ReminderProvider::defaultAlarmTime(const QDateTime &on, const Calendar &calendar)
{
    // If the calendar yields no moment for 09:00 on that day, the given moment itself is used.
    return calendar.dateTime(calendar.day(on), QTime(9, 0)).value_or(on);
}

QStringList ReminderProvider::normalizedTags(const QString &text)
{
    // The two escapes are the full-width comma and semicolon, which Chinese input methods produce.
    static const QRegularExpression separators(QStringLiteral("[,\\x{FF0C};\\x{FF1B} \\n\\t]"));
    QStringList tags;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        QString tag = piece.trimmed();
        qsizetype start = 0;
        qsizetype end = tag.size();
        auto isHash = [](QChar c) { return c == u'#' || c == QChar(0xFF03); };
        // Hash signs, plain or full-width, are stripped at both ends and one plain "#" is put
        // back: "#工作，##学习#; #" gives "#工作" and "#学习", and the lone "#" vanishes. Duplicates are
        // kept on purpose of the count in `newReminder`, where "#重要" given twice differs from
        // once.
        while (start < end && isHash(tag[start]))
            ++start;
        while (end > start && isHash(tag[end - 1]))
            --end;
        tag = tag.mid(start, end - start);
        if (!tag.isEmpty())
            tags.append(u'#' + tag);
    }
    return tags;
}

std::optional<QString> ReminderProvider::notesText(const ReminderCreationRequest &request)
{
    const QString text = request.notes.trimmed();
    const QString tagLine = normalizedTags(request.tagsText).join(u' ');
    // The tags go on a last line of their own, after the user's text. With neither text nor tags
    // the result is empty rather than an empty string.
    if (!text.isEmpty() && !tagLine.isEmpty())
        return text + u'\n' + tagLine;
    if (!text.isEmpty())
        return text;
    if (!tagLine.isEmpty())
        return tagLine;
    return std::nullopt;
}

NewReminder ReminderProvider::newReminder(const ReminderCreationRequest &request, const Calendar &calendar,
                                          const QDateTime &now)
{
    NewReminder reminder;
    reminder.title = request.title.trimmed();
    reminder.notes = notesText(request);
    const QString location = request.location.trimmed();
    if (!location.isEmpty())
        reminder.location = location;
    const ReminderSchedule schedule = effectiveSchedule(request, calendar, now);
    if (schedule.day) {
        ReminderDateComponents due;
        due.date = *schedule.day;
        if (schedule.time) {
            // Date and time must both come from the UTC value: 3 May 07:00 in a zone eight hours
            // ahead is stored as 2 May 23:00. If the calendar has no such moment, the due stays a
            // plain day.
            if (const auto moment = calendar.dateTime(*schedule.day, *schedule.time)) {
                const QDateTime utc = moment->toUTC();
                due.date = utc.date();
                due.time = utc.time();
                due.anchor = ReminderDateComponents::Anchor::utc;
            }
        }
        reminder.due = due;
    }
    // Looks at the due as built, not as planned: a time that could not be turned into a moment
    // leaves an all-day due, which gets no alarm.
    reminder.addsAlarmAtDue = schedule.shouldAddAlarm && reminder.due && reminder.due->hasTime();
    // Category and priority also as CATEGORIES and PRIORITY, for other
    // clients and to tell what a single "#重要" stands for.
    const QStringList tags = normalizedTags(request.tagsText);
    const TodoCategory category = request.category.value_or([&] {
        // The order of this list decides when several tags match, not the order in which they were
        // typed: work comes before life, life before study.
        for (TodoCategory c : {TodoCategory::work, TodoCategory::life, TodoCategory::study}) {
            if (tags.contains(u'#' + *todoCategoryTagText(c)))
                return c;
        }
        // "重要" is the category only when it is there for both.
        return tags.count(QStringLiteral("#重要")) >= 2 ? TodoCategory::important : TodoCategory::none;
    }());
    // Needs `reminder.notes` to be set already: without an explicit priority it is worked out from
    // the stored notes, which include the tag line.
    const TodoPriority priority = request.priority.value_or(todoPriorityResolved(reminder.notes));
    reminder.priority = todoStoredPriority(priority);
    if (const auto word = todoCategoryTagText(category))
        reminder.categories = {*word};
    return reminder;
}

void ReminderProvider::recordFailure(const QString &summary, const ReminderWriteResult &result)
{
    AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), summary,
                                        SystemError {result.errorDomain, result.errorCode, result.errorDescription},
                                        now());
}

void ReminderProvider::postNotice(const QString &text)
{
    AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), text, std::nullopt, now());
    emit notice(text);
}

void ReminderProvider::onStoreNotice(const QString &identifier, const QString &text)
{
    auto &owners = followUpOwners();
    const FollowUpKey key {&m_store, identifier};
    const auto owner = owners.constFind(key);
    if (owner == owners.cend())
        return; // another provider's, told there (or not a completion of ours)
    if (owner->provider != this) {
        // Each provider of the store gets here for the same notice. The first to find the owner
        // gone records it and removes the entry, so the others find nothing and it is recorded
        // once.
        if (!owner->provider) {
            // The view that completed it is gone: recorded, shown nowhere.
            owners.remove(key);
            AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), text, std::nullopt, now());
        }
        return;
    }
    // Removed before the signal goes out: a slot may complete the reminder again, and its new
    // entry must not be erased afterwards. `owner` is invalid from here on.
    owners.remove(key);
    postNotice(text);
}

quint64 ReminderProvider::followUpsRecorded()
{
    return followUpCount();
}

void ReminderProvider::forgetFollowUpsOfGoneReminders(const ReminderStore *store, const QSet<QString> &existing,
                                                      quint64 recordedBeforeRead)
{
    auto &owners = followUpOwners();
    for (auto it = owners.begin(); it != owners.end();) {
        // The number guards completions made during the read. If the count was 5 when it began,
        // entry 6 stays even though its reminder is absent from `existing`, while absent ones
        // numbered 5 or lower go.
        if (it.key().first == store && it->recorded <= recordedBeforeRead && !existing.contains(it.key().second))
            it = owners.erase(it);
        else
            ++it;
    }
}

QStringList ReminderProvider::followUpIdentifiers(const ReminderStore &store)
{
    QStringList identifiers;
    for (auto it = followUpOwners().cbegin(); it != followUpOwners().cend(); ++it) {
        if (it.key().first == &store)
            identifiers.append(it.key().second);
    }
    // A hash has no fixed order, so sorting is what makes the result repeatable.
    identifiers.sort();
    return identifiers;
}

void ReminderProvider::addReminder(const ReminderCreationRequest &request,
                                   std::function<void(std::optional<QString>)> done)
{
    // A blank title is answered inside this call, before access is asked for, and leaves the
    // status text as it was.
    if (request.title.trimmed().isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    QPointer<ReminderProvider> self(this);
    withReminderAccess(
        [self, request, done] {
            std::optional<QString> identifier;
            if (self)
                identifier = self->createReminder(request, true);
            if (done)
                done(identifier);
        },
        [done] {
            if (done)
                done(std::nullopt);
        });
}

void ReminderProvider::createTodoReminder(const ReminderCreationRequest &request, QObject *context,
                                          std::function<void(std::optional<QString>)> done)
{
    if (request.title.trimmed().isEmpty()) {
        done(std::nullopt);
        return;
    }
    QPointer<ReminderProvider> self(this);
    // This path follows `context`: if that is destroyed before access is settled, `done` is not
    // called and nothing is created.
    requestTodoSyncAccess(context, [self, request, done](bool granted) {
        if (!granted || !self) {
            done(std::nullopt);
            return;
        }
        done(self->createReminder(request, false));
    });
}

std::optional<QString> ReminderProvider::createReminder(const ReminderCreationRequest &request,
                                                        bool refreshSnapshot)
{
    // Expects access to be settled by the caller. A missing default list only changes the status
    // text; a failed save is also recorded in the diagnostics.
    const std::optional<ReminderList> list = m_store.defaultListForNewReminders();
    if (!list) {
        setStatus(QStringLiteral("没有默认提醒列表"), true);
        return std::nullopt;
    }
    const QDateTime at = now();
    const ReminderWriteResult result = m_store.save(newReminder(request, m_calendar, at), *list, at);
    if (!result.ok()) {
        recordFailure(QStringLiteral("新增提醒事项失败"), result);
        setStatus(QStringLiteral("新增失败"), true);
        return std::nullopt;
    }
    // The refresh only starts here, so the identifier is returned before the snapshot shows the
    // new reminder.
    if (refreshSnapshot)
        loadIncompleteReminders();
    return result.identifier;
}

bool ReminderProvider::updateReminderCompletion(const QString &identifier, bool isCompleted, bool refreshSnapshot)
{
    const ReminderWriteResult result = m_store.setCompleted(identifier, isCompleted, now());
    // Only `failed` is recorded and shown as a failure. A result that is neither failed nor ok
    // answers false quietly, and the snapshot is still refreshed if asked for.
    if (result.status == ReminderWriteResult::Status::failed) {
        recordFailure(isCompleted ? QStringLiteral("完成提醒事项失败") : QStringLiteral("恢复提醒事项失败"), result);
        setStatus(isCompleted ? QStringLiteral("完成失败") : QStringLiteral("恢复失败"), true);
        return false;
    }
    if (!result.notice.isEmpty())
        postNotice(result.notice);
    if (result.ok() && isCompleted) {
        forgetFollowUpsWithStore(m_store);
        // `insert` replaces an earlier entry, so the provider that completed the reminder last
        // owns the notice. The fresh number also protects the entry from a read already under way.
        followUpOwners().insert({&m_store, identifier}, {QPointer<ReminderProvider>(this), ++followUpCount()});
    }
    if (refreshSnapshot)
        loadIncompleteReminders();
    return result.ok();
}

bool ReminderProvider::removeReminder(const QString &identifier, bool refreshSnapshot)
{
    // An entry awaiting a notice is not erased here; `forgetFollowUpsOfGoneReminders` drops it
    // after a read that no longer finds the reminder.
    const ReminderWriteResult result = m_store.remove(identifier);
    if (result.status == ReminderWriteResult::Status::failed) {
        recordFailure(QStringLiteral("删除提醒事项失败"), result);
        setStatus(QStringLiteral("删除失败"), true);
        return false;
    }
    if (refreshSnapshot)
        loadIncompleteReminders();
    return result.ok();
}
