#include "platform/linux/ICalTaskText.h"

#include <cstdlib>

namespace ICalTaskText {

namespace {

// False at the end of the bytes, which is what ends the joining loop in parse after the last line.
bool isContinuation(const QByteArray &bytes, qsizetype at)
{
    return at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t');
}

// The end (exclusive) of the physical line starting at `at`, line end included.
qsizetype physicalEnd(const QByteArray &bytes, qsizetype at)
{
    const qsizetype nl = bytes.indexOf('\n', at);
    return nl < 0 ? bytes.size() : nl + 1;
}

QByteArray stripLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Exactly one blank goes from each physical line after the first, as further blanks belong to the
// text: "SUMMARY:ab", folded before "  c", gives "SUMMARY:ab c".
QByteArray unfold(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    qsizetype at = 0;
    while (at < raw.size()) {
        const qsizetype end = physicalEnd(raw, at);
        QByteArray piece = stripLineEnd(raw.mid(at, end - at));
        if (at > 0 && !piece.isEmpty())
            piece.remove(0, 1); // the folding blank
        out += piece;
        at = end;
    }
    return out;
}

// Upper-cased so that "begin:vtodo" pairs and compares like "BEGIN:VTODO"; a line with neither ';'
// nor ':' is its own name, and a blank line has an empty one.
QByteArray nameOf(const QByteArray &unfolded)
{
    qsizetype end = 0;
    while (end < unfolded.size() && unfolded[end] != ';' && unfolded[end] != ':')
        ++end;
    return unfolded.left(end).trimmed().toUpper();
}

// Offset of the ':' that ends the name and parameters (quoted ones skipped).
qsizetype valueColon(const QByteArray &unfolded)
{
    // In X;P="a:b":v the colon at offset 6 is inside quotes, so the one at offset 9 is returned
    // and the value is "v".
    bool quoted = false;
    for (qsizetype i = 0; i < unfolded.size(); ++i) {
        const char c = unfolded[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

void appendEntries(QByteArray &out, const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (e.child) {
            out += e.child->beginLine;
            appendEntries(out, e.child->entries);
            out += e.child->endLine;
        } else {
            out += e.raw;
        }
    }
}

} // namespace

bool hasLineLongerThan(const QByteArray &bytes, qsizetype limit)
{
    qsizetype logical = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = physicalEnd(bytes, at);
        // Counts raw bytes, line ends and folding blanks included, without building the unfolded
        // line; a line that is no continuation starts the count afresh.
        logical = isContinuation(bytes, at) ? logical + (end - at) : end - at;
        if (logical > limit)
            return true;
        at = end;
    }
    return false;
}

QByteArray Entry::unfolded() const
{
    return unfold(raw);
}

// Empty both for a line without a colon and for one with nothing after it.
QByteArray Entry::value() const
{
    const QByteArray line = unfolded();
    const qsizetype colon = valueColon(line);
    return colon < 0 ? QByteArray() : line.mid(colon + 1);
}

// The comparison is exact and stored names are upper case, so `property` must be upper case as
// well; the same holds for all, remove and set.
const Entry *Component::first(const QByteArray &property) const
{
    for (const Entry &e : entries) {
        if (!e.child && e.name == property)
            return &e;
    }
    return nullptr;
}

QList<const Entry *> Component::all(const QByteArray &property) const
{
    QList<const Entry *> found;
    for (const Entry &e : entries) {
        if (!e.child && e.name == property)
            found.append(&e);
    }
    return found;
}

QList<Component *> Component::children(const QByteArray &componentName)
{
    QList<Component *> found;
    for (Entry &e : entries) {
        if (e.child && e.child->name == componentName)
            found.append(e.child.get());
    }
    return found;
}

void Component::remove(const QByteArray &property)
{
    entries.removeIf([&](const Entry &e) { return !e.child && e.name == property; });
}

void Component::set(const QByteArray &property, const QByteArray &raw)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].child && entries[i].name == property) {
            entries[i].raw = raw;
            // Runs from the end down to i + 1, so a removal shifts neither the entries still to be
            // checked nor the line just replaced.
            for (qsizetype j = entries.size() - 1; j > i; --j) {
                if (!entries[j].child && entries[j].name == property)
                    entries.removeAt(j);
            }
            return;
        }
    }
    insert(property, raw);
}

void Component::insert(const QByteArray &property, const QByteArray &raw)
{
    // Properties come before the nested components.
    qsizetype at = 0;
    // Nameless (blank) lines do not move `at`, so a new property lands before trailing blank
    // lines; with no property before the first nested component it goes to the very top.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].child && !entries[i].name.isEmpty())
            at = i + 1;
        else if (entries[i].child)
            break;
    }
    entries.insert(at, Entry {raw, property, nullptr});
}

