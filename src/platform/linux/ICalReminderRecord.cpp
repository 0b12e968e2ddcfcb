/*
 * Turns libical task components into ReminderRecords and maps their date values to instants.
 * recordFor reads one component by itself, and taskRecord decides which one to show: the override
 * of the current occurrence, else a range override, else the task. Occurrences are matched through
 * instantText, so the same moment written in UTC and in a zone compares equal. Zone names are
 * looked up in the file's own VTIMEZONEs first, then through namedZone, and failing both the
 * machine's zone applies. Component pointers are borrowed from the caller's tree and are not freed
 * here.
 */
#include "platform/linux/ICalReminderCalendar.h"

#include "foundation/Calendar.h"

#include <QTimeZone>

// Reading a task into a ReminderRecord: its fields, the override that
// shows of its current occurrence, and the instant that occurrence names.
namespace ICalReminderCalendar {

// Tries the id as it stands, then its last two path segments, then as a Windows name. The result
// is an invalid zone when none of them fits, so callers have to test isValid.
QTimeZone namedZone(const QByteArray &id)
{
    QTimeZone zone(id);
    if (zone.isValid())
        return zone;
    // Names such as "/freeassociation.sourceforge.net/Europe/Berlin".
    const QList<QByteArray> parts = id.split('/');
    if (parts.size() >= 2) {
        // The example above splits into "", the host, "Europe" and "Berlin", and the last two are
        // joined again as "Europe/Berlin".
        zone = QTimeZone(parts[parts.size() - 2] + '/' + parts.last());
        if (zone.isValid())
            return zone;
    }
    // Windows names, as Outlook and Exchange write them ("Tokyo Standard Time").
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

QStringList unknownZonesIn(icalcomponent *top)
{
    QStringList unknown;
    for (icalcomponent *todo : allTodos(top)) {
        for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
            icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
            if (!tz)
                continue;
            const QByteArray id(icalparameter_get_tzid(tz));
            const QString name = QString::fromUtf8(id);
            // A name is unknown only if neither the file defines it nor namedZone resolves it, the
            // same two sources dateComponents uses. Each name is listed once, however many
            // properties carry it.
            if (unknown.contains(name) || icalcomponent_get_timezone(top, id.constData()) || namedZone(id).isValid())
                continue;
            unknown.append(name);
        }
    }
    return unknown;
}

namespace {

// The moment a wall-clock time of the file's own zone `own` names, as
// RFC 5545 reads it (Calendar::recordedSeconds): libical takes a skipped
// time with the offset from after the skip.
qint64 secondsInOwn(icaltimetype wall, icaltimezone *own)
{
    // `wall` is a copy, so the caller's value keeps its zone. Without a zone icaltime_as_timet
    // counts the fields as if they were UTC, which gives the bare wall-clock seconds that
    // recordedSeconds turns into a moment with the offsets from the lambda.
    wall.zone = nullptr;
    wall.is_date = 0;
    return Calendar::recordedSeconds(qint64(icaltime_as_timet(wall)), [own](qint64 at) {
        icaltimetype utc = icaltime_from_timet_with_zone(time_t(at), 0, icaltimezone_get_utc_timezone());
        int daylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(own, &utc, &daylight);
    });
}

// The moment a wall-clock day and time of `zone` name, as RFC 5545 reads it.
qint64 secondsInZone(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    return Calendar(zone).recordedDateTime(date, time).value_or(QDateTime()).toSecsSinceEpoch();
}

// The getter runs only when the property is there; without one the text is empty.
QString valueText(icalcomponent *todo, icalproperty_kind kind, const char *(*getter)(const icalproperty *))
{
    icalproperty *p = icalcomponent_get_first_property(todo, kind);
    return p ? text(getter(p)) : QString();
}

QDateTime utcMoment(const icaltimetype &t)
{
    // A null time or a plain day names no moment and gives an invalid QDateTime, which recordFor
    // filters out with isValid. Other values have their fields read as UTC, the form iCalendar
    // prescribes for COMPLETED, CREATED, DTSTAMP and absolute triggers.
    if (icaltime_is_null_time(t) || t.is_date)
        return {};
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

// A plain day gives a date without a time. A time gets the zone or utc anchor where one can be
// settled, and otherwise keeps the default anchor of a fresh ReminderDateComponents. Null or
// impossible values give nothing.
std::optional<ReminderDateComponents> dateComponents(icalproperty *p, icaltimetype t, icalcomponent *top)
{
    if (!p || icaltime_is_null_time(t))
        return std::nullopt;
    ReminderDateComponents c;
    c.date = QDate(t.year, t.month, t.day);
    if (!c.date.isValid())
        return std::nullopt;
    if (t.is_date)
        return c;
    c.time = QTime(t.hour, t.minute, t.second);
    // QTime has no second 60, so a value with a leap second gives no date at all.
    if (!c.time->isValid())
        return std::nullopt;
    if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        const QByteArray id(icalparameter_get_tzid(tz));
        const QTimeZone named = namedZone(id);
        if (icaltimezone *own = top ? icalcomponent_get_timezone(top, id.constData()) : nullptr) {
            // The file's own definition decides the moment; the zone of
            // that name is kept when it agrees (the usual case).
            const qint64 seconds = secondsInOwn(t, own);
            // If the file defines "Europe/Berlin" as one hour ahead of UTC on a winter day, 12:00
            // agrees with the system's zone and the name is kept. If it defines three hours under
            // that name, the two moments differ and the value is stored as 09:00 UTC instead,
            // which keeps the moment but gives up the zone.
            if (named.isValid() && secondsInZone(c.date, *c.time, named) == seconds) {
                c.anchor = ReminderDateComponents::Anchor::zone;
                c.timeZoneId = named.id();
                return c;
            }
            const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
            c.date = utc.date();
            c.time = utc.time();
            c.anchor = ReminderDateComponents::Anchor::utc;
            return c;
        }
        if (named.isValid()) {
            c.anchor = ReminderDateComponents::Anchor::zone;
            c.timeZoneId = named.id();
        }
        // A zone nobody knows: this machine's wall clock (unknownZonesIn
        // names it for the diagnostics).
    } else if (icaltime_is_utc(t)) {
        c.anchor = ReminderDateComponents::Anchor::utc;
    }
    return c;
}

QList<ReminderAlarmTrigger> alarmTriggers(icalcomponent *todo)
{
    QList<ReminderAlarmTrigger> result;
    for (icalcomponent *alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(todo, ICAL_VALARM_COMPONENT)) {
        ReminderAlarmTrigger trigger;
        if (icalproperty *p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype t = icalproperty_get_trigger(p);
            // A trigger holds either a moment or a duration; a null time means it is the duration
            // that counts.
            if (!icaltime_is_null_time(t.time)) {
                trigger.relation = ReminderAlarmTrigger::Relation::absolute;
                trigger.absolute = utcMoment(t.time);
            } else {
                icalparameter *related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                // Without RELATED, or with RELATED=START, the offset counts from the start, the
                // default in iCalendar.
                trigger.relation = related && icalparameter_get_related(related) == ICAL_RELATED_END
                    ? ReminderAlarmTrigger::Relation::end
                    : ReminderAlarmTrigger::Relation::start;
                // Negative offsets lie before the related time: "-PT15M" gives -900.
                trigger.offsetSeconds = icaldurationtype_as_int(t.duration);
            }
        }
        // An alarm without a TRIGGER still adds a default entry, so the result has one entry per
        // VALARM, in file order.
        result.append(trigger);
    }
    return result;
}

} // namespace

ReminderRecord recordFor(icalcomponent *todo)
{
    ReminderRecord r;
    // The VCALENDAR, whose VTIMEZONEs define the zones its tasks name.
    icalcomponent *top = icalcomponent_get_parent(todo);
    r.title = valueText(todo, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
    r.notes = valueText(todo, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
    r.location = valueText(todo, ICAL_LOCATION_PROPERTY, icalproperty_get_location);
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        r.due = dateComponents(p, icalproperty_get_due(p), top);
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        r.start = dateComponents(p, icalproperty_get_dtstart(p), top);
    r.alarms = alarmTriggers(todo);
    icalproperty *completed = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY);
    icalproperty *status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    // A STATUS decides (a client that reopens a task may leave its old
    // COMPLETED stamp behind); the stamp alone only without one.
    r.isCompleted = status ? icalproperty_get_status(status) == ICAL_STATUS_COMPLETED : completed != nullptr;
    if (completed) {
        const QDateTime when = utcMoment(icalproperty_get_completed(completed));
        // An unusable stamp leaves the date unset without changing isCompleted, so a record can be
        // completed and have no completion date.
        if (when.isValid())
            r.completionDate = when;
    }
    if (icalproperty *created = icalcomponent_get_first_property(todo, ICAL_CREATED_PROPERTY)) {
        const QDateTime when = utcMoment(icalproperty_get_created(created));
        if (when.isValid())
            r.creationDate = when;
    }
    // Without CREATED (todoman keeps none it was not given): when the task
    // was written, which stays the same on every read of the file.
    if (!r.creationDate) {
        if (icalproperty *stamped = icalcomponent_get_first_property(todo, ICAL_DTSTAMP_PROPERTY)) {
            const QDateTime when = utcMoment(icalproperty_get_dtstamp(stamped));
            if (when.isValid())
                r.creationDate = when;
        }
    }
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY)) {
        const int priority = icalproperty_get_priority(p);
        // iCalendar priorities run from 0 to 9, where 0 means undefined; anything outside that
        // range is treated as undefined.
        r.priority = priority >= 0 && priority <= 9 ? priority : 0;
    }
    // One property per value as libical reads a list (escaped commas stay
    // in their value).
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY)) {
        const QString value = text(icalproperty_get_categories(p)).trimmed();
        if (!value.isEmpty())
            r.categories.append(value);
    }
    return r;
}

