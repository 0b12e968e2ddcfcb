#pragma once

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/ReminderFetch.h"

#include <QHash>
#include <QObject>

#include <memory>

class DesktopNotifier;
class ReminderStore;

// Rings the reminders' alarms while the application runs: the alarm of an
// incomplete reminder raises one desktop notification (summary = title,
// body = the due text) when it falls due. Each alarm rings once: rung alarms
// are remembered by identifier and trigger time in the data folder, so a
// restart never rings them again. Alarms that fell due while the
// application was not running ring once at start when under a day old.
// A task rings once however many of its alarms fall due together (within
// `quietSecondsPerTask` of each other: the others are marked rung), and one
// pass raises at most `maximumNotificationsPerPass` notifications: beyond
// that, the last one stands for the rest ("N 个提醒").
//
// The next alarm is timed on the scheduler; the reminders are read again
// (off the main thread) when it falls due, when another program changes
// them (our own writes included: a reminder made here rings too) and after
// a wake from sleep, so moved or completed reminders are followed. Without
// read access nothing is read. Main thread only.
class ReminderAlarms final : public QObject {
    Q_OBJECT
public:
    static constexpr double catchUpSeconds = 24 * 3600;
    static constexpr qsizetype maximumNotificationsPerPass = 5;
    static constexpr qint64 quietSecondsPerTask = 60;

    // `firedFilePath` defaults to $XDG_DATA_HOME/com.personal.Tarrowin/reminder-alarms.json.
    ReminderAlarms(ReminderStore &store, DesktopNotifier &notifier, Calendar calendar = Calendar::current(),
                   QString firedFilePath = {}, QObject *parent = nullptr);
    ~ReminderAlarms() override;

    void start();
    // Reads the reminders again and plans the next alarm.
    void replan();
    // When the next alarm is timed (nothing when none is planned).
    std::optional<QDateTime> nextAlarm() const { return m_next; }

    struct Alarm {
        QString identifier;
        QString title;
        QString body;
        QDateTime fireAt;
    };
    // The alarms of incomplete reminders, at their trigger times.
    static QList<Alarm> alarmsOf(const QList<ReminderRecord> &records, const Calendar &calendar, const QDateTime &now);

Q_SIGNALS:
    // The file of rung alarms could not be written (the old one is kept as
    // it was); said once, until a write succeeds again.
    void firedFileWriteFailed(const QString &message);

private:
    void apply(const QList<ReminderRecord> &records);
    void loadFired();
    void saveFired();
    static QString key(const Alarm &alarm);

    ReminderStore &m_store;
    DesktopNotifier &m_notifier;
    Calendar m_calendar;
    QString m_firedPath;
    // The file could not be read nor moved aside: it is never written over.
    bool m_firedFileBlocked = false;
    bool m_firedWriteFailing = false;
    static constexpr qint64 maximumFiredFileSize = 4 * 1024 * 1024;
    QHash<QString, QDateTime> m_fired; // key -> trigger time
    QHash<QString, QDateTime> m_lastRung; // task -> when it last rang (this run)
    std::shared_ptr<ReminderFetch> m_read;
    TaskSlot m_timer;
    std::optional<QDateTime> m_next;
    bool m_started = false;
};
