#pragma once

#include "platform/ReminderStore.h"
#include "platform/linux/ICalTaskText.h"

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

// Parses a whole file; nothing when it is not UTF-8, has a NUL, a content
// line longer than ICalTaskText::maximumLineBytes, or a component libical
// cannot read. A property libical cannot read (an empty DESCRIPTION:, a
// date it cannot parse) is left out of what is read; the task stays.
// Writes go through ICalTaskText, which keeps such lines as they stand.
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

// ---- edits of a task file's text (every other line stays as it is) ----------------

// What a completion keeps to restore when the task is reopened, and the
// occurrence it made of a repeating task (with a digest of that file as
// written, to tell whether anyone has changed it since).
constexpr const char *statusBeforeProperty = "X-TARROWIN-STATUS-BEFORE";
constexpr const char *percentBeforeProperty = "X-TARROWIN-PERCENT-BEFORE";
constexpr const char *nextOccurrenceProperty = "X-TARROWIN-NEXT";
constexpr const char *nextDigestProperty = "X-TARROWIN-NEXT-DIGEST";

// DTSTAMP, LAST-MODIFIED and (with `bumpSequence`) SEQUENCE after a change at `now`.
void stampText(const ICalTaskText::Document &doc, ICalTaskText::Component *todo, const QDateTime &now,
               bool bumpSequence);
// STATUS:COMPLETED, COMPLETED and PERCENT-COMPLETE:100; the STATUS
// ("NONE" when there was none) and PERCENT-COMPLETE they replace are kept
// aside in the task.
void markCompleted(const ICalTaskText::Document &doc, ICalTaskText::Component *todo, const QDateTime &now);
// Pending again: the STATUS and PERCENT-COMPLETE from before the
// completion (without a record of them, as another program completed it:
// NEEDS-ACTION and none), no COMPLETED, no link to a next occurrence.
void markPending(const ICalTaskText::Document &doc, ICalTaskText::Component *todo, const QDateTime &now);
// Several CATEGORIES lines (libical's form, which todoman cannot read) as
// one, the values as they were written (escapes kept).
void joinCategories(const ICalTaskText::Document &doc, ICalTaskText::Component *todo);
// The unescaped value of the first line of `property`, else empty.
QByteArray propertyText(const ICalTaskText::Component *todo, const char *property);

// ---- repeating tasks -------------------------------------------------------------------

// What the search for a repeating task's next occurrence needs: plain
// values, safe to hand to another thread. Times are wall-clock times
// (without their zone).
struct SeriesQuery {
    QByteArray rule; // the RRULE value
    std::optional<icaltimetype> due;
    std::optional<icaltimetype> start;
};
// Nothing when the task does not repeat.
std::optional<SeriesQuery> seriesQuery(icalcomponent *todo);

struct NextTimes {
    enum class Outcome {
        continues, // the next occurrence is at `due` / `start`
        ended,     // the series ends with this occurrence (COUNT, UNTIL)
        notFound,  // no occurrence within the search's bounds
    };
    Outcome outcome = Outcome::notFound;
    std::optional<icaltimetype> due;
    std::optional<icaltimetype> start;
};
// The search is bounded by date and by steps, whichever comes first: a
// rule that never occurs (30 February) gives up at once, never after
// centuries of minutes.
constexpr int searchYears = 10;
constexpr int maximumSearchSteps = 100000;
NextTimes findNext(const SeriesQuery &query, int maximumSteps = maximumSearchSteps);

// Completing one occurrence of a repeating task (as todoman does): the
// next occurrence as a file of its own under `uid`, made from the
// completed task's text `completed`: due and start moved on (absolute
// alarms move with them), COUNT one less, pending and new; every other
// line as it was. Nothing when the text does not read.
std::optional<QByteArray> nextOccurrenceText(const QByteArray &completed, const NextTimes &times,
                                             const QString &uid, const QDateTime &now);

} // namespace ICalReminderCalendar
