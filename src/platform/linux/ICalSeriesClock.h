#pragma once

#include <libical/ical.h>

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The wall-clock arithmetic of a repeating task's times, shared by the
// search for where a series goes on (ICalReminderSeries.cpp) and the files
// a completion writes (ICalReminderSeriesFiles.cpp). Any thread.
namespace ICalReminderCalendar {

// `t` without its zone: a wall-clock time.
icaltimetype wallClock(icaltimetype t);
// Wall-clock times compared field by field (days by their day).
int compareWall(const icaltimetype &a, const icaltimetype &b);
bool wallBefore(const icaltimetype &a, const icaltimetype &b);
// Seconds from `from` to `to`, both wall-clock times of one frame.
qint64 wallSeconds(const icaltimetype &from, const icaltimetype &to);
icaltimetype shifted(icaltimetype t, qint64 seconds);
// DTSTART, else DUE: what the occurrences of the series are counted from.
icalproperty *anchorProperty(icalcomponent *todo);
// The value of `p` (RDATE, EXDATE, RECURRENCE-ID) as a wall-clock time
// of the series' anchor `anchorP`.
// (A value of a file of its own, an override kept apart, is read by that
// file's zones.)
std::optional<icaltimetype> inFrameOf(icalproperty *p, icalcomponent *top, icalproperty *anchorP);
// The overrides kept apart in `top` (see holdsOverrideApart) that carry
// one of `uids` (any UID when null).
QList<icalcomponent *> overridesApart(icalcomponent *top, const QStringList *uids);

} // namespace ICalReminderCalendar
