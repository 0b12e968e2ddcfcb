/*
 * Reads iCalendar task files through libical and makes the edits that complete or reopen a task in
 * the file's own text. parseCalendar lets a file through when both readers accept it;
 * taskPositions then picks the tasks from either reading by one rule, so a position found in one
 * list can be used in the other. An edit finds its VTODO with locate, changes it with
 * markCompleted or markPending, and ends in stampText. A completion keeps the old STATUS and
 * percentage in the task itself and reopening reads them back there, so these two have to change
 * together.
 */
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
    // libical leaves an X-LIC-ERROR property in the component where reading failed, with the kind
    // of failure as its parameter; without that parameter the damage cannot be judged, so the file
    // is refused.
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
        // Any other kind may mean that more than a property was lost, such as a whole component.
        default:
            return false;
        }
    }
    // Errors sit in the component they occurred in, so the check goes down the whole tree, and one
    // serious error at any depth refuses the file.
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
    // Stateless makes a character cut off at the end of the bytes an error instead of input to be
    // continued. The decoder works when its result is converted, hence the discarded QString
    // before hasError is asked.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    // libical takes a C string, so it would stop at a NUL and the tasks after it would go
    // unnoticed. The text must also parse as a Document, because edits are made there.
    if (decoder.hasError() || bytes.contains('\0') || ICalTaskText::hasLineLongerThan(bytes)
        || !ICalTaskText::Document::parse(bytes))
        return nullptr;
    ComponentPtr top(icalparser_parse_string(bytes.constData()));
    if (!top || (icalcomponent_count_errors(top.get()) > 0 && !onlyPropertyErrors(top.get())))
        return nullptr;
    return top;
}

// libical's getters return null for a property that is absent; that becomes a null string here.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// ---- the tasks of a file ----------------------------------------------------------------

QList<qsizetype> taskPositions(const QList<TodoShape> &todos)
{
    // The UIDs are gathered in a pass of their own because an override may stand before its task.
    // For an override of A, the task A and an override of B, the set is {A} and the positions are
    // 1 and 2.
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
    // The top may be a bare VTODO without a VCALENDAR around it; it is then the file's one task,
    // and looking among its children would find nothing.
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
    // A UID held by several tasks does not decide; the place does, if the UID there agrees. With
    // UIDs a, b, b, the locator (b, 2) gives 2 and (b, 0) gives -1. A task without a UID is found
    // by place alone, and the one there must have none either.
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
    // Without a UID nothing can be matched to the task, and an override listed as a task of its
    // own has no overrides itself.
    if (uid.isEmpty() || task->first("RECURRENCE-ID"))
        return result;
    // Goes through all VTODOs, since overrides that belong to a task are left out of `found`.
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
    // A date without a time becomes a DATE value, whatever its anchor.
    if (!c.time) {
        t.is_date = 1;
        return t;
    }
    t.hour = c.time->hour();
    t.minute = c.time->minute();
    t.second = c.time->second();
    // Any other anchor leaves the zone unset, which libical treats as floating time.
    if (c.anchor == ReminderDateComponents::Anchor::utc)
        t.zone = icaltimezone_get_utc_timezone();
    return t;
}

void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    // Asks for the first one again each time, because removal would upset a running iteration.
    // Removing only detaches the property, so it has to be freed as well.
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// Takes ownership of `p`, which must not be in `c` yet: removeAll would free it before it is
// added.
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
    // An existing SEQUENCE of 3 becomes 4; a new task, or one without the property, gets 0.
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
    // A copy is needed because replaceProperty frees every CATEGORIES property of the task,
    // `first` among them.
    icalproperty *joined = icalproperty_new_clone(first); // keeps the first one's parameters
    icalproperty_set_categories(joined, values.join(u',').toUtf8().constData());
    replaceProperty(todo, joined);
}

} // namespace

QByteArray serialized(icalcomponent *top)
{
    // The loop below sees children only, so a bare VTODO is handled here. Either way `top` itself
    // is changed, not just the text returned.
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        joinCategories(top);
    for (icalcomponent *c = icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(top, ICAL_VTODO_COMPONENT))
        joinCategories(c);
    // The _r form hands over a buffer that the caller must free, which is done once the bytes are
    // copied.
    char *s = icalcomponent_as_ical_string_r(top);
    QByteArray bytes(s ? s : "");
    free(s);
    return bytes;
}

// ---- edits of the text ------------------------------------------------------------

using ICalTaskText::Component;
using ICalTaskText::Document;

// `p` is gone afterwards, so it must be a property made for this call and not one that a component
// still holds.
QByteArray lineOf(const Document &doc, icalproperty *p)
{
    const QByteArray line = doc.lineFor(p);
    icalproperty_free(p);
    return line;
}

// Accepts null so that the result of first() can be passed on unchecked.
icalproperty *parsedLine(const ICalTaskText::Entry *entry)
{
    if (!entry)
        return nullptr;
    return icalproperty_new_from_string(entry->unfolded().constData());
}

