#include "platform/linux/ICalReminderCalendar.h"

#include <QTimeZone>

// Reading a task into a ReminderRecord: its fields, the override that
// shows of its current occurrence, and the instant that occurrence names.
namespace ICalReminderCalendar {

namespace {

QString valueText(icalcomponent *todo, icalproperty_kind kind, const char *(*getter)(const icalproperty *))
{
    icalproperty *p = icalcomponent_get_first_property(todo, kind);
    return p ? text(getter(p)) : QString();
}

QDateTime utcMoment(const icaltimetype &t)
{
    if (icaltime_is_null_time(t) || t.is_date)
        return {};
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

std::optional<ReminderDateComponents> dateComponents(icalproperty *p, icaltimetype t)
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
    if (!c.time->isValid())
        return std::nullopt;
    if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        c.anchor = ReminderDateComponents::Anchor::zone;
        c.timeZoneId = QByteArray(icalparameter_get_tzid(tz));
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
            if (!icaltime_is_null_time(t.time)) {
                trigger.relation = ReminderAlarmTrigger::Relation::absolute;
                trigger.absolute = utcMoment(t.time);
            } else {
                icalparameter *related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                trigger.relation = related && icalparameter_get_related(related) == ICAL_RELATED_END
                    ? ReminderAlarmTrigger::Relation::end
                    : ReminderAlarmTrigger::Relation::start;
                trigger.offsetSeconds = icaldurationtype_as_int(t.duration);
            }
        }
        result.append(trigger);
    }
    return result;
}

} // namespace

ReminderRecord recordFor(icalcomponent *todo)
{
    ReminderRecord r;
    r.title = valueText(todo, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
    r.notes = valueText(todo, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
    r.location = valueText(todo, ICAL_LOCATION_PROPERTY, icalproperty_get_location);
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        r.due = dateComponents(p, icalproperty_get_due(p));
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        r.start = dateComponents(p, icalproperty_get_dtstart(p));
    r.alarms = alarmTriggers(todo);
    icalproperty *completed = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY);
    icalproperty *status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    r.isCompleted = completed || (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    if (completed) {
        const QDateTime when = utcMoment(icalproperty_get_completed(completed));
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

namespace {

icaltimetype timeOf(icalproperty *p)
{
    switch (icalproperty_isa(p)) {
    case ICAL_DUE_PROPERTY: return icalproperty_get_due(p);
    case ICAL_DTSTART_PROPERTY: return icalproperty_get_dtstart(p);
    case ICAL_RECURRENCEID_PROPERTY: return icalproperty_get_recurrenceid(p);
    default: return icaltime_null_time();
    }
}

// The property that places the task's occurrence: DUE, else DTSTART.
icalproperty *occurrenceProperty(icalcomponent *todo)
{
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        return p;
    return icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
}

} // namespace

QString instantText(icalproperty *p, icalcomponent *top)
{
    if (!p)
        return {};
    const icaltimetype t = timeOf(p);
    if (icaltime_is_null_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid())
        return {};
    if (t.is_date)
        return date.toString(Qt::ISODate);
    const QTime time(t.hour, t.minute, t.second);
    if (!time.isValid())
        return {};
    if (icaltime_is_utc(t))
        return QString::number(QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch());
    if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        const QByteArray id(icalparameter_get_tzid(tz));
        QTimeZone zone(id);
        if (!zone.isValid()) {
            // Names such as "/freeassociation.sourceforge.net/Europe/Berlin".
            const QList<QByteArray> parts = id.split('/');
            if (parts.size() >= 2)
                zone = QTimeZone(parts[parts.size() - 2] + '/' + parts.last());
        }
        if (zone.isValid())
            return QString::number(QDateTime(date, time, zone).toSecsSinceEpoch());
        icaltimezone *own = top ? icalcomponent_get_timezone(top, id.constData()) : nullptr;
        if (own) {
            icaltimetype wall = t;
            wall.zone = nullptr;
            return QString::number(qint64(icaltime_as_timet_with_zone(wall, own)));
        }
    }
    return QString::number(QDateTime(date, time, QTimeZone::systemTimeZone()).toSecsSinceEpoch());
}

QList<icalcomponent *> overridesIn(icalcomponent *top)
{
    QList<icalcomponent *> found;
    for (icalcomponent *todo : allTodos(top)) {
        if (icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY))
            found.append(todo);
    }
    return found;
}

icalcomponent *currentOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    if (overrides.isEmpty() || icalcomponent_get_first_property(task, ICAL_RECURRENCEID_PROPERTY))
        return nullptr;
    const QString uid = text(icalcomponent_get_uid(task));
    if (uid.isEmpty())
        return nullptr;
    std::optional<QString> at;
    for (icalcomponent *todo : overrides) {
        if (todo == task || text(icalcomponent_get_uid(todo)) != uid)
            continue;
        if (!at)
            at = instantText(occurrenceProperty(task), top);
        if (!at->isEmpty()
            && instantText(icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY), top) == *at)
            return todo;
    }
    return nullptr;
}

ReminderRecord taskRecord(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides)
{
    icalcomponent *shown = currentOverride(top, task, overrides);
    ReminderRecord r = recordFor(shown ? shown : task);
    bool inSeries = icalcomponent_get_first_property(task, ICAL_RRULE_PROPERTY) != nullptr;
    for (icalproperty *p = icalcomponent_get_first_property(task, ICAL_X_PROPERTY); p && !inSeries;
         p = icalcomponent_get_next_property(task, ICAL_X_PROPERTY))
        inSeries = qstricmp(icalproperty_get_x_name(p), nextOccurrenceProperty) == 0;
    if (inSeries) {
        r.occurrence = instantText(occurrenceProperty(task), top);
        if (r.occurrence.isEmpty())
            r.occurrence = QStringLiteral("-");
    }
    return r;
}

} // namespace ICalReminderCalendar