// A task without a STATUS is not cancelled. recordFor shows a cancelled task as merely not
// completed, so callers that care about the difference need this test.
bool isCancelled(icalcomponent *todo)
{
    icalproperty *status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    return status && icalproperty_get_status(status) == ICAL_STATUS_CANCELLED;
}

// Fetches the date value with the getter that fits the property's kind. Other kinds give the null
// time, which instantText turns into empty text.
icaltimetype valueOf(icalproperty *p)
{
    switch (icalproperty_isa(p)) {
    case ICAL_DUE_PROPERTY: return icalproperty_get_due(p);
    case ICAL_DTSTART_PROPERTY: return icalproperty_get_dtstart(p);
    case ICAL_RECURRENCEID_PROPERTY: return icalproperty_get_recurrenceid(p);
    case ICAL_EXDATE_PROPERTY: return icalproperty_get_exdate(p);
    case ICAL_RDATE_PROPERTY: {
        const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
        // An RDATE can hold a time or a period; for a period its start is the occurrence.
        return icaltime_is_null_time(v.time) ? v.period.start : v.time;
    }
    default: return icaltime_null_time();
    }
}

// Finds the clock a property's value is written on, for use by secondsIn and wallIn. In a zone
// frame exactly one of `own` and `zone` is set. `own` belongs to `top`, so the frame must not
// outlive that component.
TimeFrame frameOf(icalproperty *p, icalcomponent *top)
{
    TimeFrame f;
    const icaltimetype t = valueOf(p);
    if (t.is_date) {
        f.kind = TimeFrame::Kind::day;
        return f;
    }
    if (icaltime_is_utc(t)) {
        f.kind = TimeFrame::Kind::utc;
        return f;
    }
    if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        const QByteArray id(icalparameter_get_tzid(tz));
        // As a task's dates are read: the file's VTIMEZONE first.
        if (icaltimezone *own = top ? icalcomponent_get_timezone(top, id.constData()) : nullptr) {
            f.kind = TimeFrame::Kind::zone;
            f.own = own;
            return f;
        }
        const QTimeZone zone = namedZone(id);
        if (zone.isValid()) {
            f.kind = TimeFrame::Kind::zone;
            f.zone = zone;
            return f;
        }
    }
    // Both a time without TZID and one whose zone cannot be resolved end here and are read on the
    // machine's clock, as in dateComponents.
    f.kind = TimeFrame::Kind::floating;
    return f;
}

