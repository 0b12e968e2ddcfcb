#include "platform/linux/ICalReminderCalendar.h"

#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <cstdlib>

namespace ICalReminderCalendar {

namespace {

// Whether every error libical marked is one it recovered from by leaving a
// property (or parameter) out.
bool onlyPropertyErrors(icalcomponent *c)
{
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        icalparameter *type = icalproperty_get_first_parameter(p, ICAL_XLICERRORTYPE_PARAMETER);
        if (!type)
            return false;
        switch (icalparameter_get_xlicerrortype(type)) {
        case ICAL_XLICERRORTYPE_PROPERTYPARSEERROR:
        case ICAL_XLICERRORTYPE_PARAMETERNAMEPARSEERROR:
        case ICAL_XLICERRORTYPE_PARAMETERVALUEPARSEERROR:
        case ICAL_XLICERRORTYPE_VALUEPARSEERROR:
            break;
        default:
            return false;
        }
    }
    for (icalcomponent *child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
        if (!onlyPropertyErrors(child))
            return false;
    }
    return true;
}

} // namespace

ComponentPtr parseCalendar(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    if (decoder.hasError() || bytes.contains('\0') || ICalTaskText::hasLineLongerThan(bytes)
        || !ICalTaskText::Document::parse(bytes))
        return nullptr;
    ComponentPtr top(icalparser_parse_string(bytes.constData()));
    if (!top || (icalcomponent_count_errors(top.get()) > 0 && !onlyPropertyErrors(top.get())))
        return nullptr;
    return top;
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// ---- the tasks of a file ----------------------------------------------------------------

QList<qsizetype> taskPositions(const QList<TodoShape> &todos)
{
    QSet<QString> taskUids;
    for (const TodoShape &t : todos) {
        if (!t.overridesOccurrence)
            taskUids.insert(t.uid);
    }
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < todos.size(); ++i) {
        const TodoShape &t = todos.at(i);
        // An override without its task in the file stands for itself.
        if (!t.overridesOccurrence || t.uid.isEmpty() || !taskUids.contains(t.uid))
            positions.append(i);
    }
    return positions;
}

QList<icalcomponent *> allTodos(icalcomponent *top)
{
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        return {top};
    QList<icalcomponent *> found;
    for (icalcomponent *c = icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(top, ICAL_VTODO_COMPONENT))
        found.append(c);
    return found;
}

namespace {

QList<TodoShape> shapes(ICalTaskText::Document &doc)
{
    QList<TodoShape> result;
    for (const ICalTaskText::Component *todo : doc.todos())
        result.append({QString::fromUtf8(propertyText(todo, "UID").trimmed()), todo->first("RECURRENCE-ID") != nullptr});
    return result;
}

} // namespace

QList<icalcomponent *> tasks(icalcomponent *top)
{
    const QList<icalcomponent *> todos = allTodos(top);
    QList<TodoShape> shaped;
    for (icalcomponent *todo : todos)
        shaped.append({text(icalcomponent_get_uid(todo)),
                       icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY) != nullptr});
    QList<icalcomponent *> result;
    for (qsizetype i : taskPositions(shaped))
        result.append(todos.at(i));
    return result;
}

QList<ICalTaskText::Component *> tasks(ICalTaskText::Document &doc)
{
    const QList<ICalTaskText::Component *> todos = doc.todos();
    QList<ICalTaskText::Component *> result;
    for (qsizetype i : taskPositions(shapes(doc)))
        result.append(todos.at(i));
    return result;
}

qsizetype locate(ICalTaskText::Document &doc, const TaskLocator &at)
{
    const QList<ICalTaskText::Component *> found = tasks(doc);
    QList<QString> uids;
    for (const ICalTaskText::Component *todo : found)
        uids.append(QString::fromUtf8(propertyText(todo, "UID").trimmed()));
    if (!at.uid.isEmpty() && uids.count(at.uid) == 1)
        return uids.indexOf(at.uid);
    if (at.ordinal >= 0 && at.ordinal < found.size() && uids.at(at.ordinal) == at.uid)
        return at.ordinal;
    return -1;
}

