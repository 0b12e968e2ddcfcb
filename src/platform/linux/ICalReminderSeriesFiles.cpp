#include "platform/linux/ICalReminderCalendar.h"
#include "platform/linux/ICalSeriesClock.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <list>

// The files that completing and reopening an occurrence of a repeating
// task write: where the series goes on, and the completed file that keeps
// what reopening takes back.
namespace ICalReminderCalendar {

using ICalTaskText::Component;
using ICalTaskText::Document;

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

// A time property of `kind` (RDATE, EXDATE, RECURRENCE-ID) at `at` (a
// wall-clock time of the anchor's frame), written as the anchor is (UTC,
// its TZID, a day).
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
    } else if (kind == ICAL_EXDATE_PROPERTY) {
        p = icalproperty_new_exdate(at);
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

// An RDATE of the occurrence the RECURRENCE-ID `rid` names, written as it is.
icalproperty *rdateNaming(icalproperty *rid)
{
    icaldatetimeperiodtype v {};
    v.time = valueOf(rid);
    v.period = icalperiodtype_null_period();
    icalproperty *rdate = icalproperty_new_rdate(v);
    for (icalparameter_kind kind : {ICAL_VALUE_PARAMETER, ICAL_TZID_PARAMETER}) {
        if (icalparameter *param = icalproperty_get_first_parameter(rid, kind))
            icalproperty_add_parameter(rdate, icalparameter_new_clone(param));
    }
    return rdate;
}

// The lines of `property` of `todo` as libical reads them: one property a
// value (a line may list several).
ComponentPtr propertiesOf(const Component *todo, const QByteArray &property)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n";
    for (const ICalTaskText::Entry *e : todo->all(property))
        text += e->unfolded() + "\r\n";
    text += "END:VTODO\r\nEND:VCALENDAR\r\n";
    ComponentPtr parsed(icalparser_parse_string(text.constData()));
    if (!parsed)
        return nullptr;
    return ComponentPtr(icalcomponent_new_clone(icalcomponent_get_first_component(parsed.get(), ICAL_VTODO_COMPONENT)));
}

struct Times {
    std::optional<icaltimetype> start;
    std::optional<icaltimetype> due;
};

// A change of an occurrence and the later ones: the occurrence it changed
// (none: no change) and the times it gave it, anchor times.
struct Change {
    std::optional<icaltimetype> from;
    std::optional<icaltimetype> start;
    std::optional<icaltimetype> due;
};

// The times of a series' occurrence at `at` (an anchor time) under
// `change`: as far from `at` as the change moved its own occurrence's;
// without one the series' own (DUE `dueAfterStart` after DTSTART).
Times timesUnder(const Change &change, const icaltimetype &at, bool hasStart, bool hasDue, qint64 dueAfterStart)
{
    Times t;
    const bool changed = change.from.has_value();
    if (hasStart)
        t.start = changed && change.start ? shifted(at, wallSeconds(*change.from, *change.start)) : at;
    if (hasDue && hasStart) {
        t.due = changed && change.start && change.due ? shifted(*t.start, wallSeconds(*change.start, *change.due))
                                                      : shifted(*t.start, dueAfterStart);
    } else if (hasDue) {
        t.due = changed && change.due ? shifted(at, wallSeconds(*change.from, *change.due)) : at;
    }
    return t;
}

// The override's RECURRENCE-ID without its RANGE: it stands for its own
// occurrence alone.
void standAlone(const Document &doc, Component *override)
{
    if (icalproperty *rid = parsedLine(override->first("RECURRENCE-ID"))) {
        icalproperty_remove_parameter_by_kind(rid, ICAL_RANGE_PARAMETER);
        override->set("RECURRENCE-ID", lineOf(doc, rid));
    }
}

