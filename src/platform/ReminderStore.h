#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

// The user's reminders: lists of to-do items kept by the system's reminder
// service. On Linux they are a folder of iCalendar task files laid out as
// todoman and vdirsyncer expect (see ICalReminderStore).

// A due or start date as stored: a day, maybe a time of day, and how that
// time is anchored (a wall-clock time of the reader's zone, UTC, or a named
// zone). A day without a time lasts the whole day.
struct ReminderDateComponents {
    enum class Anchor { floating, utc, zone };
    QDate date;
    std::optional<QTime> time;
    Anchor anchor = Anchor::floating;
    QByteArray timeZoneId; // with Anchor::zone

    bool hasTime() const { return time.has_value(); }
    friend bool operator==(const ReminderDateComponents &, const ReminderDateComponents &) = default;
};

// When one alarm of a reminder fires: an offset from its due (or start)
// date, or a fixed moment.
struct ReminderAlarmTrigger {
    enum class Relation { end, start, absolute };
    Relation relation = Relation::end;
    qint64 offsetSeconds = 0;
    QDateTime absolute; // with Relation::absolute
    friend bool operator==(const ReminderAlarmTrigger &, const ReminderAlarmTrigger &) = default;
};

struct ReminderList {
    QString identifier; // stable within the store (the list folder's name)
    QString title;
    QString color;      // "#RRGGBB", or empty
    friend bool operator==(const ReminderList &, const ReminderList &) = default;
};

// One reminder as read from the store.
struct ReminderRecord {
    QString identifier; // the calendar-item identifier: stable across reads
    // Which occurrence of a repeating reminder this is, when it is one the
    // series shows on its own (another program moved or changed it): the
    // instant it stands for, which stays when its time moves, however it is
    // written (in UTC, in a named zone or as a wall-clock time of this
    // machine: seconds since the epoch; a day without a time: "yyyy-MM-dd").
    // Empty for a reminder itself, repeating or not: moving its time keeps
    // it the same reminder.
    QString occurrence;
    QString listIdentifier;
    QString title;      // may be empty
    QString notes;
    QString location;
    std::optional<ReminderDateComponents> due;
    std::optional<ReminderDateComponents> start;
    QList<ReminderAlarmTrigger> alarms;
    bool isCompleted = false;
    // When it was made, as stored (CREATED, else DTSTAMP: when it was written).
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> completionDate;
    // As other clients store them: PRIORITY (1 highest … 9 lowest, 0 none)
    // and the CATEGORIES values, in order.
    int priority = 0;
    QStringList categories;
    friend bool operator==(const ReminderRecord &, const ReminderRecord &) = default;
};

// What a create stores.
struct NewReminder {
    QString title;
    std::optional<QString> notes;
    std::optional<QString> location;
    std::optional<ReminderDateComponents> due;
    bool addsAlarmAtDue = false;
    int priority = 0; // PRIORITY (1 … 9); 0 writes none
    QStringList categories = {}; // CATEGORIES, as one line; none writes none
};

// What one read of every list delivers. `newlyUnreadableFiles` names items
// of the store that could not be read and were not reported before;
// `unreadableFiles` every item this read could not read.
// `newlyUnknownTimeZones`: time zones the tasks name that nobody knows
// (their times are read as this machine's wall clock), not reported
// before: "<zone>（<file>）".
struct ReminderFetchResult {
    QList<ReminderRecord> reminders;
    QStringList newlyUnreadableFiles;
    QStringList unreadableFiles = {};
    QStringList newlyUnknownTimeZones = {};
};

// `readOnly`: the reminders can be read but no change can be saved.
enum class ReminderAuthorizationStatus {
    notDetermined,
    restricted,
    denied,
    fullAccess,
    writeOnly,
    readOnly,
    unavailable
};

// Outcome of a write. `notFound`: no reminder has that identifier.
struct ReminderWriteResult {
    enum class Status { saved, notFound, failed };
    Status status = Status::failed;
    QString identifier; // of the created reminder
    QString errorDomain;
    int errorCode = 0;
    QString errorDescription;
    // What the user should know about a write that was saved (shown and
    // recorded by the caller), else empty.
    QString notice;