QList<const ICalTaskText::Component *> taskWithOverrides(ICalTaskText::Document &doc, qsizetype position)
{
    const QList<ICalTaskText::Component *> found = tasks(doc);
    if (position < 0 || position >= found.size())
        return {};
    const ICalTaskText::Component *task = found.at(position);
    QList<const ICalTaskText::Component *> result {task};
    const QByteArray uid = propertyText(task, "UID").trimmed();
    if (uid.isEmpty() || task->first("RECURRENCE-ID"))
        return result;
    for (const ICalTaskText::Component *todo : doc.todos()) {
        if (todo != task && todo->first("RECURRENCE-ID") && propertyText(todo, "UID").trimmed() == uid)
            result.append(todo);
    }
    return result;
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

// ---- edits of the text ------------------------------------------------------------

namespace {

using ICalTaskText::Component;
using ICalTaskText::Document;

// A property's line from libical (the property is freed).
QByteArray lineOf(const Document &doc, icalproperty *p)
{
    const QByteArray line = doc.lineFor(p);
    icalproperty_free(p);
    return line;
}

QByteArray unescapeText(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += c;
        }
    }
    return out;
}

// A property line of the text read by libical (nothing when it does not read).
icalproperty *parsedLine(const ICalTaskText::Entry *entry)
{
    if (!entry)
        return nullptr;
    return icalproperty_new_from_string(entry->unfolded().constData());
}

} // namespace

QByteArray propertyText(const Component *todo, const char *property)
{
    const ICalTaskText::Entry *e = todo->first(property);
    return e ? unescapeText(e->value()) : QByteArray();
}

void stampText(const Document &doc, Component *todo, const QDateTime &now, bool bumpSequence)
{
    todo->set("DTSTAMP", lineOf(doc, icalproperty_new_dtstamp(icalUtc(now))));
    todo->set("LAST-MODIFIED", lineOf(doc, icalproperty_new_lastmodified(icalUtc(now))));
    if (bumpSequence) {
        const int sequence = propertyText(todo, "SEQUENCE").trimmed().toInt();
        todo->set("SEQUENCE", lineOf(doc, icalproperty_new_sequence(std::max(sequence, 0) + 1)));
    }
}

void markCompleted(const Document &doc, Component *todo, const QDateTime &now)
{
    const bool wasCompleted =
        propertyText(todo, "STATUS").trimmed().toUpper() == "COMPLETED" || todo->first("COMPLETED");
    if (!wasCompleted) {
        const QByteArray status = todo->first("STATUS") ? todo->first("STATUS")->value() : QByteArray();
        const QByteArray percent =
            todo->first("PERCENT-COMPLETE") ? todo->first("PERCENT-COMPLETE")->value() : QByteArray();
        todo->remove(statusBeforeProperty);
        todo->remove(percentBeforeProperty);
        todo->insert(statusBeforeProperty, doc.folded(statusBeforeProperty, status.isEmpty() ? "NONE" : status));
        if (!percent.isEmpty())
            todo->insert(percentBeforeProperty, doc.folded(percentBeforeProperty, percent));
    }
    todo->set("STATUS", lineOf(doc, icalproperty_new_status(ICAL_STATUS_COMPLETED)));
    todo->set("COMPLETED", lineOf(doc, icalproperty_new_completed(icalUtc(now))));
    todo->set("PERCENT-COMPLETE", lineOf(doc, icalproperty_new_percentcomplete(100)));
    joinCategories(doc, todo);
    stampText(doc, todo, now, true);
}

