/*
 * Turns the store's reminders into timed desktop notifications by a loop of reading, ringing and
 * re-timing. `replan` drops the current plan and starts a read; its result comes back queued to
 * `apply`, which rings what is due, times the earliest future alarm and calls `replan` again when
 * that moment comes. `m_fired` ties the passes together: `loadFired` fills it before the first
 * read, `apply` adds to it, and `saveFired` trims it and writes it out. Nothing runs until `start`
 * has been called.
 */
#include "todo/ReminderAlarms.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "platform/DesktopNotifier.h"
#include "platform/ReminderStore.h"
#include "todo/ReminderProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

ReminderAlarms::ReminderAlarms(ReminderStore &store, DesktopNotifier &notifier, Calendar calendar,
                               QString firedFilePath, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_notifier(notifier)
    , m_calendar(std::move(calendar))
    , m_firedPath(firedFilePath.isEmpty() ? AppIdentity::dataDirectory() + QStringLiteral("/reminder-alarms.json")
                                          : std::move(firedFilePath))
{
    // Changes before `start` are ignored: the marks of rung alarms are not loaded yet, and a pass
    // without them would ring old alarms again.
    connect(&m_store, &ReminderStore::changed, this, [this] {
        if (m_started)
            replan();
    });
}

// Cancelling queues an empty answer whose context is this object; once the object is gone the
// queued call finds the context null and skips the continuation, so the captured `this` is not
// touched.
ReminderAlarms::~ReminderAlarms()
{
    if (m_read)
        m_read->cancel();
}

void ReminderAlarms::start()
{
    if (m_started)
        return;
    m_started = true;
    loadFired();
    replan();
}

// Safe to call repeatedly: the running read and the timer are dropped first, so one plan replaces
// another. `nextAlarm()` is empty from here until the new read has been applied, and stays empty
// without read access.
void ReminderAlarms::replan()
{
    if (m_read)
        m_read->cancel();
    m_timer.cancel();
    m_next.reset();
    const ReminderAuthorizationStatus status = m_store.authorizationStatus();
    if (status != ReminderAuthorizationStatus::fullAccess && status != ReminderAuthorizationStatus::readOnly)
        return;
    const Calendar calendar = m_calendar;
    const QDateTime at = Scheduler::instance().wallClock();
    // The first callback works only on copies of the calendar and the time, since it may run off
    // the main thread; the second is queued to the main thread and may use members.
    m_read = ReminderFetch::start(
        m_store, this,
        [calendar, at](ReminderFetchResult result) {
            return ReminderProvider::prepareTasks(std::move(result), false, calendar, at);
        },
        [this](std::optional<PreparedReminders> prepared) {
            // A cancelled read ends here. It must return before the reset below, because `m_read`
            // may by then hold the newer read.
            if (!prepared)
                return;
            m_read.reset();
            apply(prepared->records);
        });
}

QList<ReminderAlarms::Alarm> ReminderAlarms::alarmsOf(const QList<ReminderRecord> &records,
                                                      const Calendar &calendar, const QDateTime &now)
{
    QList<Alarm> alarms;
    for (const ReminderRecord &r : records) {
        if (r.isCompleted || r.alarms.isEmpty())
            continue;
        const std::optional<QDateTime> due = ReminderProvider::resolvedDate(r.due, calendar);
        const std::optional<QDateTime> start = ReminderProvider::resolvedDate(r.start, calendar);
        const QString title = r.title.isEmpty() ? QStringLiteral("未命名提醒") : r.title;
        const QString body = ReminderProvider::dueText(r, ReminderProvider::sortDate(r, calendar), calendar, now);
        for (const ReminderAlarmTrigger &t : r.alarms) {
            // Stays empty, so no alarm results, for an invalid absolute time or when the reminder
            // has neither a due nor a start date.
            std::optional<QDateTime> fireAt;
            switch (t.relation) {
            case ReminderAlarmTrigger::Relation::absolute:
                if (t.absolute.isValid())
                    fireAt = t.absolute;
                break;
            case ReminderAlarmTrigger::Relation::end:
                // Relative to the due date, or to the start date if there is none: an offset of
                // -900 with a due time of 09:00 gives 08:45. The `start` case prefers them the
                // other way round.
                if (const auto base = due ? due : start)
                    fireAt = base->addSecs(t.offsetSeconds);
                break;
            case ReminderAlarmTrigger::Relation::start:
                if (const auto base = start ? start : due)
                    fireAt = base->addSecs(t.offsetSeconds);
                break;
            }
            if (fireAt)
                alarms.append({r.identifier, title, body, *fireAt});
        }
    }
    return alarms;
}

// The trigger time is part of the key, so a reminder moved to another time counts as a new alarm
// and can ring again. Two alarms of one reminder in the same second share a key.
QString ReminderAlarms::key(const Alarm &alarm)
{
    return alarm.identifier + u'|' + QString::number(alarm.fireAt.toSecsSinceEpoch());
}

void ReminderAlarms::apply(const QList<ReminderRecord> &records)
{
    const QDateTime now = Scheduler::instance().wallClock();
    bool rang = false;
    std::optional<QDateTime> next;
    // Due now, per task in reading order: each task rings once however many
    // of its alarms fell due together.
    QList<Alarm> toRing;
    QSet<QString> ringing;
    for (const Alarm &alarm : alarmsOf(records, m_calendar, now)) {
        if (alarm.fireAt > now) {
            if (!next || alarm.fireAt < *next)
                next = alarm.fireAt;
            continue;
        }
        const QString k = key(alarm);
        // Exactly 86400 seconds late is already too old; such an alarm is passed over without
        // being marked.
        if (m_fired.contains(k) || alarm.fireAt.secsTo(now) >= catchUpSeconds)
            continue;
        // Marked before the quiet check, so an alarm silenced there does not ring on a later pass.
        // With the last ring at 10:00:00, one handled at 10:00:45 is marked silently, while one at
        // 10:01:00 rings.
        m_fired.insert(k, alarm.fireAt);
        rang = true;
        const auto last = m_lastRung.constFind(alarm.identifier);
        const bool rangJustNow = last != m_lastRung.constEnd() && last->secsTo(now) < quietSecondsPerTask;
        if (!ringing.contains(alarm.identifier) && !rangJustNow) {
            ringing.insert(alarm.identifier);
            toRing.append(alarm);
        }
    }
    for (const QString &identifier : std::as_const(ringing))
        m_lastRung.insert(identifier, now);
    m_lastRung.removeIf([&](const auto &it) { return it.value().secsTo(now) >= quietSecondsPerTask; });
    // A bounded number of notifications per pass; the rest in one.
    const qsizetype separate = toRing.size() <= maximumNotificationsPerPass ? toRing.size()
                                                                             : maximumNotificationsPerPass - 1;
    // Five due tasks give five notifications; seven give four, and the fifth stands for the
    // remaining three.
    for (qsizetype i = 0; i < separate; ++i)
        m_notifier.notify(toRing[i].title, toRing[i].body);
    if (separate < toRing.size()) {
        QStringList titles;
        for (qsizetype i = separate; i < toRing.size() && titles.size() < 5; ++i)
            titles.append(toRing[i].title);
        QString body = titles.join(QStringLiteral("、"));
        // The summary names at most five titles: with twelve due, eight remain after the first
        // four, so five are named and the ellipsis follows.
        if (toRing.size() - separate > titles.size())
            body += QStringLiteral("……");
        m_notifier.notify(QStringLiteral("%1 个提醒").arg(toRing.size() - separate), body);
    }
    // Silenced alarms set `rang` too, so their marks also reach the file.
    if (rang)
        saveFired();
    m_next = next;
    if (next) {
        const double delay = double(now.msecsTo(*next)) / 1000.0;
        // The timer reads again instead of ringing what was planned, as the reminder may have been
        // completed or moved meanwhile.
        m_timer.set(Scheduler::instance().after(delay, this, [this] { replan(); }));
    }
}

void ReminderAlarms::loadFired()
{
    // Never blocks on a pipe nor reads a device without end; what cannot be
    // read is kept aside, and never written over while it stays in place.
    const SafeDataFile::LoadResult load = SafeDataFile::readOrKeepAside(m_firedPath, maximumFiredFileSize);
    m_firedFileBlocked = load.blocked;
    if (!load.found)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(load.bytes);
    if (!document.isObject()) {
        // An empty result means the file could not be moved aside, so saving stays blocked for
        // this run.
        m_firedFileBlocked = SafeDataFile::keepAside(m_firedPath, QStringLiteral("not a list of alarms")).isEmpty();
        return;
    }
    const QJsonObject root = document.object();
    for (const QJsonValue &v : root.value(QStringLiteral("fired")).toArray()) {
        const QJsonObject o = v.toObject();
        // An entry without a time becomes 1970 and is dropped by the next save.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(o.value(QStringLiteral("at")).toDouble()),
                                                           QTimeZone::utc());
        m_fired.insert(o.value(QStringLiteral("key")).toString(), at);
    }
}