// Turns a reading on the frame's clock into UTC seconds; wallIn goes the other way. Impossible
// dates or times give nothing.
std::optional<qint64> secondsIn(const TimeFrame &f, const icaltimetype &wall)
{
    const QDate date(wall.year, wall.month, wall.day);
    if (!date.isValid())
        return std::nullopt;
    // A plain day counts from midnight, whatever its time fields hold.
    const QTime time = wall.is_date ? QTime(0, 0) : QTime(wall.hour, wall.minute, wall.second);
    if (!time.isValid())
        return std::nullopt;
    switch (f.kind) {
    case TimeFrame::Kind::utc: return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    case TimeFrame::Kind::zone:
        if (f.own)
            return secondsInOwn(wall, f.own);
        return secondsInZone(date, time, f.zone);
    case TimeFrame::Kind::day:
    case TimeFrame::Kind::floating: break;
    }
    // Days and floating times depend on the machine's zone: 2024-05-01 as a day begins at 22:00
    // UTC on 30 April where the clock is two hours ahead.
    return secondsInZone(date, time, QTimeZone::systemTimeZone());
}

// Gives the clock reading of an instant in the frame: second 0 in a Europe/Berlin frame is
// 1970-01-01 01:00:00.
icaltimetype wallIn(const TimeFrame &f, qint64 seconds)
{
    icaltimetype t = icaltime_null_time();
    if (f.kind == TimeFrame::Kind::zone && f.own) {
        t = icaltime_from_timet_with_zone(time_t(seconds), 0, f.own);
    } else {
        const QTimeZone zone = f.kind == TimeFrame::Kind::utc ? QTimeZone::utc()
            : f.kind == TimeFrame::Kind::zone                 ? f.zone
                                                              : QTimeZone::systemTimeZone();
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, zone);
        t.year = moment.date().year();
        t.month = moment.date().month();
        t.day = moment.date().day();
        t.hour = moment.time().hour();
        t.minute = moment.time().minute();
        t.second = moment.time().second();
    }
    // The result is a bare reading; the zone stays with the frame, and a caller has to keep the
    // two together.
    t.zone = nullptr;
    t.is_date = f.kind == TimeFrame::Kind::day;
    // In a day frame the time is dropped, so an instant late in the day still gives that same day.
    if (t.is_date)
        t.hour = t.minute = t.second = 0;
    return t;
}