void markPending(const Document &doc, Component *todo, const QDateTime &now)
{
    const QByteArray status = propertyText(todo, statusBeforeProperty).trimmed().toUpper();
    const QByteArray percent = propertyText(todo, percentBeforeProperty).trimmed();
    for (const char *p : {"COMPLETED", statusBeforeProperty, percentBeforeProperty, nextOccurrenceProperty,
                          nextDigestProperty})
        todo->remove(p);
    if (status == "NONE")
        todo->remove("STATUS"); // it had none
    else
        todo->set("STATUS", doc.folded("STATUS", status.isEmpty() || status == "COMPLETED" ? "NEEDS-ACTION" : status));
    if (!percent.isEmpty() && percent.toInt() < 100)
        todo->set("PERCENT-COMPLETE", doc.folded("PERCENT-COMPLETE", percent));
    else
        todo->remove("PERCENT-COMPLETE");
    joinCategories(doc, todo);
    stampText(doc, todo, now, true);
}

void joinCategories(const Document &doc, Component *todo)
{
    const QList<const ICalTaskText::Entry *> lines = todo->all("CATEGORIES");
    if (lines.size() < 2)
        return;
    const QByteArray firstLine = lines.first()->unfolded();
    const QByteArray head = firstLine.left(firstLine.size() - lines.first()->value().size() - 1);
    QByteArrayList values;
    for (const ICalTaskText::Entry *e : lines) {
        const QByteArray value = e->value();
        if (!value.isEmpty())
            values.append(value);
    }
    todo->set("CATEGORIES", doc.folded(head, values.join(',')));
}

// ---- repeating tasks ----------------------------------------------------------------

namespace {

icaltimetype wallClock(icaltimetype t)
{
    t.zone = nullptr;
    return t;
}

bool listed(const short *values, int max, auto &&matches)
{
    bool any = false;
    for (int i = 0; i < max && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        any = true;
        if (matches(int(values[i])))
            return true;
    }
    return !any;
}

// Whether an occurrence may fall on `day`: whatever the frequency, every
// day of the series has a month, day of the month, day of the year and
// weekday the rule lists (where it lists them).
bool dayMayMatch(const icalrecurrencetype &r, const QDate &day)
{
    return listed(r.by_month, ICAL_BY_MONTH_SIZE, [&](int m) { return m == day.month(); })
        && listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE,
                  [&](int d) { return d > 0 ? d == day.day() : day.daysInMonth() + d + 1 == day.day(); })
        && listed(r.by_year_day, ICAL_BY_YEARDAY_SIZE,
                  [&](int d) { return d > 0 ? d == day.dayOfYear() : day.daysInYear() + d + 1 == day.dayOfYear(); })
        && listed(r.by_day, ICAL_BY_DAY_SIZE, [&](int v) {
               // libical: 1 = Sunday … 7 = Saturday; Qt: 1 = Monday … 7 = Sunday.
               const int weekday = int(icalrecurrencetype_day_day_of_week(short(v)));
               return weekday == day.dayOfWeek() % 7 + 1;
           });
}

bool hasPositionedWeekday(const icalrecurrencetype &r)
{
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (icalrecurrencetype_day_position(r.by_day[i]) != 0)
            return true;
    }
    return false;
}

QDate dateOf(const icaltimetype &t)
{
    return QDate(t.year, t.month, t.day);
}

struct Search {
    NextTimes::Outcome outcome = NextTimes::Outcome::notFound;
    icaltimetype time {};
};