void ReminderAlarms::saveFired()
{
    // Alarms older than the catch-up window never ring again: forget them.
    const QDateTime now = Scheduler::instance().wallClock();
    // Marks are kept for 48 hours, twice the catch-up window, so setting the clock back by up to a
    // day does not revive a forgotten alarm.
    m_fired.removeIf([&](const auto &it) { return it.value().secsTo(now) > 2 * catchUpSeconds; });
    QJsonArray fired;
    for (auto it = m_fired.cbegin(); it != m_fired.cend(); ++it)
        fired.append(QJsonObject {{QStringLiteral("key"), it.key()},
                                  {QStringLiteral("at"), double(it.value().toSecsSinceEpoch())}});
    // Checked after the trimming, so `m_fired` stays bounded even when nothing may be written.
    if (m_firedFileBlocked)
        return;
    const int error = SafeDataFile::write(
        m_firedPath, QJsonDocument(QJsonObject {{QStringLiteral("fired"), fired}}).toJson(QJsonDocument::Compact), 0600);
    const bool firstFailure = error != 0 && !m_firedWriteFailing;
    // Updated on success as well, which lets a later failure be reported anew. The marks in memory
    // still hold after a failed write, so this run does not repeat those alarms.
    m_firedWriteFailing = error != 0;
    if (!firstFailure)
        return;
    // The old file stays; the next alarm that rings tries again.
    const QString reason = SafeDataFile::errorText(error);
    const QString message =
        QStringLiteral("无法保存已响铃的提醒：") + m_firedPath + QStringLiteral("（") + reason + QStringLiteral("）");
    qWarning("Reminder alarms: %s", qPrintable(message));
    AppDiagnosticStore::shared().record(QString::fromUtf8(ReminderProvider::diagnosticsModule),
                                        QStringLiteral("保存提醒状态失败"), m_firedPath + QStringLiteral(": ") + reason,
                                        Scheduler::instance().wallClock());
    Q_EMIT firedFileWriteFailed(message);
}
