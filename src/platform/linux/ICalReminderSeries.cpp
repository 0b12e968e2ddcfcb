#include "platform/linux/ICalReminderCalendar.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <array>

// Repeating tasks: where a series goes on after one of its occurrences is
// completed (RRULE, RDATE and EXDATE, and the occurrences its overrides
// stand for), and the files that completing and reopening write.
namespace ICalReminderCalendar {

using ICalTaskText::Component;
using ICalTaskText::Document;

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


namespace {

// Wall-clock times compared field by field (days by their day).
int compareWall(const icaltimetype &a, const icaltimetype &b)
{
    const auto key = [](const icaltimetype &t) {
        return std::array<int, 6> {t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute,
                                   t.is_date ? 0 : t.second};
    };
    const auto ka = key(a);
    const auto kb = key(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

bool wallBefore(const icaltimetype &a, const icaltimetype &b)
{
    return compareWall(a, b) < 0;
}

// Wall-clock times in order, each once (a hostile file may list many).
QList<icaltimetype> sortedOnce(QList<icaltimetype> list)
{
    for (icaltimetype &t : list)
        t.zone = nullptr;
    std::sort(list.begin(), list.end(), wallBefore);
    list.erase(std::unique(list.begin(), list.end(),
                           [](const icaltimetype &a, const icaltimetype &b) { return compareWall(a, b) == 0; }),
               list.end());
    return list;
}

bool contains(const QList<icaltimetype> &sorted, const icaltimetype &t)
{
    return std::binary_search(sorted.begin(), sorted.end(), t, wallBefore);
}

// Seconds from `from` to `to`, both wall-clock times of one frame.
qint64 wallSeconds(const icaltimetype &from, const icaltimetype &to)
{
    return qint64(icaltime_as_timet(wallClock(to))) - qint64(icaltime_as_timet(wallClock(from)));
}

icaltimetype shifted(icaltimetype t, qint64 seconds)
{
    return icaltime_add(wallClock(t), icaldurationtype_from_int(int(seconds)));
}

// DTSTART, else DUE: what the occurrences of the series are counted from.
icalproperty *anchorProperty(icalcomponent *todo)
{
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DUE_PROPERTY}) {
        icalproperty *p = icalcomponent_get_first_property(todo, kind);
        if (p && !icaltime_is_null_time(valueOf(p)))
            return p;
    }
    return nullptr;
}

// The value of `p` (RDATE, EXDATE, RECURRENCE-ID) as a wall-clock time
// of the series' anchor `anchorP`.
std::optional<icaltimetype> inFrameOf(icalproperty *p, icalcomponent *top, icalproperty *anchorP)
{
    const TimeFrame frame = frameOf(anchorP, top);
    const icaltimetype anchor = valueOf(anchorP);
    icaltimetype v = p ? valueOf(p) : icaltime_null_time();
    if (icaltime_is_null_time(v))
        return std::nullopt;
    if (frame.kind == TimeFrame::Kind::day) {
        v = wallClock(v);
        v.is_date = 1;
        v.hour = v.minute = v.second = 0;
        return v;
    }
    if (v.is_date) {
        // A day named in a series with times: its occurrence that day.
        v.is_date = 0;
        v.hour = anchor.hour;
        v.minute = anchor.minute;
        v.second = anchor.second;
        return wallClock(v);
    }
    const TimeFrame own = frameOf(p, top);
    if (own.kind == TimeFrame::Kind::floating)
        return wallClock(v); // a wall-clock time of the series' own clock
    const std::optional<qint64> seconds = secondsIn(own, v);
    if (!seconds)
        return std::nullopt;
    return wallIn(frame, *seconds);
}

} // namespace

std::optional<SeriesQuery> seriesQuery(icalcomponent *top, icalcomponent *todo)
{
    icalproperty *rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!rrule && !icalcomponent_get_first_property(todo, ICAL_RDATE_PROPERTY))
        return std::nullopt;
    SeriesQuery q;
    if (rrule) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        char *text = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&rule));
        q.rule = QByteArray(text ? text : "");
        free(text);
    }
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        q.due = wallClock(icalproperty_get_due(p));
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        q.start = wallClock(icalproperty_get_dtstart(p));
    if (q.due && icaltime_is_null_time(*q.due))
        q.due.reset();
    if (q.start && icaltime_is_null_time(*q.start))
        q.start.reset();
    icalproperty *anchorP = anchorProperty(todo);
    if (!anchorP)
        return q;
    const auto inFrame = [&](icalproperty *p) { return inFrameOf(p, top, anchorP); };
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_RDATE_PROPERTY)) {
        if (const auto t = inFrame(p))
            q.added.append(*t);
    }
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_EXDATE_PROPERTY)) {
        if (const auto t = inFrame(p))
            q.excluded.append(*t);
    }
    // An override names its occurrence by its start (or, as some clients
    // write it, by its due time).
    const qint64 dueAfterStart = q.start && q.due ? wallSeconds(*q.start, *q.due) : 0;
    for (icalcomponent *o : overridesOf(todo, overridesIn(top))) {
        if (const auto t = inFrame(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY))) {
            q.overridden.append(*t);
            if (dueAfterStart != 0 && !t->is_date)
                q.overridden.append(shifted(*t, -dueAfterStart));
        }
    }
    return q;
}