// The first time the rule, anchored at `from` (a wall-clock time), recurs
// after `from`.
Search searchAfter(const icalrecurrencetype &rule, const icaltimetype &from, int &steps, int maximumSteps,
                   const std::atomic<bool> *cancelled)
{
    // A cancelled search stops as one out of steps does.
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const auto stepAllowed = [&] { return ++steps <= maximumSteps && !isCancelled(); };
    using Outcome = NextTimes::Outcome;
    if (rule.freq == ICAL_NO_RECURRENCE || !dateOf(from).isValid())
        return {};
    // Counted from `from`: the caller lowers COUNT on the next occurrence.
    if (rule.count == 1)
        return {Outcome::ended, {}};
    // A weekday with a position belongs to monthly and yearly rules only.
    if (hasPositionedWeekday(rule) && rule.freq != ICAL_MONTHLY_RECURRENCE && rule.freq != ICAL_YEARLY_RECURRENCE)
        return {};
    icalrecurrencetype r = rule;
    r.count = 0;
    const bool hasUntil = !icaltime_is_null_time(rule.until);
    QDate last = dateOf(from).addYears(searchYears);
    bool untilFirst = false;
    if (hasUntil && dateOf(rule.until).isValid() && dateOf(rule.until) <= last) {
        last = dateOf(rule.until);
        untilFirst = true;
    }
    const Outcome beyond = untilFirst ? Outcome::ended : Outcome::notFound;
    // The first day the rule may occur on, day by day: a rule that lists
    // a day that does not exist ends here, at no cost.
    QDate day = dateOf(from);
    if (from.is_date)
        day = day.addDays(1);
    // (Other calendars' months and days are not the Gregorian ones.)
    const bool gregorian = !r.rscale || qstricmp(r.rscale, "GREGORIAN") == 0;
    for (; day <= last && gregorian; day = day.addDays(1)) {
        if (!stepAllowed())
            return {};
        if (dayMayMatch(r, day))
            break;
    }
    if (day > last)
        return {beyond, {}};

    // The bound as an end of the series too: libical stops its own walk there.
    if (!untilFirst) {
        icaltimetype end = from;
        end.year = last.year();
        end.month = last.month();
        end.day = last.day();
        if (!from.is_date) {
            end.hour = 23;
            end.minute = 59;
            end.second = 59;
        }
        r.until = end;
    }
    icalrecur_iterator *it = icalrecur_iterator_new(r, from);
    if (!it)
        return {};
    // Rules finer than a day walk from their start one step at a time:
    // start them the day before rather than walk there. (libical gives the
    // first day it is started on the start's time of day: a day that
    // cannot match.)
    const QDate dayBefore = day.addDays(-1);
    if (gregorian && r.freq <= ICAL_DAILY_RECURRENCE && dayBefore > dateOf(from)) {
        icaltimetype at = from;
        at.year = dayBefore.year();
        at.month = dayBefore.month();
        at.day = dayBefore.day();
        if (!from.is_date)
            at.hour = at.minute = at.second = 0;
        icalrecur_iterator_set_start(it, at);
    }
    Search found {beyond, {}};
    while (stepAllowed()) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break; // past the end: `beyond`
        if (dateOf(t) > last)
            break;
        if (icaltime_compare(t, from) > 0) {
            found = {Outcome::continues, t};
            break;
        }
    }
    if (steps > maximumSteps || isCancelled())
        found = {};
    icalrecur_iterator_free(it);
    return found;
}

} // namespace

std::optional<SeriesQuery> seriesQuery(icalcomponent *todo)
{
    icalproperty *rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!rrule)
        return std::nullopt;
    SeriesQuery q;
    const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    char *text = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&rule));
    q.rule = QByteArray(text ? text : "");
    free(text);
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        q.due = wallClock(icalproperty_get_due(p));
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        q.start = wallClock(icalproperty_get_dtstart(p));
    if (q.due && icaltime_is_null_time(*q.due))
        q.due.reset();
    if (q.start && icaltime_is_null_time(*q.start))
        q.start.reset();
    return q;
}

NextTimes findNext(const SeriesQuery &query, int maximumSteps, const std::atomic<bool> *cancelled)
{
    using Outcome = NextTimes::Outcome;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(query.rule.constData());
    NextTimes next;
    int steps = 0;
    std::optional<Search> due;
    std::optional<Search> start;
    if (query.due)
        due = searchAfter(rule, *query.due, steps, maximumSteps, cancelled);
    if (query.start)
        start = searchAfter(rule, *query.start, steps, maximumSteps, cancelled);
    if (due && due->outcome == Outcome::continues)
        next.due = due->time;
    if (start && start->outcome == Outcome::continues)
        next.start = start->time;
    if (next.due || next.start)
        next.outcome = Outcome::continues;
    else if ((!due || due->outcome == Outcome::ended) && (!start || start->outcome == Outcome::ended))
        next.outcome = (due || start) ? Outcome::ended : Outcome::notFound;
    else
        next.outcome = Outcome::notFound;
    return next;
}

