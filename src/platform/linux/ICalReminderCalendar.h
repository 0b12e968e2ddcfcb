#pragma once

#include "platform/ReminderStore.h"
#include "platform/linux/ICalTaskText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <libical/ical.h>

#include <atomic>
#include <memory>

// The task files' iCalendar content (see ICalReminderStore): parsing,
// reading a task into a ReminderRecord (ICalReminderRecord.cpp), and the
// edits a write makes. Any thread.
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
QString text(const char *value);

// ---- the tasks of a file ----------------------------------------------------------------

// A file may hold several VTODOs (a calendar server's export, todoman's
// own files). Each is a task of its own, except a VTODO with a
// RECURRENCE-ID whose UID is the UID of a task of the same file: that
// overrides one occurrence and belongs to its task (it is kept with it,
// never read as a task of its own).
struct TodoShape {
    QString uid;
    bool overridesOccurrence = false; // has a RECURRENCE-ID
};
// The positions of the tasks among a file's VTODOs (file order).
QList<qsizetype> taskPositions(const QList<TodoShape> &todos);
// The file's tasks as libical reads them, in file order.
QList<icalcomponent *> tasks(icalcomponent *top);
// The same tasks in the file's text, in the same order.
QList<ICalTaskText::Component *> tasks(ICalTaskText::Document &doc);

// Where a task stands in its file: its UID (empty when it has none) and
// its place among the file's tasks. A task with a UID that no other task
// of the file has is found by it, whatever moved around it; otherwise by
// its place, when the task there has the same UID.
struct TaskLocator {
    QString uid;
    int ordinal = 0;
    friend bool operator==(const TaskLocator &, const TaskLocator &) = default;
};
// The position of the located task among `tasks` of the text, else -1.
qsizetype locate(ICalTaskText::Document &doc, const TaskLocator &at);
// The task at `position` of the text with the overrides that belong to it.
QList<const ICalTaskText::Component *> taskWithOverrides(ICalTaskText::Document &doc, qsizetype position);

// What a VTODO holds, without its identifiers and occurrence.
ReminderRecord recordFor(icalcomponent *todo);
// The instant a DUE, DTSTART or RECURRENCE-ID stands for, as text: seconds
// since the epoch; "yyyy-MM-dd" for a day. A named zone is the system's zone
// of that name, else the file's VTIMEZONE (`top`); a wall-clock time is one
// of this machine's zone. The same instant written in UTC or in its zone
// gives the same text. Empty when the value does not read.
QString instantText(icalproperty *p, icalcomponent *top);
// The VTODOs of `top` that override an occurrence (RECURRENCE-ID).
QList<icalcomponent *> overridesIn(icalcomponent *top);
// The override (among `overrides` of `top`) of the occurrence `task`
// stands for now (its DUE, else DTSTART), else nothing.
icalcomponent *currentOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides);
// The task as it is shown: the fields of its current occurrence's override
// when it has one, else its own. `occurrence` is set for a task that repeats
// (RRULE) or was completed as one occurrence of a series (it names its next
// one): the instant of its DUE (else DTSTART), so the task keeps its
// identity through a rewrite in UTC and through its own completion.
ReminderRecord taskRecord(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides);
// All of the file's VTODOs as libical reads them, in file order (overrides
// included): the same order as ICalTaskText::Document::todos().
QList<icalcomponent *> allTodos(icalcomponent *top);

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
// A search whose `cancelled` turns true gives up at its next step (its
// answer is then of no use).
NextTimes findNext(const SeriesQuery &query, int maximumSteps = maximumSearchSteps,
                   const std::atomic<bool> *cancelled = nullptr);

// Completing one occurrence of a repeating task (as todoman does): the
// next occurrence as a file of its own under `uid`, made from the
// completed task `task` of the file's text `completed` (the file's other
// tasks and the task's overrides left out): due and start moved on
// (absolute alarms move with them), COUNT one less, pending and new; every
// other line as it was. Nothing when the text does not read.
std::optional<QByteArray> nextOccurrenceText(const QByteArray &completed, const TaskLocator &task,
                                             const NextTimes &times, const QString &uid, const QDateTime &now);

} // namespace ICalReminderCalendar