// The RRULE of `todo`, whose times moved by `delta` (seconds of the anchor's
// wall clock): an UNTIL with a time moves as far, so the series keeps its
// last day; it stays in UTC when it was.
void moveUntil(const Document &doc, Component *todo, qint64 delta, icalcomponent *top, icalproperty *anchorP)
{
    icalproperty *p = parsedLine(todo->first("RRULE"));
    if (!p)
        return;
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    if (icaltime_is_null_time(rule.until) || rule.until.is_date) {
        icalproperty_free(p);
        return;
    }
    const TimeFrame frame = frameOf(anchorP, top);
    const bool utc = icaltime_is_utc(rule.until);
    const bool zoned = utc && frame.kind == TimeFrame::Kind::zone;
    const icaltimetype wall = shifted(zoned ? wallIn(frame, qint64(icaltime_as_timet(rule.until))) : rule.until, delta);
    const std::optional<qint64> seconds = zoned ? secondsIn(frame, wall) : std::nullopt;
    if (zoned && !seconds) {
        icalproperty_free(p);
        return;
    }
    rule.until = zoned ? icaltime_from_timet_with_zone(time_t(*seconds), 0, icaltimezone_get_utc_timezone()) : wall;
    if (utc && !zoned)
        rule.until.zone = icaltimezone_get_utc_timezone();
    icalproperty_set_rrule(p, rule);
    todo->set("RRULE", lineOf(doc, p));
}