// The comparison key for occurrences: an ISO date for a day, decimal UTC seconds for a time. 10:00
// UTC and 12:00 in Europe/Berlin on 2024-05-01 both give "1714557600", while a plain day gives
// "2024-05-01" and so does not match a time on that day. Empty text means there is no usable
// value.
QString instantText(icalproperty *p, icalcomponent *top)
{
    if (!p)
        return {};
    const icaltimetype t = valueOf(p);
    if (icaltime_is_null_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid())
        return {};
    if (t.is_date)
        return date.toString(Qt::ISODate);
    const std::optional<qint64> seconds = secondsIn(frameOf(p, top), t);
    return seconds ? QString::number(*seconds) : QString();
}

std::optional<qint64> instantSeconds(const QString &text)
{
    if (text.contains(u'-')) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // startOfDay finds the first moment of the day even where a clock change skips midnight.
        return day.startOfDay(QTimeZone::systemTimeZone()).toSecsSinceEpoch();
    }
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // Empty text fails the conversion, so a missing property comes out of instantOf as no value.
    return ok ? std::optional(seconds) : std::nullopt;
}

// Collects the tasks that carry a RECURRENCE-ID. The functions below take this list instead of
// walking the file for each task.
QList<icalcomponent *> overridesIn(icalcomponent *top)
{
    QList<icalcomponent *> found;
    for (icalcomponent *todo : allTodos(top)) {
        if (icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY))
            found.append(todo);
    }
    return found;
}