NextTimes findNext(const SeriesQuery &query, int maximumSteps, const std::atomic<bool> *cancelled)
{
    using Outcome = NextTimes::Outcome;
    NextTimes next;
    const std::optional<icaltimetype> anchorAt = query.start ? query.start : query.due;
    if (!anchorAt)
        return next;
    const icaltimetype anchor = wallClock(*anchorAt);
    icalrecurrencetype rule {};
    bool hasRule = !query.rule.isEmpty();
    if (hasRule) {
        rule = icalrecurrencetype_from_string(query.rule.constData());
        hasRule = rule.freq != ICAL_NO_RECURRENCE;
    }
    QList<icaltimetype> added = sortedOnce(query.added);
    added.erase(added.begin(), std::upper_bound(added.begin(), added.end(), anchor, wallBefore));
    const QList<icaltimetype> excluded = sortedOnce(query.excluded);
    const QList<icaltimetype> overriddenAt = sortedOnce(query.overridden);

    int steps = 0;
    int ruleIndex = 1; // this occurrence is the rule's first
    icaltimetype ruleFrom = anchor;
    std::optional<icaltimetype> nextRule;
    bool ruleOver = !hasRule;
    bool ruleLost = false; // its next one lies beyond the search's bounds
    bool needRule = true;
    QList<int> placeOfBetween; // the rule's occurrences up to each one between
    std::optional<icaltimetype> goesOnAt;
    // A series never holds more than this many RDATE occurrences and
    // overrides before it goes on: a bound for hostile files.
    constexpr int maximumBetween = 1000;
    while (next.between.size() < maximumBetween) {
        if (needRule && !ruleOver) {
            needRule = false;
            nextRule.reset();
            if (rule.count > 0 && ruleIndex >= rule.count) {
                ruleOver = true;
            } else {
                icalrecurrencetype r = rule;
                r.count = 0;
                const Search found = searchAfter(r, ruleFrom, steps, maximumSteps, cancelled);
                if (found.outcome == Outcome::continues) {
                    nextRule = found.time;
                } else {
                    ruleOver = true;
                    ruleLost = found.outcome == Outcome::notFound;
                }
            }
        }
        if (steps > maximumSteps || (cancelled && cancelled->load(std::memory_order_relaxed)))
            return {};
        if (!nextRule && added.isEmpty())
            break;
        const bool fromRule = nextRule && (added.isEmpty() || compareWall(*nextRule, added.first()) <= 0);
        icaltimetype at {};
        if (fromRule) {
            at = *nextRule;
            if (!added.isEmpty() && compareWall(added.first(), at) == 0)
                added.removeFirst();
            ++ruleIndex;
            ruleFrom = at;
            needRule = true;
            nextRule.reset();
        } else {
            at = added.takeFirst();
        }
        if (contains(excluded, at))
            continue;
        const bool overridden = contains(overriddenAt, at);
        if (fromRule && !overridden) {
            goesOnAt = at;
            next.consumed = ruleIndex - 1;
            break;
        }
        next.between.append({at, fromRule, overridden});
        placeOfBetween.append(fromRule ? ruleIndex - 1 : ruleIndex);
    }
    if (!goesOnAt && !next.between.isEmpty()) {
        // Nothing the rule gives goes on without an override: the series
        // goes on at the first occurrence that is left.
        goesOnAt = next.between.takeFirst().at;
        next.consumed = placeOfBetween.first();
    }
    if (!goesOnAt) {
        next.outcome = ruleLost ? Outcome::notFound : Outcome::ended;
        return next;
    }
    next.outcome = Outcome::continues;
    // DUE keeps its distance from DTSTART.
    if (query.start)
        next.start = *goesOnAt;
    if (query.due)
        next.due = query.start ? shifted(*query.due, wallSeconds(anchor, *goesOnAt)) : *goesOnAt;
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


namespace {

// Moves the task `todo` (its DUE and DTSTART) on to `due` / `start`;
// alarms at a fixed moment move with it, relative ones follow it. A time
// it had but is not given goes.
void moveTask(const Document &doc, Component *todo, const std::optional<icaltimetype> &due,
              const std::optional<icaltimetype> &start)
{
    qint64 moved = 0;
    if (const ICalTaskText::Entry *entry = todo->first("DUE")) {
        qint64 shift = 0;
        const std::optional<QByteArray> line = due ? movedTime(doc, entry, *due, shift) : std::nullopt;
        if (line) {
            moved = shift;
            todo->set("DUE", *line);
        } else {
            todo->remove("DUE");
        }
    }
    if (const ICalTaskText::Entry *entry = todo->first("DTSTART")) {
        qint64 shift = 0;
        const std::optional<QByteArray> line = start ? movedTime(doc, entry, *start, shift) : std::nullopt;
        if (line) {
            if (!due)
                moved = shift;
            todo->set("DTSTART", *line);
        } else {
            todo->remove("DTSTART");
        }
    }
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
        alarm->set("TRIGGER", lineOf(doc, p));
    }
}

// A time property of `kind` at `at` (a wall-clock time of the anchor's
// frame), written as the anchor is (UTC, its TZID, a day).
icalproperty *likeAnchor(icalproperty_kind kind, icalproperty *anchorP, icaltimetype at)
{
    const icaltimetype anchor = valueOf(anchorP);
    at = wallClock(at);
    at.is_date = anchor.is_date;
    if (icaltime_is_utc(anchor))
        at.zone = icaltimezone_get_utc_timezone();
    icalproperty *p = nullptr;
    if (kind == ICAL_RDATE_PROPERTY) {
        icaldatetimeperiodtype v {};
        v.time = at;
        v.period = icalperiodtype_null_period();
        p = icalproperty_new_rdate(v);
    } else {
        p = icalproperty_new_recurrenceid(at);
    }
    if (at.is_date)
        icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
    if (icalparameter *tz = icalproperty_get_first_parameter(anchorP, ICAL_TZID_PARAMETER))
        icalproperty_add_parameter(p, icalparameter_new_clone(tz));
    return p;
}

QByteArray escapedText(const QByteArray &value)
{
    QByteArray out;
    for (const char c : value) {
        if (c == '\\' || c == ';' || c == ',')
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray uidOf(const Component *todo)
{
    return propertyText(todo, "UID").trimmed();
}

} // namespace

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<SeriesStep> continuedSeries(const QByteArray &completed, const TaskLocator &task,
                                          const NextTimes &times, const QString &uid, const QDateTime &now)
{
    std::optional<Document> after = Document::parse(completed);
    std::optional<Document> next = Document::parse(completed);
    const ComponentPtr top = parseCalendar(completed);
    if (!after || !next || !top)
        return std::nullopt;
    const qsizetype position = locate(*next, task);
    const QList<icalcomponent *> meant = tasks(top.get());
    const QList<icalcomponent *> all = allTodos(top.get());
    if (position < 0 || meant.size() != tasks(*next).size() || all.size() != next->todos().size())
        return std::nullopt;
    icalcomponent *master = meant.at(position);
    icalproperty *anchorP = anchorProperty(master);
    if (!anchorP)
        return std::nullopt;
    const std::optional<qint64> completedAt = instantSeconds(instantText(anchorP, top.get()));

    // The overrides of the occurrences after this one go along.
    QList<qsizetype> later; // among all VTODOs
    QByteArrayList laterAt;
    for (icalcomponent *o : overridesOf(master, overridesIn(top.get()))) {
        const QString at = instantText(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY), top.get());
        const std::optional<qint64> seconds = instantSeconds(at);
        if (isCurrentOverride(top.get(), master, o) || !seconds || !completedAt || *seconds <= *completedAt)
            continue;
        later.append(all.indexOf(o));
        laterAt.append(at.toLatin1());
    }

    // A change of this occurrence and the later ones (RANGE=THISANDFUTURE),
    // made here or at an earlier one, goes on with the series: a copy of it
    // stands for the occurrence the series goes on at.
    const QList<icalcomponent *> own = overridesOf(master, overridesIn(top.get()));
    icalcomponent *range = currentOverride(top.get(), master, own);
    if (!range || !changesLaterOccurrences(range))
        range = rangeOverride(top.get(), master, own);
    std::optional<Component> carried;
    if (range && all.indexOf(range) >= 0)
        carried = next->todos().at(all.indexOf(range))->clone();

    // The file the series goes on in.
    Component *todo = tasks(*next).at(position);
    QList<Component *> along;
    for (qsizetype i : later)
        along.append(next->todos().at(i));
    next->keepOnlyTodos(QList<const Component *> {todo} + QList<const Component *>(along.begin(), along.end()));
    moveTask(*next, todo, times.due, times.start);
    if (icalproperty *p = parsedLine(todo->first("RRULE"))) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.count > 0 && rule.count - times.consumed < 1) {
            icalproperty_free(p);
            todo->remove("RRULE"); // only RDATE occurrences are left
        } else if (rule.count > 0) {
            rule.count -= times.consumed;
            icalproperty_set_rrule(p, rule);
            todo->set("RRULE", lineOf(*next, p));
        } else {
            icalproperty_free(p);
        }
    }
    // RDATE values up to this occurrence are done with.
    QByteArrayList rdates;
    bool dropped = false;
    for (icalproperty *p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const std::optional<qint64> seconds = instantSeconds(instantText(p, top.get()));
        if (seconds && completedAt && *seconds <= *completedAt)
            dropped = true;
        else
            rdates.append(lineOf(*next, icalproperty_new_clone(p)));
    }
    if (dropped) {
        todo->remove("RDATE");
        for (const QByteArray &line : rdates)
            todo->insert("RDATE", line);
    }
    // An occurrence of the rule an override stands for, before where the
    // series goes on, stays in it as RDATE, named as its override names it.
    const qint64 overrideShift = times.due && times.start ? wallSeconds(*times.start, *times.due) : 0;
    struct Named {
        icaltimetype at;
        icalproperty *rid;
    };
    QList<Named> named; // the occurrences the overrides name, in order
    for (icalcomponent *o : overridesOf(master, overridesIn(top.get()))) {
        icalproperty *rid = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
        if (const std::optional<icaltimetype> at = inFrameOf(rid, top.get(), anchorP)) {
            named.append({*at, rid});
            if (overrideShift != 0 && !at->is_date)
                named.append({shifted(*at, -overrideShift), rid});
        }
    }
    const auto namedBefore = [](const Named &a, const Named &b) { return wallBefore(a.at, b.at); };
    std::stable_sort(named.begin(), named.end(), namedBefore);
    for (const NextTimes::Between &b : times.between) {
        if (!b.fromRule)
            continue;
        const auto it = std::lower_bound(named.begin(), named.end(), Named {b.at, nullptr}, namedBefore);
        icalproperty *rid = it != named.end() && compareWall(it->at, b.at) == 0 ? it->rid : nullptr;
        icalproperty *rdate = nullptr;
        if (rid) {
            icaldatetimeperiodtype v {};
            v.time = valueOf(rid);
            v.period = icalperiodtype_null_period();
            rdate = icalproperty_new_rdate(v);
            for (icalparameter_kind kind : {ICAL_VALUE_PARAMETER, ICAL_TZID_PARAMETER}) {
                if (icalparameter *param = icalproperty_get_first_parameter(rid, kind))
                    icalproperty_add_parameter(rdate, icalparameter_new_clone(param));
            }
        } else {
            rdate = likeAnchor(ICAL_RDATE_PROPERTY, anchorP, b.at);
        }
        todo->insert("RDATE", lineOf(*next, rdate));
    }
    todo->set("UID", lineOf(*next, icalproperty_new_uid(uid.toUtf8().constData())));
    todo->set("STATUS", lineOf(*next, icalproperty_new_status(ICAL_STATUS_NEEDSACTION)));
    for (const char *p : {"COMPLETED", "PERCENT-COMPLETE", statusBeforeProperty, percentBeforeProperty,
                          nextOccurrenceProperty, nextDigestProperty, seriesBeforeProperty, movedOverrideProperty})
        todo->remove(p);
    todo->set("CREATED", lineOf(*next, icalproperty_new_created(icalUtc(now))));
    stampText(*next, todo, now, false);
    todo->set("SEQUENCE", lineOf(*next, icalproperty_new_sequence(0)));
    for (Component *o : along)
        o->set("UID", lineOf(*next, icalproperty_new_uid(uid.toUtf8().constData())));
    // An occurrence only RDATE gives, before where the series goes on,
    // shows as an override of its own: the series' fields on its day.
    const Component *previous = todo;
    for (const NextTimes::Between &b : times.between) {
        if (b.fromRule || b.overridden)
            continue;
        Component one = todo->clone();
        for (const char *p : {"RRULE", "RDATE", "EXDATE", "EXRULE"})
            one.remove(p);
        const std::optional<icaltimetype> start = times.start ? std::optional(b.at) : std::nullopt;
        const std::optional<icaltimetype> due =
            times.due ? std::optional(times.start ? shifted(b.at, overrideShift) : b.at) : std::nullopt;
        moveTask(*next, &one, due, start);
        one.insert("RECURRENCE-ID", lineOf(*next, likeAnchor(ICAL_RECURRENCEID_PROPERTY, anchorP, b.at)));
        if (Component *made = next->insertTodoAfter(previous, one))
            previous = made;
    }
    if (carried && (times.start || times.due)) {
        // Its times as far from where the series goes on as they were
        // from the occurrence it changed; pending there.
        const icaltimetype goesOn = times.start ? *times.start : *times.due;
        icalproperty *rid = icalcomponent_get_first_property(range, ICAL_RECURRENCEID_PROPERTY);
        const std::optional<icaltimetype> from = inFrameOf(rid, top.get(), anchorP);
        const std::optional<icaltimetype> ownStart =
            inFrameOf(icalcomponent_get_first_property(range, ICAL_DTSTART_PROPERTY), top.get(), anchorP);
        const std::optional<icaltimetype> ownDue =
            inFrameOf(icalcomponent_get_first_property(range, ICAL_DUE_PROPERTY), top.get(), anchorP);
        std::optional<icaltimetype> start;
        std::optional<icaltimetype> due;
        if (from && times.start) {
            start = shifted(*times.start, ownStart ? wallSeconds(*from, *ownStart) : 0);
            if (times.due)
                due = ownStart && ownDue ? shifted(*start, wallSeconds(*ownStart, *ownDue))
                                         : shifted(*times.due, wallSeconds(*times.start, *start));
        } else if (from && times.due) {
            due = shifted(*times.due, ownDue ? wallSeconds(*from, *ownDue) : 0);
        }
        if (from) {
            moveTask(*next, &*carried, due, start);
            icalproperty *at = likeAnchor(ICAL_RECURRENCEID_PROPERTY, anchorP, goesOn);
            icalproperty_add_parameter(at, icalparameter_new_range(ICAL_RANGE_THISANDFUTURE));
            carried->set("RECURRENCE-ID", lineOf(*next, at));
            carried->set("UID", lineOf(*next, icalproperty_new_uid(uid.toUtf8().constData())));
            carried->set("STATUS", lineOf(*next, icalproperty_new_status(ICAL_STATUS_NEEDSACTION)));
            for (const char *p : {"COMPLETED", "PERCENT-COMPLETE", statusBeforeProperty, percentBeforeProperty,
                                  nextOccurrenceProperty, nextDigestProperty, seriesBeforeProperty,
                                  movedOverrideProperty})
                carried->remove(p);
            stampText(*next, &*carried, now, false);
            next->insertTodoAfter(previous, *carried);
        }
    }

    // The completed file: its series lines set aside, the overrides that
    // went along left out, linked to the file the series goes on in.
    Component *done = tasks(*after).at(position);
    for (const ICalTaskText::Entry *e : done->all("RRULE") + done->all("RDATE"))
        done->insert(seriesBeforeProperty, after->folded(seriesBeforeProperty, escapedText(e->unfolded())));
    done->remove("RRULE");
    done->remove("RDATE");
    QList<const Component *> gone;
    for (qsizetype i = 0; i < later.size(); ++i) {
        gone.append(after->todos().at(later.at(i)));
        done->insert(movedOverrideProperty, after->folded(movedOverrideProperty, laterAt.at(i)));
    }
    after->removeTodos(gone);
    SeriesStep step;
    step.next = next->bytes();
    done->set(nextOccurrenceProperty, after->folded(nextOccurrenceProperty, uid.toLatin1()));
    done->set(nextDigestProperty, after->folded(nextDigestProperty, digestOf(step.next)));
    stampText(*after, done, now, false);
    step.completedAfter = after->bytes();
    return step;
}

