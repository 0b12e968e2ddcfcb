#pragma once

#include "platform/ReminderStore.h"
#include "platform/linux/ICalTaskText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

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
// `occurrence` names one occurrence of the task that an override of its
// own stands for (the instant of its RECURRENCE-ID, see instantText); empty
// for the task itself.
struct TaskLocator {
    QString uid;
    int ordinal = 0;
    QString occurrence;
    friend bool operator==(const TaskLocator &, const TaskLocator &) = default;
};
// The position of the located task among `tasks` of the text, else -1.
qsizetype locate(ICalTaskText::Document &doc, const TaskLocator &at);
// The task at `position` of the text with the overrides that belong to it.
QList<const ICalTaskText::Component *> taskWithOverrides(ICalTaskText::Document &doc, qsizetype position);

// What a VTODO holds, without its identifiers and occurrence. A time in a
// named zone is read by the file's VTIMEZONE of that name when it has one
// (kept as that zone when the zone of that name agrees, else as UTC), else
// by the zone of that name (namedZone); a name nobody knows is read as
// this machine's wall clock.
ReminderRecord recordFor(icalcomponent *todo);
// The zone a TZID names: an IANA name, libical's
// "/freeassociation.sourceforge.net/…" form of one, or a Windows name
// (Outlook, Exchange) through Qt's table; invalid when none.
QTimeZone namedZone(const QByteArray &id);
// The TZIDs of the file's tasks that neither its VTIMEZONEs nor namedZone
// know, each once, in file order.
QStringList unknownZonesIn(icalcomponent *top);
// STATUS:CANCELLED: the task (or the occurrence an override stands for)
// will not be done. It is not shown, and never written.
bool isCancelled(icalcomponent *todo);
// The instant a DUE, DTSTART or RECURRENCE-ID stands for, as text: seconds
// since the epoch; "yyyy-MM-dd" for a day. A named zone is the file's
// VTIMEZONE of that name (`top`), else namedZone; a wall-clock time is one
// of this machine's zone. The same instant written in UTC or in its zone
// gives the same text. Empty when the value does not read.
QString instantText(icalproperty *p, icalcomponent *top);
// The value of a DUE, DTSTART, RECURRENCE-ID, EXDATE or RDATE (a period's start).
icaltimetype valueOf(icalproperty *p);
// The clock such a value is read on: a day, UTC, a named zone (the
// file's VTIMEZONE of that name, else namedZone) or this machine's wall
// clock.
struct TimeFrame {
    enum class Kind { day, utc, zone, floating };
    Kind kind = Kind::floating;
    QTimeZone zone;
    icaltimezone *own = nullptr; // the file's VTIMEZONE (lives with the file's component)
};
TimeFrame frameOf(icalproperty *p, icalcomponent *top);
// A wall-clock time of `frame` as seconds since the epoch (a day: its start
// on this machine), and back (a day for a `day` frame).
std::optional<qint64> secondsIn(const TimeFrame &frame, const icaltimetype &wall);
icaltimetype wallIn(const TimeFrame &frame, qint64 seconds);
// The instant of `text` (as instantText gives it) in seconds since the
// epoch, a day at its start in this machine's zone: for ordering.
std::optional<qint64> instantSeconds(const QString &text);
// The VTODOs of `top` that override an occurrence (RECURRENCE-ID).
QList<icalcomponent *> overridesIn(icalcomponent *top);
// The overrides (among `overrides`) that belong to `task`: its UID, not itself.
QList<icalcomponent *> overridesOf(icalcomponent *task, const QList<icalcomponent *> &overrides);
// Whether `override` stands for the occurrence `task` stands for now: its
// RECURRENCE-ID is the instant of the task's DTSTART (as RFC 5545 has it)
// or of its DUE (as some clients write it).
bool isCurrentOverride(icalcomponent *top, icalcomponent *task, icalcomponent *override);
// The override (among `overrides` of `top`) of the occurrence `task`
// stands for now, else nothing.
icalcomponent *currentOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides);
// Whether `override` changes its occurrence and every later one
// (RECURRENCE-ID;RANGE=THISANDFUTURE).
bool changesLaterOccurrences(icalcomponent *override);
// The override (among `overrides`) of an occurrence up to the one `task`
// stands for now that changes every later one too: the latest such.
icalcomponent *rangeOverride(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides);
// The task as it is shown: the fields of its current occurrence's override
// when it has one, else those of the latest override that changes it with
// the later ones (its times moved as far as that override moved its own
// occurrence's, as RFC 5545 has it), else its own. Its identity is its UID (`occurrence`
// stays empty): moving the task's time, here or in another program, or
// completing it, keeps it the same task.
ReminderRecord taskRecord(icalcomponent *top, icalcomponent *task, const QList<icalcomponent *> &overrides);
// One occurrence of a repeating task that an override of its own stands
// for (not the task's current one): shown on its own date with its own
// fields; `occurrence` is its RECURRENCE-ID's instant, which stays when
// the occurrence is moved.
ReminderRecord occurrenceRecord(icalcomponent *top, icalcomponent *override);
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
// A series line (RRULE, RDATE) the completed task no longer holds, as it
// was written; and the occurrence of each override that went along.
constexpr const char *seriesBeforeProperty = "X-TARROWIN-SERIES-BEFORE";
constexpr const char *movedOverrideProperty = "X-TARROWIN-MOVED";
// The RECURRENCE-ID line, as it was written, of an override that went along
// and stands for its own occurrence alone there (its change of the later
// ones taken on by the series).
constexpr const char *rangeBeforeProperty = "X-TARROWIN-RANGE-BEFORE";
// The UID of the series a task Tarrowin made goes on from (the first
// task's): overrides another file keeps under that UID still belong to it.
constexpr const char *seriesUidProperty = "X-TARROWIN-SERIES-UID";