QList<icalcomponent *> overridesOf(icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    // An override has no overrides of its own.
    if (icalcomponent_get_first_property(task, ICAL_RECURRENCEID_PROPERTY))
        return {};
    const QString uid = text(icalcomponent_get_uid(task));
    // Without this check, all overrides lacking a UID would match a task that lacks one, since
    // their empty texts are equal.
    if (uid.isEmpty())
        return {};
    QList<icalcomponent *> found;
    for (icalcomponent *todo : overrides) {
        if (todo != task && text(icalcomponent_get_uid(todo)) == uid)
            found.append(todo);
    }
    return found;
}

// The task's own DTSTART or DUE names its current occurrence, and the override belongs to it when
// its RECURRENCE-ID is the same instant. DUE is compared as well because a task may have no start.
bool isCurrentOverride(icalcomponent *top, icalcomponent *task, icalcomponent *override)
{
    const QString at = instantText(icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY), top);
    // A task without DTSTART or DUE gives empty text too, so an unreadable RECURRENCE-ID would
    // otherwise match it.
    if (at.isEmpty())
        return false;
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DUE_PROPERTY}) {
        if (instantText(icalcomponent_get_first_property(task, kind), top) == at)
            return true;
    }
    return false;
}

// If several overrides name the current occurrence, the first in list order is taken.
icalcomponent *currentOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    for (icalcomponent *todo : overridesOf(task, overrides)) {
        if (isCurrentOverride(top, task, todo))
            return todo;
    }
    return nullptr;
}

// True for RANGE=THISANDFUTURE on the RECURRENCE-ID; an override without it stands for its single
// occurrence.
bool changesLaterOccurrences(icalcomponent *override)
{
    icalproperty *rid = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
    icalparameter *range = rid ? icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER) : nullptr;
    return range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
}

namespace {

std::optional<qint64> instantOf(icalcomponent *top, icalcomponent *todo, icalproperty_kind kind)
{
    return instantSeconds(instantText(icalcomponent_get_first_property(todo, kind), top));
}

// `c` moved by `seconds` on its own clock (a day: by whole days).
std::optional<ReminderDateComponents> movedBy(std::optional<ReminderDateComponents> c, qint64 seconds)
{
    if (!c || seconds == 0)
        return c;
    if (!c->time) {
        // Rounding absorbs clock changes: a day of 23 hours is 82800 s, or 0.96 days, and still
        // moves the date by one.
        c->date = c->date.addDays(qRound64(double(seconds) / 86400));
        return c;
    }
    const QTimeZone zone = c->anchor == ReminderDateComponents::Anchor::utc ? QTimeZone::utc()
        : c->anchor == ReminderDateComponents::Anchor::zone               ? QTimeZone(c->timeZoneId)
                                                                          : QTimeZone::systemTimeZone();
    // The anchor stays as it was and only the reading changes: 23:30 moved by 3600 becomes 00:30
    // on the next day. An invalid zone id falls back to the machine's zone.
    const QDateTime moved = QDateTime(c->date, *c->time, zone.isValid() ? zone : QTimeZone::systemTimeZone())
                                .addSecs(seconds);
    c->date = moved.date();
    c->time = moved.time();
    return c;
}

} // namespace