    bool ok() const { return status == Status::saved; }
    static ReminderWriteResult saved(QString identifier = {})
    {
        ReminderWriteResult r;
        r.status = Status::saved;
        r.identifier = std::move(identifier);
        return r;
    }
    static ReminderWriteResult notFound()
    {
        ReminderWriteResult r;
        r.status = Status::notFound;
        return r;
    }
    static ReminderWriteResult failure(QString domain, int code, QString description)
    {
        ReminderWriteResult r;
        r.errorDomain = std::move(domain);
        r.errorCode = code;
        r.errorDescription = std::move(description);
        return r;
    }
};

// A store of reminders. Access, lists and writes run on the main
// thread; `fetchReminders` delivers its completion on a thread of the store's
// choosing, exactly once unless the request is cancelled first (a
// completion may still arrive after a cancellation; callers ignore it).
// `changed()` announces changes, settled: those made by other programs and
// the store's own writes alike.
class ReminderStore : public QObject {
    Q_OBJECT
public:
    using FetchCompletion = std::function<void(std::optional<ReminderFetchResult>)>;

    using QObject::QObject;

    virtual ReminderAuthorizationStatus authorizationStatus() const = 0;
    // Asks for full access; `answer(granted, error)` runs later on the main
    // thread. An error text means the request itself failed.
    virtual void requestFullAccess(std::function<void(bool granted, std::optional<QString> error)> answer) = 0;

    virtual QList<ReminderList> lists() const = 0;
    virtual std::optional<ReminderList> defaultListForNewReminders() const = 0;

    // Reads every reminder of every list; answers an opaque request number.
    virtual quint64 fetchReminders(FetchCompletion completion) = 0;
    virtual void cancelFetchRequest(quint64 request) = 0;

    virtual ReminderWriteResult save(const NewReminder &reminder, const ReminderList &list,
                                     const QDateTime &now) = 0;
    virtual ReminderWriteResult setCompleted(const QString &identifier, bool completed, const QDateTime &now) = 0;
    virtual ReminderWriteResult remove(const QString &identifier) = 0;

    // The system's store (the folder of iCalendar task files). The
    // application makes one and hands it to every view and service that
    // shows or rings the user's reminders.
    static std::unique_ptr<ReminderStore> create();

    // While `changed()` is delivered: whether the change was only writes of
    // this store (a view that already shows its own edits may skip it).
    bool changeIsOwnWritesOnly() const { return m_changeIsOwnWritesOnly; }

signals:
    void changed();
    // What the user should know about a write that finished later (a
    // repeating task's next occurrence), main thread. `identifier`: the
    // reminder whose write it concerns, so that the view the user acted in
    // can tell it apart from other views' writes.
    void notice(const QString &identifier, const QString &text);

protected:
    void announceChange(bool ownWritesOnly)
    {
        m_changeIsOwnWritesOnly = ownWritesOnly;
        emit changed();
        m_changeIsOwnWritesOnly = false;
    }

private:
    bool m_changeIsOwnWritesOnly = false;
};

// No reminder service at all: no lists, no access, nothing to read, every
// write fails. What a view shows where nobody chose a store.
class UnavailableReminderStore final : public ReminderStore {
public:
    using ReminderStore::ReminderStore;

    ReminderAuthorizationStatus authorizationStatus() const override
    {
        return ReminderAuthorizationStatus::unavailable;
    }
    void requestFullAccess(std::function<void(bool granted, std::optional<QString> error)> answer) override
    {
        QMetaObject::invokeMethod(this, [answer = std::move(answer)] { answer(false, std::nullopt); },
                                  Qt::QueuedConnection);
    }
    QList<ReminderList> lists() const override { return {}; }
    std::optional<ReminderList> defaultListForNewReminders() const override { return std::nullopt; }
    quint64 fetchReminders(FetchCompletion completion) override
    {
        QMetaObject::invokeMethod(this, [completion = std::move(completion)] { completion(std::nullopt); },
                                  Qt::QueuedConnection);
        return ++m_lastRequest;
    }
    void cancelFetchRequest(quint64) override {}
    ReminderWriteResult save(const NewReminder &, const ReminderList &, const QDateTime &) override
    {
        return ReminderWriteResult::failure(QString(), 0, QStringLiteral("提醒事项不可用"));
    }
    ReminderWriteResult setCompleted(const QString &, bool, const QDateTime &) override
    {
        return ReminderWriteResult::notFound();
    }
    ReminderWriteResult remove(const QString &) override { return ReminderWriteResult::notFound(); }

private:
    quint64 m_lastRequest = 0;
};
