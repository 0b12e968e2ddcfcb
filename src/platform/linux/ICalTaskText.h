#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

#include <libical/ical.h>

// A task file as its lines, for writes that change only what they mean to:
// every line not edited is written back byte for byte (escapes, folding,
// parameters, line endings, properties libical could not read). libical
// reads the meaning (see ICalReminderCalendar); this writes. Any thread.
namespace ICalTaskText {

// A longer content line (unfolded) is refused before libical sees the
// file: its parser slows down with the square of a line's length.
constexpr qsizetype maximumLineBytes = 1024 * 1024;

// Whether some content line of `bytes`, unfolded, is longer than `limit`.
bool hasLineLongerThan(const QByteArray &bytes, qsizetype limit = maximumLineBytes);

struct Component;

// One content line (with its folding and line end), or a nested component.
struct Entry {
    QByteArray raw;  // the line as it stands, line end included (empty for a component)
    QByteArray name; // the property name, upper case (empty for a component)
    std::shared_ptr<Component> child;

    // The line unfolded, without its line end.
    QByteArray unfolded() const;
    // What follows the name and parameters (still escaped).
    QByteArray value() const;
};

struct Component {
    QByteArray name; // upper case, e.g. "VTODO"
    QByteArray beginLine;
    QByteArray endLine;
    QList<Entry> entries;

    const Entry *first(const QByteArray &property) const;
    QList<const Entry *> all(const QByteArray &property) const;
    QList<Component *> children(const QByteArray &componentName);
    // Removes every line of `property`.
    void remove(const QByteArray &property);
    // Puts `raw` in place of the first line of its property (the others
    // go), else after the last property line.
    void set(const QByteArray &property, const QByteArray &raw);
    void insert(const QByteArray &property, const QByteArray &raw);
    // A copy that shares nothing with this one (nested components included).
    Component clone() const;
};

class Document {
public:
    // Nothing when BEGIN and END lines do not pair up.
    static std::optional<Document> parse(const QByteArray &bytes);
    QByteArray bytes() const;

    // Every VTODO (nested in the calendar, or the top component), in the
    // file's order; overrides of one occurrence included.
    QList<Component *> todos();
    // Removes every VTODO but `keep`.
    void keepOnlyTodo(const Component *keep);
    void keepOnlyTodos(const QList<const Component *> &keep);
    // Puts a copy of `todo` right after the VTODO `after` (of this file);
    // the copy, else nothing when `after` is not here.
    Component *insertTodoAfter(const Component *after, const Component &todo);
    // Removes the VTODOs in `drop`; every other line stays.
    void removeTodos(const QList<const Component *> &drop);

    // `line` (ending in CRLF, as libical and `folded` give it) with this
    // file's line end.
    QByteArray withLineEnd(QByteArray line) const;
    // A property's line as libical writes it, with this file's line end.
    QByteArray lineFor(icalproperty *property) const;
    // "<head>:<value>" folded at 75 octets, with this file's line end.
    QByteArray folded(const QByteArray &head, const QByteArray &value) const;

private:
    QList<Entry> m_entries; // top level: the calendar (and whatever stands around it)
    bool m_crlf = true;
};

} // namespace ICalTaskText