bool takeBackSeries(Document &doc, Component *todo, const QByteArray &made)
{
    std::optional<Document> madeDoc = Document::parse(made);
    const ComponentPtr madeTop = parseCalendar(made);
    if (!madeDoc || !madeTop || allTodos(madeTop.get()).size() != madeDoc->todos().size())
        return false;
    const QList<Component *> madeTasks = tasks(*madeDoc);
    Component *madeTodo = madeTasks.size() == 1 ? madeTasks.first() : nullptr;
    if (!madeTodo)
        return false;
    const QList<const ICalTaskText::Entry *> before = todo->all(seriesBeforeProperty);
    if (!before.isEmpty()) {
        for (const ICalTaskText::Entry *e : before) {
            const QByteArray line = e->value();
            QByteArray unescaped;
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                unescaped += line[i];
            }
            const QByteArray name = unescaped.left(unescaped.indexOf(':')).split(';').first().trimmed().toUpper();
            if (name == "RRULE" || name == "RDATE")
                todo->insert(name, doc.withLineEnd(unescaped + "\r\n"));
        }
    } else if (icalproperty *p = parsedLine(madeTodo->first("RRULE"))) {
        // Completed before the series lines were kept: the rule as it went on.
        icalrecurrencetype r = icalproperty_get_rrule(p);
        if (r.count > 0) {
            r.count += 1;
            icalproperty_set_rrule(p, r);
        }
        todo->set("RRULE", lineOf(doc, p));
    }
    // The overrides that went along come back under the task's own UID.
    QByteArrayList moved;
    for (const ICalTaskText::Entry *e : todo->all(movedOverrideProperty))
        moved.append(e->value().trimmed());
    const QList<icalcomponent *> madeAll = allTodos(madeTop.get());
    const QByteArray uid = uidOf(todo);
    const Component *previous = todo;
    for (Component *c : doc.todos()) {
        if (uidOf(c) == uid)
            previous = c;
    }
    const QList<Component *> madeTodos = madeDoc->todos();
    for (qsizetype i = 0; i < madeTodos.size(); ++i) {
        icalproperty *rid = icalcomponent_get_first_property(madeAll.at(i), ICAL_RECURRENCEID_PROPERTY);
        if (!rid || !moved.contains(instantText(rid, madeTop.get()).toLatin1()))
            continue;
        Component back = madeTodos.at(i)->clone();
        if (const ICalTaskText::Entry *own = todo->first("UID"))
            back.set("UID", own->raw);
        if (Component *put = doc.insertTodoAfter(previous, back))
            previous = put;
    }
    todo->remove(seriesBeforeProperty);
    todo->remove(movedOverrideProperty);
    return true;
}

} // namespace ICalReminderCalendar
