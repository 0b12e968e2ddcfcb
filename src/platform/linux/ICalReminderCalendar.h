#pragma once

#include "platform/ReminderStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <libical/ical.h>

#include <memory>

// The task files' iCalendar content (see ICalReminderStore): parsing,
// reading a task into a ReminderRecord, and the edits a write makes. Any
// thread.
namespace ICalReminderCalendar {

struct ComponentDeleter {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Parses a whole file; nothing when it is not UTF-8 or libical reports errors.
ComponentPtr parseCalendar(const QByteArray &bytes);
// The file's first VTODO (or the top component when it is one).
icalcomponent *firstTodo(icalcomponent *top);
QString text(const char *value);
// What a task holds, without its identifiers.
ReminderRecord recordFor(icalcomponent *todo);

icaltimetype icalUtc(const QDateTime &moment);
icaltimetype icalComponents(const ReminderDateComponents &c);
void removeAll(icalcomponent *c, icalproperty_kind kind);
void replaceProperty(icalcomponent *c, icalproperty *p);
// DTSTAMP, LAST-MODIFIED and SEQUENCE after a change made at `now`.
void stamp(icalcomponent *todo, const QDateTime &now, bool isNew);
// The file's text; the categories of each task on one line.
QByteArray serialized(icalcomponent *top);

// Completing one occurrence of a repeating task (as todoman does): the
// next occurrence as a file of its own under `uid`, with its due and start
// moved on by the rule (absolute alarms move with them), pending and new.
// The caller removes the rule from the completed one. Nothing when the task
// does not repeat or its series ends with this occurrence.
ComponentPtr nextOccurrence(icalcomponent *top, const QString &uid, const QDateTime &now);

} // namespace ICalReminderCalendar