namespace {

QByteArray unescapeText(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Both characters are consumed together, so an escaped backslash followed by n stays a
        // backslash and an n, not a line break. A lone backslash at the end is kept.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// A missing property and an empty one look alike here; callers that must tell them apart ask
// first() themselves.
QByteArray propertyText(const Component *todo, const char *property)
{
    const ICalTaskText::Entry *e = todo->first(property);
    return e ? unescapeText(e->value()) : QByteArray();
}

void stampText(const Document &doc, Component *todo, const QDateTime &now, bool bumpSequence)
{
    // Without CREATED the task counts as made when it was written (its
    // DTSTAMP): that time stays, as CREATED, when DTSTAMP moves on. Without
    // either, when it was made is not known, and stays so.
    const bool madeUnknown = !todo->first("CREATED") && !todo->first("DTSTAMP");
    if (!todo->first("CREATED")) {
        if (icalproperty *p = parsedLine(todo->first("DTSTAMP"))) {
            const icaltimetype made = icalproperty_get_dtstamp(p);
            icalproperty_free(p);
            // A DTSTAMP that is null or names just a day gives no CREATED.
            if (!icaltime_is_null_time(made) && !made.is_date)
                todo->set("CREATED", lineOf(doc, icalproperty_new_created(made)));
        }
    }
    // With neither property present none is written: a DTSTAMP added now would be taken for the
    // time of creation by the next edit.
    if (!madeUnknown)
        todo->set("DTSTAMP", lineOf(doc, icalproperty_new_dtstamp(icalUtc(now))));
    todo->set("LAST-MODIFIED", lineOf(doc, icalproperty_new_lastmodified(icalUtc(now))));
    if (bumpSequence) {
        // A missing or unreadable SEQUENCE counts as 0 and a negative one is raised to 0, so both
        // become 1; 4 becomes 5.
        const int sequence = propertyText(todo, "SEQUENCE").trimmed().toInt();
        todo->set("SEQUENCE", lineOf(doc, icalproperty_new_sequence(std::max(sequence, 0) + 1)));
    }
}

void markCompleted(const Document &doc, Component *todo, const QDateTime &now)
{
    // As a read has it: the STATUS decides, the stamp only without one.
    const bool wasCompleted = todo->first("STATUS") ? propertyText(todo, "STATUS").trimmed().toUpper() == "COMPLETED"
                                                    : todo->first("COMPLETED") != nullptr;
    // Completing a completed task again must not replace the values kept from before with
    // COMPLETED and 100.
    if (!wasCompleted) {
        const QByteArray status = todo->first("STATUS") ? todo->first("STATUS")->value() : QByteArray();
        const QByteArray percent =
            todo->first("PERCENT-COMPLETE") ? todo->first("PERCENT-COMPLETE")->value() : QByteArray();
        // Records of an earlier completion go first, even when there is no percentage to keep now;
        // otherwise reopening would bring back an outdated one.
        todo->remove(statusBeforeProperty);
        todo->remove(percentBeforeProperty);
        // "NONE" lets markPending tell a task that had no STATUS from one completed without a
        // record.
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
    // Both records are read before the loop below removes them. The link to the next occurrence
    // and the series lines set aside go too, so whatever needs them must be read before this call.
    const QByteArray status = propertyText(todo, statusBeforeProperty).trimmed().toUpper();
    const QByteArray percent = propertyText(todo, percentBeforeProperty).trimmed();
    for (const char *p : {"COMPLETED", statusBeforeProperty, percentBeforeProperty, nextOccurrenceProperty,
                          nextDigestProperty, seriesBeforeProperty, movedOverrideProperty, rangeBeforeProperty})
        todo->remove(p);
    // A record of IN-PROCESS comes back as it was, NONE leaves the task without a STATUS, and a
    // missing record or COMPLETED gives NEEDS-ACTION.
    if (status == "NONE")
        todo->remove("STATUS"); // it had none
    else
        todo->set("STATUS", doc.folded("STATUS", status.isEmpty() || status == "COMPLETED" ? "NEEDS-ACTION" : status));
    // A kept 40 is restored; 100 is dropped, as a pending task would otherwise still look
    // finished.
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
    // Everything before the colon, name and parameters: for CATEGORIES;LANGUAGE=en:Home that is 27
    // - 4 - 1 = 22 characters. The joined line carries the first line's parameters alone.
    const QByteArray head = firstLine.left(firstLine.size() - lines.first()->value().size() - 1);
    QByteArrayList values;
    for (const ICalTaskText::Entry *e : lines) {
        const QByteArray value = e->value();
        if (!value.isEmpty())
            values.append(value);
    }
    todo->set("CATEGORIES", doc.folded(head, values.join(',')));
}

} // namespace ICalReminderCalendar