// A property's line from libical (the property is freed).
QByteArray lineOf(const ICalTaskText::Document &doc, icalproperty *p);
// A property line of the text read by libical (nothing when it does not
// read); the caller frees it.
icalproperty *parsedLine(const ICalTaskText::Entry *entry);
// DTSTAMP, LAST-MODIFIED and (with `bumpSequence`) SEQUENCE after a change
// at `now`; a task without CREATED keeps the DTSTAMP it had as CREATED
// (when it counts as made).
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

// ---- repeating tasks (ICalReminderSeries.cpp) ---------------------------------------

// What the search for a repeating task's next occurrence needs: plain
// values, safe to hand to another thread. Times are wall-clock times
// (without their zone) of the task's own DTSTART, else DUE (its anchor):
// RDATE, EXDATE and the overrides' RECURRENCE-IDs are given in that frame.
struct SeriesQuery {
    QByteArray rule; // the RRULE value (empty: the task repeats by RDATE alone)
    std::optional<icaltimetype> due;
    std::optional<icaltimetype> start;
    QList<icaltimetype> added;      // RDATE
    QList<icaltimetype> excluded;   // EXDATE
    QList<icaltimetype> overridden; // occurrences an override of the task stands for
};
// Nothing when the task does not repeat.
std::optional<SeriesQuery> seriesQuery(icalcomponent *top, icalcomponent *todo);

// Overrides of a series may be kept in files of their own (a VTODO with a
// RECURRENCE-ID and the series' UID in a file that holds no task of that
// UID): each such file shows its override as a task of its own, and where
// the series goes on it leaves out the occurrences they stand for (and
// takes on a change of later ones, below). The UIDs they may carry: the
// task's own and its series' (seriesUidProperty).
QStringList seriesUids(icalcomponent *todo);
// Whether the file `top` holds such an override.
bool holdsOverrideApart(icalcomponent *top);
// The occurrences the overrides kept apart in `files` (their texts) stand
// for, added to `q`, the query of the task `task` of the file `file`.
void addOverriddenApart(SeriesQuery &q, const QByteArray &file, const TaskLocator &task, const QList<QByteArray> &files);

struct NextTimes {
    enum class Outcome {
        continues, // the series goes on at `due` / `start`
        ended,     // the series ends with this occurrence (COUNT, UNTIL)
        notFound,  // no occurrence within the search's bounds
    };
    Outcome outcome = Outcome::notFound;
    // Where the series goes on: its first occurrence after this one that
    // the rule gives and no override stands for.
    std::optional<icaltimetype> due;
    std::optional<icaltimetype> start;
    // The occurrences before that one (anchor times): from the rule and
    // overridden (they go on as their overrides), or from RDATE.
    struct Between {
        icaltimetype at;
        bool fromRule = false;
        bool overridden = false;
    };
    QList<Between> between;
    // The rule's occurrences from this one up to where the series goes on
    // (COUNT lowers by this many).
    int consumed = 1;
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
// series goes on as a file of its own under `uid`, made from the completed
// task `task` of the file's text `completed` (the file's other tasks left
// out): due and start moved on (absolute alarms move with them), COUNT
// lowered, RDATE values up to this occurrence left out, pending and new;
// every other line as it was. The overrides of its later occurrences go
// along (under `uid`); an occurrence the rule does not give (RDATE) before
// where it goes on gets an override of its own, and one an override stands
// for is named in RDATE, so that every client shows each day once. Where a
// change of an occurrence and the later ones (RANGE=THISANDFUTURE) at or
// before this one holds, the series goes on as that change: its fields and
// times in the task itself, no override of it.
// `completedAfter` is the completed file without those overrides, its
// series lines (RRULE, RDATE) set aside for a reopening, and linked to the
// next file. Nothing when the text does not read.
struct SeriesStep {
    QByteArray next;
    QByteArray completedAfter;
};
// A change of later occurrences (RANGE=THISANDFUTURE) from an occurrence up
// to where the series goes on, not yet taken on, is taken on there too;
// the override that goes along then stands for its own occurrence alone.
// So is one kept apart in `apart` (see addOverriddenApart), whose file
// stays as it is. An UNTIL in a series whose time of day a change moves
// moves with it, so its last day stays.
std::optional<SeriesStep> continuedSeries(const QByteArray &completed, const TaskLocator &task,
                                          const NextTimes &times, const QString &uid, const QDateTime &now,
                                          const QList<QByteArray> &apart = {});
// The task at `position` of `doc` (`top`, libical's reading), which stands
// for an occurrence after the first one `change` changed with the later
// ones (RANGE=THISANDFUTURE), takes the change on where it stands, as
// continuedSeries does; `change` then stands for its own occurrence alone.
// So a client that reads no RANGE shows the task as it is. False when the
// text does not read.
bool takeOnChangeInPlace(ICalTaskText::Document &doc, qsizetype position, icalcomponent *top, icalcomponent *change,
                         const QDateTime &now);
// Reopening the completed task `todo` of `doc` whose series went on in the
// file `made` (unchanged since): its series lines and the overrides that
// went along come back (under its own UID). False when `made` does not read.
bool takeBackSeries(ICalTaskText::Document &doc, ICalTaskText::Component *todo, const QByteArray &made);
QByteArray digestOf(const QByteArray &bytes);

} // namespace ICalReminderCalendar