// Where the series goes on, the task `todo` of `doc` (moved there) takes
// on `change` (the override of an earlier occurrence that changes the later
// ones too): its fields and the times `at`, with the task's own series
// lines and identity. No override of it is written, so a reader that knows
// no RANGE shows each day once as well. A time of day the change moved
// moves the series' later EXDATE and RDATE values along; a later override
// that went along (`along`) stays named by its own time (RDATE) and the
// series' occurrence it stands for is left out (EXDATE). `goesOn` is where
// the series goes on, an anchor time (of `anchorP` of `top`).
// The occurrences an override kept apart stands for (`apart`) that lie
// later are left out of the moved series (their files show them).
void takeOnChange(const Document &doc, Component *todo, Component change, const Times &at, const icaltimetype &goesOn,
                  const QList<Component *> &along, const QList<icaltimetype> &apart, icalcomponent *top,
                  icalproperty *anchorP)
{
    moveTask(doc, &change, at.due, at.start);
    Component base = todo->clone();
    moveTask(doc, &base, at.due, at.start);
    for (const char *p : {"DUE", "DTSTART"}) {
        if (change.first(p) && base.first(p))
            change.set(p, base.first(p)->raw);
    }
    change.remove("RECURRENCE-ID");
    for (const char *p : {"RRULE", "RDATE", "EXDATE", "EXRULE", "UID", "STATUS", "CREATED", "DTSTAMP", "LAST-MODIFIED",
                          "SEQUENCE", "COMPLETED", "PERCENT-COMPLETE", statusBeforeProperty, percentBeforeProperty,
                          nextOccurrenceProperty, nextDigestProperty, seriesBeforeProperty, movedOverrideProperty,
                          rangeBeforeProperty, seriesUidProperty}) {
        change.remove(p);
        for (const ICalTaskText::Entry *e : todo->all(p))
            change.insert(p, e->raw);
    }
    const std::optional<icaltimetype> movedTo = at.start ? at.start : at.due;
    const qint64 delta = movedTo ? wallSeconds(goesOn, *movedTo) : 0;
    if (delta != 0) {
        const auto isLater = [&](icalproperty *p) {
            const std::optional<icaltimetype> v = inFrameOf(p, top, anchorP);
            return v && !wallBefore(*v, goesOn) ? v : std::nullopt;
        };
        QByteArrayList named;
        QList<icaltimetype> replaced;
        for (const Component *o : along) {
            icalproperty *rid = parsedLine(o->first("RECURRENCE-ID"));
            if (const std::optional<icaltimetype> v = rid ? isLater(rid) : std::nullopt) {
                named.append(lineOf(doc, rdateNaming(rid)));
                replaced.append(shifted(*v, delta));
            }
            if (rid)
                icalproperty_free(rid);
        }
        const std::pair<const char *, icalproperty_kind> dated[] = {{"RDATE", ICAL_RDATE_PROPERTY},
                                                                     {"EXDATE", ICAL_EXDATE_PROPERTY}};
        for (const auto &[property, kind] : dated) {
            const ComponentPtr values = propertiesOf(&change, property);
            if (!values)
                continue;
            QByteArrayList lines;
            for (icalproperty *p = icalcomponent_get_first_property(values.get(), kind); p;
                 p = icalcomponent_get_next_property(values.get(), kind)) {
                const std::optional<icaltimetype> v = isLater(p);
                lines.append(lineOf(doc, v ? likeAnchor(kind, anchorP, shifted(*v, delta)) : icalproperty_new_clone(p)));
            }
            change.remove(property);
            for (const QByteArray &line : lines)
                change.insert(property, line);
        }
        for (const icaltimetype &v : apart) {
            if (!wallBefore(v, goesOn))
                replaced.append(shifted(v, delta));
        }
        for (const QByteArray &line : named)
            change.insert("RDATE", line);
        for (const icaltimetype &v : replaced)
            change.insert("EXDATE", lineOf(doc, likeAnchor(ICAL_EXDATE_PROPERTY, anchorP, v)));
    }
    if (delta != 0)
        moveUntil(doc, &change, delta, top, anchorP);
    *todo = std::move(change);
}

} // namespace

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<SeriesStep> continuedSeries(const QByteArray &completed, const TaskLocator &task,
                                          const NextTimes &times, const QString &uid, const QDateTime &now,
                                          const QList<QByteArray> &apart)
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
    // made here or at an earlier one, goes on with the series: where it
    // goes on, the series is the change's (see below).
    const QList<icalcomponent *> own = overridesOf(master, overridesIn(top.get()));
    icalcomponent *range = currentOverride(top.get(), master, own);
    if (!range || !changesLaterOccurrences(range))
        range = rangeOverride(top.get(), master, own);
    // The overrides other files keep apart.
    struct ApartFile {
        ComponentPtr top;
        std::optional<Document> doc;
    };
    std::list<ApartFile> apartFiles;
    struct Kept {
        icalcomponent *override;
        icalcomponent *top;
        Component *text;
    };
    QList<Kept> kept;
    const QStringList uids = seriesUids(master);
    for (const QByteArray &bytes : apart) {
        ApartFile &file = apartFiles.emplace_back();
        file.top = parseCalendar(bytes);
        file.doc = Document::parse(bytes);
        if (!file.top || !file.doc || allTodos(file.top.get()).size() != file.doc->todos().size())
            continue;
        for (icalcomponent *o : overridesApart(file.top.get(), &uids))
            kept.append({o, file.top.get(), file.doc->todos().at(allTodos(file.top.get()).indexOf(o))});
    }
    QList<icaltimetype> keptAt; // the occurrences they stand for
    for (const Kept &k : kept) {
        if (const auto at = inFrameOf(icalcomponent_get_first_property(k.override, ICAL_RECURRENCEID_PROPERTY), top.get(),
                                      anchorP))
            keptAt.append(*at);
    }
    // A change of a later occurrence up to where the series goes on
    // (passed over as its override stands for that occurrence) holds there
    // too: the latest such.
    const icaltimetype goesOn = times.start ? *times.start : times.due.value_or(icaltime_null_time());
    const std::optional<qint64> goesOnAt =
        times.start || times.due ? secondsIn(frameOf(anchorP, top.get()), goesOn) : std::nullopt;
    const auto changeAt = [](icalcomponent *o, icalcomponent *in) {
        return instantSeconds(instantText(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY), in));
    };
    std::optional<qint64> rangeAt = range ? changeAt(range, top.get()) : std::nullopt;
    bool rangeGoesAlong = false;
    Component *rangeApart = nullptr;
    const auto laterChange = [&](icalcomponent *o, icalcomponent *in, bool fromThisOne) {
        if (!changesLaterOccurrences(o) || isCancelled(o) || !completedAt || !goesOnAt)
            return false;
        const std::optional<qint64> at = changeAt(o, in);
        return at && (fromThisOne ? *at >= *completedAt : *at > *completedAt) && *at <= *goesOnAt
            && (!rangeAt || *at > *rangeAt);
    };
    for (icalcomponent *o : own) {
        if (laterChange(o, top.get(), false)) {
            range = o;
            rangeAt = changeAt(o, top.get());
            rangeGoesAlong = true;
        }
    }
    for (const Kept &k : kept) {
        // (Never taken on before: its occurrence is this one or later.)
        if (laterChange(k.override, k.top, true)) {
            range = k.override;
            rangeAt = changeAt(k.override, k.top);
            rangeGoesAlong = false;
            rangeApart = k.text;
        }
    }
    std::optional<Component> carried;
    std::optional<icaltimetype> changedFrom; // the occurrence it changed
    if (range && (rangeApart || all.indexOf(range) >= 0) && (times.start || times.due)) {
        changedFrom = inFrameOf(icalcomponent_get_first_property(range, ICAL_RECURRENCEID_PROPERTY), top.get(), anchorP);
        if (changedFrom)
            carried = rangeApart ? rangeApart->clone() : next->todos().at(all.indexOf(range))->clone();
    }
    // The times of an occurrence at `at` (an anchor time): the series' own,
    // or, under the change, as far from `at` as the change moved its own
    // occurrence's.
    const qint64 overrideShift = times.due && times.start ? wallSeconds(*times.start, *times.due) : 0;
    const std::optional<icaltimetype> changedStart =
        carried ? inFrameOf(icalcomponent_get_first_property(range, ICAL_DTSTART_PROPERTY), top.get(), anchorP)
                : std::nullopt;
    const std::optional<icaltimetype> changedDue =
        carried ? inFrameOf(icalcomponent_get_first_property(range, ICAL_DUE_PROPERTY), top.get(), anchorP)
                : std::nullopt;
    const Change change {carried ? changedFrom : std::nullopt, changedStart, changedDue};
    const auto timesAt = [&](const icaltimetype &at) {
        return timesUnder(change, at, times.start.has_value(), times.due.has_value(), overrideShift);
    };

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
        // One an override kept apart stands for shows in that file alone.
        const auto standsFor = [&](const icaltimetype &at) {
            return compareWall(at, b.at) == 0
                || (overrideShift != 0 && !at.is_date && compareWall(shifted(at, -overrideShift), b.at) == 0);
        };
        if (!rid && std::any_of(keptAt.begin(), keptAt.end(), standsFor))
            continue;
        todo->insert("RDATE", lineOf(*next, rid ? rdateNaming(rid) : likeAnchor(ICAL_RDATE_PROPERTY, anchorP, b.at)));
    }
    todo->set("UID", lineOf(*next, icalproperty_new_uid(uid.toUtf8().constData())));
    todo->set("STATUS", lineOf(*next, icalproperty_new_status(ICAL_STATUS_NEEDSACTION)));
    for (const char *p : {"COMPLETED", "PERCENT-COMPLETE", statusBeforeProperty, percentBeforeProperty,
                          nextOccurrenceProperty, nextDigestProperty, seriesBeforeProperty, movedOverrideProperty,
                          rangeBeforeProperty})
        todo->remove(p);
    todo->set("CREATED", lineOf(*next, icalproperty_new_created(icalUtc(now))));
    stampText(*next, todo, now, false);
    todo->set("SEQUENCE", lineOf(*next, icalproperty_new_sequence(0)));
    // Overrides kept apart under the first task's UID still belong.
    // (seriesUids: the task's own, then its series' when it has one.)
    if (!uids.isEmpty())
        todo->set(seriesUidProperty, next->folded(seriesUidProperty, uids.constLast().toUtf8()));
    for (Component *o : along)
        o->set("UID", lineOf(*next, icalproperty_new_uid(uid.toUtf8().constData())));
    QByteArray rangeBefore; // the override's RECURRENCE-ID line as it was
    if (carried && rangeGoesAlong) {
        // The series takes the change on: its override stands for its own
        // occurrence alone.
        if (const qsizetype at = later.indexOf(all.indexOf(range)); at >= 0) {
            if (const ICalTaskText::Entry *rid = along.at(at)->first("RECURRENCE-ID"))
                rangeBefore = rid->unfolded();
            standAlone(*next, along.at(at));
        }
    }
    if (carried)
        takeOnChange(*next, todo, *carried, timesAt(goesOn), goesOn, along, keptAt, top.get(), anchorP);
    // An occurrence only RDATE gives, before where the series goes on,
    // shows as an override of its own: the series' fields on its day.
    const Component *previous = todo;
    for (const NextTimes::Between &b : times.between) {
        if (b.fromRule || b.overridden)
            continue;
        Component one = todo->clone();
        for (const char *p : {"RRULE", "RDATE", "EXDATE", "EXRULE"})
            one.remove(p);
        const Times at = timesAt(b.at);
        moveTask(*next, &one, at.due, at.start);
        one.insert("RECURRENCE-ID", lineOf(*next, likeAnchor(ICAL_RECURRENCEID_PROPERTY, anchorP, b.at)));
        if (Component *made = next->insertTodoAfter(previous, one))
            previous = made;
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
    if (!rangeBefore.isEmpty())
        done->insert(rangeBeforeProperty, after->folded(rangeBeforeProperty, escapedText(rangeBefore)));
    after->removeTodos(gone);
    SeriesStep step;
    step.next = next->bytes();
    done->set(nextOccurrenceProperty, after->folded(nextOccurrenceProperty, uid.toLatin1()));
    done->set(nextDigestProperty, after->folded(nextDigestProperty, digestOf(step.next)));
    stampText(*after, done, now, false);
    step.completedAfter = after->bytes();
    return step;
}