namespace {

// The line of `entry` (DUE or DTSTART) with its value moved to `to`, its
// parameters (TZID, VALUE) and UTC form kept; the shift in seconds.
std::optional<QByteArray> movedTime(const Document &doc, const ICalTaskText::Entry *entry, icaltimetype to,
                                    qint64 &moved)
{
    icalproperty *p = parsedLine(entry);
    if (!p)
        return std::nullopt;
    const bool isDue = icalproperty_isa(p) == ICAL_DUE_PROPERTY;
    const icaltimetype before = isDue ? icalproperty_get_due(p) : icalproperty_get_dtstart(p);
    to.zone = icaltime_is_utc(before) ? icaltimezone_get_utc_timezone() : nullptr;
    moved = qint64(icaltime_as_timet(wallClock(to))) - qint64(icaltime_as_timet(wallClock(before)));
    if (isDue)
        icalproperty_set_due(p, to);
    else
        icalproperty_set_dtstart(p, to);
    return lineOf(doc, p);
}

} // namespace

std::optional<QByteArray> nextOccurrenceText(const QByteArray &completed, const TaskLocator &task,
                                             const NextTimes &times, const QString &uid, const QDateTime &now)
{
    std::optional<Document> doc = Document::parse(completed);
    if (!doc)
        return std::nullopt;
    const qsizetype position = locate(*doc, task);
    if (position < 0)
        return std::nullopt;
    Component *todo = tasks(*doc).at(position);
    doc->keepOnlyTodo(todo);
    qint64 moved = 0;
    if (const ICalTaskText::Entry *due = todo->first("DUE")) {
        qint64 shift = 0;
        const std::optional<QByteArray> line = times.due ? movedTime(*doc, due, *times.due, shift) : std::nullopt;
        if (line) {
            moved = shift;
            todo->set("DUE", *line);
        } else {
            todo->remove("DUE");
        }
    }
    if (const ICalTaskText::Entry *start = todo->first("DTSTART")) {
        qint64 shift = 0;
        const std::optional<QByteArray> line =
            times.start ? movedTime(*doc, start, *times.start, shift) : std::nullopt;
        if (line) {
            if (!times.due)
                moved = shift;
            todo->set("DTSTART", *line);
        } else {
            todo->remove("DTSTART");
        }
    }
    // Alarms at a fixed moment move with the task; relative ones follow it.
    for (Component *alarm : todo->children("VALARM")) {
        icalproperty *p = parsedLine(alarm->first("TRIGGER"));
        if (!p)
            continue;
        icaltriggertype trigger = icalproperty_get_trigger(p);
        if (icaltime_is_null_time(trigger.time)) {
            icalproperty_free(p);
            continue;
        }
        trigger.time = icaltime_add(trigger.time, icaldurationtype_from_int(int(moved)));
        icalproperty_set_trigger(p, trigger);
        alarm->set("TRIGGER", lineOf(*doc, p));
    }
    // The occurrence completed now no longer counts towards COUNT.
    if (icalproperty *p = parsedLine(todo->first("RRULE"))) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.count > 0) {
            rule.count -= 1;
            icalproperty_set_rrule(p, rule);
            todo->set("RRULE", lineOf(*doc, p));
        } else {
            icalproperty_free(p);
        }
    }
    todo->set("UID", lineOf(*doc, icalproperty_new_uid(uid.toUtf8().constData())));
    todo->set("STATUS", lineOf(*doc, icalproperty_new_status(ICAL_STATUS_NEEDSACTION)));
    for (const char *p : {"COMPLETED", "PERCENT-COMPLETE", statusBeforeProperty, percentBeforeProperty,
                          nextOccurrenceProperty, nextDigestProperty})
        todo->remove(p);
    todo->set("CREATED", lineOf(*doc, icalproperty_new_created(icalUtc(now))));
    stampText(*doc, todo, now, false);
    todo->set("SEQUENCE", lineOf(*doc, icalproperty_new_sequence(0)));
    return doc->bytes();
}

} // namespace ICalReminderCalendar
