#include "platform/linux/ICalReminderCalendar.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>

namespace ICalReminderCalendar {

ComponentPtr parseCalendar(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    if (decoder.hasError() || bytes.contains('\0'))
        return nullptr;
    ComponentPtr top(icalparser_parse_string(bytes.constData()));
    if (!top || icalcomponent_count_errors(top.get()) > 0)
        return nullptr;
    return top;
}

icalcomponent *firstTodo(icalcomponent *top)
{
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        return top;
    return icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT);
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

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
    return r;
}

icaltimetype icalUtc(const QDateTime &moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

icaltimetype icalComponents(const ReminderDateComponents &c)
{
    icaltimetype t = icaltime_null_time();
    t.year = c.date.year();
    t.month = c.date.month();
    t.day = c.date.day();
    if (!c.time) {
        t.is_date = 1;
        return t;
    }
    t.hour = c.time->hour();
    t.minute = c.time->minute();
    t.second = c.time->second();
    if (c.anchor == ReminderDateComponents::Anchor::utc)
        t.zone = icaltimezone_get_utc_timezone();
    return t;
}

void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void replaceProperty(icalcomponent *c, icalproperty *p)
{
    removeAll(c, icalproperty_isa(p));
    icalcomponent_add_property(c, p);
}

void stamp(icalcomponent *todo, const QDateTime &now, bool isNew)
{
    replaceProperty(todo, icalproperty_new_dtstamp(icalUtc(now)));
    replaceProperty(todo, icalproperty_new_lastmodified(icalUtc(now)));
    int sequence = 0;
    if (!isNew) {
        if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY))
            sequence = icalproperty_get_sequence(p) + 1;
    }
    replaceProperty(todo, icalproperty_new_sequence(sequence));
}

namespace {

// libical splits a list of categories into one property per value and
// writes them back that way; todoman (and other clients) read only one
// CATEGORIES line. Both forms are gathered into one comma-separated line.
void joinCategories(icalcomponent *todo)
{
    icalproperty *first = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY);
    if (!first || !icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY))
        return;
    QStringList values;
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY)) {
        const QString value = text(icalproperty_get_categories(p));
        if (!value.isEmpty())
            values.append(value);
    }
    icalproperty *joined = icalproperty_new_clone(first); // keeps the first one's parameters
    icalproperty_set_categories(joined, values.join(u',').toUtf8().constData());
    replaceProperty(todo, joined);
}

} // namespace

QByteArray serialized(icalcomponent *top)
{
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        joinCategories(top);
    for (icalcomponent *c = icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(top, ICAL_VTODO_COMPONENT))
        joinCategories(c);
    char *s = icalcomponent_as_ical_string_r(top);
    QByteArray bytes(s ? s : "");
    free(s);
    return bytes;
}

// ---- recurring tasks -----------------------------------------------------------

namespace {

// The first time `rule`, anchored at `from`, recurs after `from`, in the
// same wall-clock time and zone; nothing when the series ends there.
std::optional<icaltimetype> nextRecurrence(const icalrecurrencetype &rule, icaltimetype from)
{
    const icaltimezone *zone = from.zone;
    from.zone = nullptr;
    icalrecur_iterator *it = icalrecur_iterator_new(rule, from);
    if (!it)
        return std::nullopt;
    std::optional<icaltimetype> next;
    // Bounded: a rule that yields nothing later gives up.
    for (int i = 0; i < 1000; ++i) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        if (icaltime_compare(t, from) > 0) {
            next = t;
            break;
        }
    }
    icalrecur_iterator_free(it);
    if (next)
        next->zone = zone;
    return next;
}

} // namespace

ComponentPtr nextOccurrence(icalcomponent *top, const QString &uid, const QDateTime &now)
{
    icalcomponent *todo = firstTodo(top);
    icalproperty *rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!rrule)
        return nullptr;
    icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    icalproperty *due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    icalproperty *start = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
    const std::optional<icaltimetype> nextDue = due ? nextRecurrence(rule, icalproperty_get_due(due)) : std::nullopt;
    const std::optional<icaltimetype> nextStart =
        start ? nextRecurrence(rule, icalproperty_get_dtstart(start)) : std::nullopt;
    if (!nextDue && !nextStart)
        return nullptr;

    ComponentPtr copy(icalcomponent_new_clone(top));
    icalcomponent *next = firstTodo(copy.get());
    if (next != copy.get()) {
        // Only the task itself: other tasks of the file stay with the original.
        QList<icalcomponent *> others;
        for (icalcomponent *c = icalcomponent_get_first_component(copy.get(), ICAL_VTODO_COMPONENT); c;
             c = icalcomponent_get_next_component(copy.get(), ICAL_VTODO_COMPONENT)) {
            if (c != next)
                others.append(c);
        }
        for (icalcomponent *other : std::as_const(others)) {
            icalcomponent_remove_component(copy.get(), other);
            icalcomponent_free(other);
        }
    }
    qint64 moved = 0;
    if (icalproperty *p = icalcomponent_get_first_property(next, ICAL_DUE_PROPERTY)) {
        if (nextDue) {
            moved = qint64(icaltime_as_timet(*nextDue)) - qint64(icaltime_as_timet(icalproperty_get_due(p)));
            icalproperty_set_due(p, *nextDue);
        } else {
            removeAll(next, ICAL_DUE_PROPERTY);
        }
    }
    if (icalproperty *p = icalcomponent_get_first_property(next, ICAL_DTSTART_PROPERTY)) {
        if (nextStart) {
            if (!nextDue)
                moved = qint64(icaltime_as_timet(*nextStart)) - qint64(icaltime_as_timet(icalproperty_get_dtstart(p)));
            icalproperty_set_dtstart(p, *nextStart);
        } else {
            removeAll(next, ICAL_DTSTART_PROPERTY);
        }
    }
    for (icalcomponent *alarm = icalcomponent_get_first_component(next, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(next, ICAL_VALARM_COMPONENT)) {
        icalproperty *p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!p)
            continue;
        icaltriggertype trigger = icalproperty_get_trigger(p);
        if (icaltime_is_null_time(trigger.time))
            continue; // relative: follows the due date by itself
        trigger.time = icaltime_add(trigger.time, icaldurationtype_from_int(int(moved)));
        icalproperty_set_trigger(p, trigger);
    }
    // The occurrence completed now no longer counts towards COUNT.
    if (rule.count > 0) {
        rule.count -= 1;
        icalproperty_set_rrule(icalcomponent_get_first_property(next, ICAL_RRULE_PROPERTY), rule);
    }
    replaceProperty(next, icalproperty_new_uid(uid.toUtf8().constData()));
    replaceProperty(next, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    removeAll(next, ICAL_COMPLETED_PROPERTY);
    removeAll(next, ICAL_PERCENTCOMPLETE_PROPERTY);
    replaceProperty(next, icalproperty_new_created(icalUtc(now)));
    stamp(next, now, true);
    return copy;
}

} // namespace ICalReminderCalendar