std::optional<Document> Document::parse(const QByteArray &bytes)
{
    Document doc;
    const qsizetype firstEnd = physicalEnd(bytes, 0);
    // Only a first line ending in a bare LF makes this an LF file; an empty file, or one without
    // any line end, counts as CRLF.
    doc.m_crlf = !(firstEnd > 0 && bytes[firstEnd - 1] == '\n' && (firstEnd < 2 || bytes[firstEnd - 2] != '\r'));
    QList<Component *> stack;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = physicalEnd(bytes, at);
        while (isContinuation(bytes, end))
            end = physicalEnd(bytes, end);
        Entry entry;
        entry.raw = bytes.mid(at, end - at);
        at = end;
        const QByteArray line = entry.unfolded();
        entry.name = nameOf(line);
        QList<Entry> &into = stack.isEmpty() ? doc.m_entries : stack.last()->entries;
        if (entry.name == "BEGIN") {
            auto component = std::make_shared<Component>();
            component->name = entry.value().trimmed().toUpper();
            component->beginLine = entry.raw;
            into.append(Entry {{}, {}, component});
            // The bare pointer holds because the component lives on the heap: the lists around it
            // may grow and move their entries without moving it.
            stack.append(component.get());
        } else if (entry.name == "END") {
            // An END with nothing open, or one naming another component than the innermost open
            // one, refuses the whole file.
            if (stack.isEmpty() || stack.last()->name != entry.value().trimmed().toUpper())
                return std::nullopt;
            stack.last()->endLine = entry.raw;
            stack.removeLast();
        } else {
            into.append(std::move(entry));
        }
    }
    if (!stack.isEmpty())
        return std::nullopt;
    return doc;
}

QByteArray Document::bytes() const
{
    QByteArray out;
    appendEntries(out, m_entries);
    return out;
}

QList<Component *> Document::todos()
{
    QList<Component *> found;
    for (Entry &e : m_entries) {
        // Looks at the top level and one level below it; a VTODO nested deeper is not found.
        if (!e.child)
            continue;
        if (e.child->name == "VTODO")
            found.append(e.child.get());
        else
            found.append(e.child->children("VTODO"));
    }
    return found;
}

Component Component::clone() const
{
    Component copy = *this;
    // The plain copy still shares its nested components through their pointers, so each is
    // replaced by a clone of its own, at every depth.
    for (Entry &e : copy.entries) {
        if (e.child)
            e.child = std::make_shared<Component>(e.child->clone());
    }
    return copy;
}

void Document::keepOnlyTodo(const Component *keep)
{
    keepOnlyTodos({keep});
}

void Document::keepOnlyTodos(const QList<const Component *> &keep)
{
    QList<const Component *> drop;
    for (const Component *todo : todos()) {
        // Compared by address: a clone of a task in `keep` does not protect the original.
        if (!keep.contains(todo))
            drop.append(todo);
    }
    removeTodos(drop);
}

Component *Document::insertTodoAfter(const Component *after, const Component &todo)
{
    const auto insertInto = [&](QList<Entry> &entries) -> Component * {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].child.get() == after) {
                // The copy is complete before the list changes, and the returned pointer is the
                // stored component, so edits through it reach the file.
                auto copy = std::make_shared<Component>(todo.clone());
                entries.insert(i + 1, Entry {{}, {}, copy});
                return copy.get();
            }
        }
        return nullptr;
    };
    if (Component *made = insertInto(m_entries))
        return made;
    for (Entry &e : m_entries) {
        if (e.child && e.child->name != "VTODO") {
            if (Component *made = insertInto(e.child->entries))
                return made;
        }
    }
    return nullptr;
}

// BEGIN and END lines are held by the component and go with it. Pointers to a removed task must
// not be used afterwards.
void Document::removeTodos(const QList<const Component *> &drop)
{
    const auto dropped = [&](const Entry &x) {
        return x.child && x.child->name == "VTODO" && drop.contains(x.child.get());
    };
    m_entries.removeIf(dropped);
    for (Entry &e : m_entries) {
        if (e.child && e.child->name != "VTODO")
            e.child->entries.removeIf(dropped);
    }
}

QByteArray Document::withLineEnd(QByteArray line) const
{
    // Replaces every CRLF, so the folds within a long line change along with its end.
    if (!m_crlf)
        line.replace("\r\n", "\n");
    return line;
}

QByteArray Document::lineFor(icalproperty *property) const
{
    // The _r form returns a string the caller owns, hence the free.
    char *s = icalproperty_as_ical_string_r(property);
    QByteArray line(s ? s : "");
    free(s);
    return withLineEnd(line);
}

// The value goes in as given, so any escaping must be done before.
QByteArray Document::folded(const QByteArray &head, const QByteArray &value) const
{
    const QByteArray line = head + ':' + value;
    QByteArray out;
    qsizetype at = 0;
    // Later lines hold 74 octets because their leading blank counts too: 150 ASCII octets become
    // 75, 74 and 1. A three-byte character at offsets 73 to 75 moves the first cut back to 73.
    qsizetype width = 75;
    while (line.size() - at > width) {
        qsizetype cut = at + width;
        // Never inside a UTF-8 sequence.
        while (cut > at && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out += line.mid(at, cut - at) + "\r\n ";
        at = cut;
        width = 74;
    }
    out += line.mid(at) + "\r\n";
    return withLineEnd(out);
}

} // namespace ICalTaskText