// Finds the range override that covers the task's current occurrence, or null. The occurrence is
// placed by DTSTART, or by DUE when there is no usable start.
icalcomponent *rangeOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    std::optional<qint64> at = instantOf(top, task, ICAL_DTSTART_PROPERTY);
    if (!at)
        at = instantOf(top, task, ICAL_DUE_PROPERTY);
    if (!at)
        return nullptr;
    icalcomponent *found = nullptr;
    qint64 foundAt = 0;
    for (icalcomponent *o : overridesOf(task, overrides)) {
        if (!changesLaterOccurrences(o))
            continue;
        const std::optional<qint64> from = instantOf(top, o, ICAL_RECURRENCEID_PROPERTY);
        // The latest range beginning at or before the occurrence wins. With ranges from 1 May and
        // 1 June, an occurrence on 20 May takes the first and one on 10 June the second. Of two
        // with the same beginning, the earlier in the list stays.
        if (from && *from <= *at && (!found || *from > foundAt)) {
            found = o;
            foundAt = *from;
        }
    }
    return found;
}

ReminderRecord taskRecord(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    // An override for exactly this occurrence goes before any range and is shown with its own
    // dates, without moving them.
    if (icalcomponent *shown = currentOverride(top, task, overrides))
        return recordFor(shown);
    icalcomponent *range = rangeOverride(top, task, overrides);
    if (!range)
        return recordFor(task);
    // A change of an earlier occurrence and all later ones: its fields, and
    // its times moved from the occurrence it changed as far as it moved them.
    ReminderRecord r = recordFor(range);
    const ReminderRecord own = recordFor(task);
    // rangeOverride returns only overrides whose RECURRENCE-ID gives an instant, so `from` holds a
    // value and may be dereferenced below.
    const std::optional<qint64> from = instantOf(top, range, ICAL_RECURRENCEID_PROPERTY);
    const std::optional<qint64> taskStart = instantOf(top, task, ICAL_DTSTART_PROPERTY);
    const std::optional<qint64> taskDue = instantOf(top, task, ICAL_DUE_PROPERTY);
    const std::optional<qint64> start = instantOf(top, range, ICAL_DTSTART_PROPERTY);
    const std::optional<qint64> due = instantOf(top, range, ICAL_DUE_PROPERTY);
    qint64 startMoved = 0;
    qint64 dueMoved = 0;
    // Suppose the range changes a 10:00 occurrence to run from 11:00 to 11:30, and the task runs
    // from 10:00 to 12:00. startMoved is 3600, and dueMoved is 11:30 minus 12:00, so -1800. A
    // range without a start moves nothing; one with a start but no due moves the due time along
    // with the start.
    if (taskStart) {
        startMoved = start ? *start - *from : 0;
        // Its due time keeps the override's distance from its start.
        dueMoved = start && due && taskDue ? (*taskStart + startMoved + (*due - *start)) - *taskDue : startMoved;
    } else {
        // Without a start the occurrence is named by its due time, so the RECURRENCE-ID is
        // compared with the range's DUE.
        dueMoved = due ? *due - *from : 0;
    }
    // The moves apply to the task's dates, because those of the range belong to the occurrence it
    // first changed. A date the task lacks stays absent even if the range has one.
    r.start = movedBy(own.start, startMoved);
    r.due = movedBy(own.due, dueMoved);
    // Done or not is the task's own: each occurrence is completed in it.
    r.isCompleted = own.isCompleted;
    r.completionDate = own.completionDate;
    return r;
}

// `occurrence` is taken from the RECURRENCE-ID and not from the new start, so it still names the
// same occurrence after the override has moved its times.
ReminderRecord occurrenceRecord(icalcomponent *top, icalcomponent *override)
{
    ReminderRecord r = recordFor(override);
    r.occurrence = instantText(icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY), top);
    return r;
}

} // namespace ICalReminderCalendar
