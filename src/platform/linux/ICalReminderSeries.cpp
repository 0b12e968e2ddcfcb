#include "platform/linux/ICalReminderCalendar.h"
#include "platform/linux/ICalSeriesClock.h"

#include <QCryptographicHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <array>

// Repeating tasks: where a series goes on after one of its occurrences is
// completed (RRULE, RDATE and EXDATE, and the occurrences its overrides
// stand for). The files that completing and reopening write are in
// ICalReminderSeriesFiles.cpp.
namespace ICalReminderCalendar {

using ICalTaskText::Component;
using ICalTaskText::Document;

icaltimetype wallClock(icaltimetype t)
{
    t.zone = nullptr;
    return t;
}

namespace {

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

namespace {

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

} // namespace

qint64 wallSeconds(const icaltimetype &from, const icaltimetype &to)
{
    return qint64(icaltime_as_timet(wallClock(to))) - qint64(icaltime_as_timet(wallClock(from)));
}

icaltimetype shifted(icaltimetype t, qint64 seconds)
{
    return icaltime_add(wallClock(t), icaldurationtype_from_int(int(seconds)));
}

icalproperty *anchorProperty(icalcomponent *todo)
{
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DUE_PROPERTY}) {
        icalproperty *p = icalcomponent_get_first_property(todo, kind);
        if (p && !icaltime_is_null_time(valueOf(p)))
            return p;
    }
    return nullptr;
}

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
    // (An override kept in a file of its own is read by that file's zones.)
    icalcomponent *ownTop = top;
    if (icalcomponent *parent = icalproperty_get_parent(p); parent && icalcomponent_get_parent(parent))
        ownTop = icalcomponent_get_parent(parent);
    const TimeFrame own = frameOf(p, ownTop);
    if (own.kind == TimeFrame::Kind::floating)
        return wallClock(v); // a wall-clock time of the series' own clock
    const std::optional<qint64> seconds = secondsIn(own, v);
    if (!seconds)
        return std::nullopt;
    return wallIn(frame, *seconds);
}

std::optional<SeriesQuery> seriesQuery(icalcomponent *top, icalcomponent *todo)
{
    icalproperty *rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!rrule && !icalcomponent_get_first_property(todo, ICAL_RDATE_PROPERTY))
        return std::nullopt;
    SeriesQuery q;
    icalproperty *anchorP = anchorProperty(todo);
    if (rrule) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        // The search walks wall-clock times of the anchor's zone: an UNTIL
        // in UTC (as RFC 5545 has it beside a zone) is read there too. (A
        // wall-clock anchor beside one, which RFC 5545 forbids, keeps
        // libical's reading: the UTC time's fields.)
        if (anchorP && !icaltime_is_null_time(rule.until) && !rule.until.is_date && icaltime_is_utc(rule.until)) {
            const TimeFrame frame = frameOf(anchorP, top);
            if (frame.kind == TimeFrame::Kind::zone)
                rule.until = wallIn(frame, qint64(icaltime_as_timet(rule.until)));
        }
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

QStringList seriesUids(icalcomponent *todo)
{
    QStringList uids;
    if (const QString own = text(icalcomponent_get_uid(todo)); !own.isEmpty())
        uids.append(own);
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_X_PROPERTY)) {
        if (qstricmp(icalproperty_get_x_name(p), seriesUidProperty) != 0)
            continue;
        const QString series = text(icalproperty_get_x(p)).trimmed();
        if (!series.isEmpty() && !uids.contains(series))
            uids.append(series);
    }
    return uids;
}

QList<icalcomponent *> overridesApart(icalcomponent *top, const QStringList *uids)
{
    QSet<QString> tasksOf;
    for (icalcomponent *t : allTodos(top)) {
        if (!icalcomponent_get_first_property(t, ICAL_RECURRENCEID_PROPERTY))
            tasksOf.insert(text(icalcomponent_get_uid(t)));
    }
    QList<icalcomponent *> found;
    for (icalcomponent *o : overridesIn(top)) {
        const QString uid = text(icalcomponent_get_uid(o));
        if (!uid.isEmpty() && !tasksOf.contains(uid) && (!uids || uids->contains(uid)))
            found.append(o);
    }
    return found;
}

bool holdsOverrideApart(icalcomponent *top)
{
    return !overridesApart(top, nullptr).isEmpty();
}

void addOverriddenApart(SeriesQuery &q, const QByteArray &file, const TaskLocator &task, const QList<QByteArray> &files)
{
    const ComponentPtr top = parseCalendar(file);
    std::optional<Document> doc = Document::parse(file);
    if (!top || !doc)
        return;
    const qsizetype position = locate(*doc, task);
    const QList<icalcomponent *> meant = tasks(top.get());
    if (position < 0 || position >= meant.size())
        return;
    icalcomponent *todo = meant.at(position);
    icalproperty *anchorP = anchorProperty(todo);
    if (!anchorP)
        return;
    const QStringList uids = seriesUids(todo);
    const qint64 dueAfterStart = q.start && q.due ? wallSeconds(*q.start, *q.due) : 0;
    for (const QByteArray &bytes : files) {
        const ComponentPtr apart = parseCalendar(bytes);
        if (!apart)
            continue;
        for (icalcomponent *o : overridesApart(apart.get(), &uids)) {
            if (const auto t = inFrameOf(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY), top.get(),
                                         anchorP)) {
                q.overridden.append(*t);
                if (dueAfterStart != 0 && !t->is_date)
                    q.overridden.append(shifted(*t, -dueAfterStart));
            }
        }
    }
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
} // namespace ICalReminderCalendar