bool takeOnChangeInPlace(Document &doc, qsizetype position, icalcomponent *top, icalcomponent *change,
                         const QDateTime &now)
{
    const QList<icalcomponent *> meant = tasks(top);
    const QList<Component *> lines = tasks(doc);
    const QList<icalcomponent *> all = allTodos(top);
    const QList<Component *> allLines = doc.todos();
    if (position < 0 || position >= meant.size() || meant.size() != lines.size() || all.size() != allLines.size()
        || all.indexOf(change) < 0)
        return false;
    icalcomponent *master = meant.at(position);
    icalproperty *anchorP = anchorProperty(master);
    // (An override of the task's own occurrence is what shows of it: left as it is.)
    if (!anchorP || currentOverride(top, master, overridesIn(top)))
        return false;
    const icaltimetype at = wallClock(valueOf(anchorP));
    icalproperty *startP = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    icalproperty *dueP = icalcomponent_get_first_property(master, ICAL_DUE_PROPERTY);
    const std::optional<icaltimetype> start = startP ? inFrameOf(startP, top, anchorP) : std::nullopt;
    const std::optional<icaltimetype> due = dueP ? inFrameOf(dueP, top, anchorP) : std::nullopt;
    const Change changed {inFrameOf(icalcomponent_get_first_property(change, ICAL_RECURRENCEID_PROPERTY), top, anchorP),
                          inFrameOf(icalcomponent_get_first_property(change, ICAL_DTSTART_PROPERTY), top, anchorP),
                          inFrameOf(icalcomponent_get_first_property(change, ICAL_DUE_PROPERTY), top, anchorP)};
    if (!changed.from)
        return false;
    // The overrides of the task's later occurrences stay named as they are.
    QList<Component *> along;
    for (icalcomponent *o : overridesOf(master, overridesIn(top))) {
        const std::optional<icaltimetype> v =
            inFrameOf(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY), top, anchorP);
        if (o != change && v && !wallBefore(*v, at))
            along.append(allLines.at(all.indexOf(o)));
    }
    Component *todo = lines.at(position);
    Component *changeLines = allLines.at(all.indexOf(change));
    const qint64 dueAfterStart = start && due ? wallSeconds(*start, *due) : 0;
    takeOnChange(doc, todo, changeLines->clone(), timesUnder(changed, at, start.has_value(), due.has_value(), dueAfterStart),
                 at, along, {}, top, anchorP);
    stampText(doc, todo, now, false);
    standAlone(doc, changeLines);
    return true;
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
    const auto unescapedValue = [](const ICalTaskText::Entry *e) {
        const QByteArray line = e->value();
        QByteArray unescaped;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            unescaped += line[i];
        }
        return unescaped;
    };
    const QList<const ICalTaskText::Entry *> before = todo->all(seriesBeforeProperty);
    if (!before.isEmpty()) {
        for (const ICalTaskText::Entry *e : before) {
            const QByteArray unescaped = unescapedValue(e);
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
        // Its change of the later occurrences comes back as it was written.
        const QString at = instantText(rid, madeTop.get());
        for (const ICalTaskText::Entry *e : todo->all(rangeBeforeProperty)) {
            const QByteArray line = unescapedValue(e);
            icalproperty *was = icalproperty_new_from_string(line.constData());
            const bool same = was && instantText(was, madeTop.get()) == at;
            if (was)
                icalproperty_free(was);
            if (same)
                back.set("RECURRENCE-ID", doc.withLineEnd(line + "\r\n"));
        }
        if (Component *put = doc.insertTodoAfter(previous, back))
            previous = put;
    }
    todo->remove(seriesBeforeProperty);
    todo->remove(movedOverrideProperty);
    todo->remove(rangeBeforeProperty);
    return true;
}

} // namespace ICalReminderCalendar
