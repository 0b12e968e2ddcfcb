/*
 * Splits the text of one JSON object into its top-level members without decoding them. read()
 * walks the outer object and has the scanner check each key and value, then records the stretch of
 * source text the cursor passed over. The scanner only moves forward and does not rewind after a
 * failed step, so the first failure ends the whole read with no partial list.
 */
#include "foundation/JsonMembers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace JsonMembers {

namespace {

// A cursor over the text; every step answers false on malformed input.
class Scanner {
public:
    explicit Scanner(QByteArrayView text)
        : m_text(text)
    {
    }

    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' at the end matches no character the grammar asks for, so callers need no separate
    // end test.
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }
    QByteArrayView slice(qsizetype from) const { return m_text.sliced(from, m_pos - from); }

    void skipByteOrderMark()
    {
        // Sets an absolute position, so this has to run before anything else moves the cursor.
        if (m_text.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            m_pos = 3;
    }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // Moves only on a match, which lets callers try one alternative after another.
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool string()
    {
        if (!take('"'))
            return false;
        while (!atEnd()) {
            // Unsigned, since UTF-8 bytes from 0x80 up could be negative as plain char and be
            // refused as control characters.
            const unsigned char c = static_cast<unsigned char>(m_text.at(m_pos++));
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (atEnd())
                return false;
            // The escaped character is consumed together with its backslash, so \" does not end
            // the string.
            const char escaped = m_text.at(m_pos++);
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (!isHex(peek()))
                        return false;
                    ++m_pos;
                }
            } else if (!std::strchr("\"\\/bfnrt", escaped) || escaped == '\0') {
                // strchr also finds the terminating NUL of its list, hence the separate test for
                // '\0'.
                return false;
            }
        }
        return false;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number()
    {
        take('-');
        // A leading zero stands alone: 012 stops after the 0, and the caller then fails on the 1,
        // which is neither a comma nor a closing bracket.
        if (take('0')) {
        } else if (isDigit(peek())) {
            digits();
        } else {
            return false;
        }
        // A point needs a digit after it, so "1." is refused.
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool word(QByteArrayView expected)
    {
        // Only the prefix is compared; in "trueish" the rest is left for the caller to refuse.
        if (!m_text.sliced(m_pos).startsWith(expected))
            return false;
        m_pos += expected.size();
        return true;
    }

    // One whole value at the cursor; `depth` gets how deeply it nests.
    // Containers are tracked on a heap stack, never by recursion.
    bool value(int *depth)
    {
        // Holds the opening bracket of each container still open. For [1,{"a":[]}] it grows to
        // three entries, so the depth is 3; a plain number or string has depth 0.
        std::vector<char> open;
        std::size_t deepest = 0;
        for (;;) {
            skipSpace();
            // A value starts here.
            bool closed = false;
            switch (peek()) {
            case '{':
            case '[': {
                const char opener = m_text.at(m_pos++);
                open.push_back(opener);
                deepest = std::max(deepest, open.size());
                skipSpace();
                // An empty container is complete at once. Otherwise the outer loop goes on to read
                // its first value, for an object after its key.
                if (take(opener == '{' ? '}' : ']')) {
                    open.pop_back();
                    closed = true;
                } else if (opener == '{' && !memberKey()) {
                    return false;
                }
                break;
            }
            case '"':
                if (!string())
                    return false;
                closed = true;
                break;
            case 't':
                if (!word("true"))
                    return false;
                closed = true;
                break;
            case 'f':
                if (!word("false"))
                    return false;
                closed = true;
                break;
            case 'n':
                if (!word("null"))
                    return false;
                closed = true;
                break;
            default:
                // The end of the text also lands here and fails, as number() finds no digit.
                if (!number())
                    return false;
                closed = true;
                break;
            }
            if (!closed)
                continue;
            // After a value: the next member or element, or the end of
            // one container after another.
            for (;;) {
                // Tested before any space is skipped, so the cursor stops right behind the value
                // and its slice has no trailing space.
                if (open.empty()) {
                    *depth = int(std::min<std::size_t>(deepest, std::size_t(1) << 30));
                    return true;
                }
                skipSpace();
                if (take(',')) {
                    if (open.back() == '{' && !memberKey())
                        return false;
                    // Leaves only the inner loop, so another value must follow: [1,] fails on the
                    // bracket.
                    break;
                }
                // The closing bracket must fit the innermost open one, so [1} is refused.
                if (!take(open.back() == '{' ? '}' : ']'))
                    return false;
                open.pop_back();
            }
        }
    }

    // `"key" :` with the space around it.
    bool memberKey()
    {
        skipSpace();
        if (!string())
            return false;
        skipSpace();
        return take(':');
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool digits()
    {
        const qsizetype start = m_pos;
        while (isDigit(peek()))
            ++m_pos;
        return m_pos > start;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QList<Member>> read(QByteArrayView json)
{
    Scanner scan(json);
    scan.skipByteOrderMark();
    scan.skipSpace();
    if (!scan.take('{'))
        return std::nullopt;
    QList<Member> members;
    scan.skipSpace();
    if (!scan.take('}')) {
        for (;;) {
            scan.skipSpace();
            Member member;
            // Taken after the space is skipped and before the quote, so the key text includes its
            // quotes, with escapes as written.
            const qsizetype keyStart = scan.position();
            if (!scan.string())
                return std::nullopt;
            member.keyText = scan.slice(keyStart);
            scan.skipSpace();
            if (!scan.take(':'))
                return std::nullopt;
            scan.skipSpace();
            const qsizetype valueStart = scan.position();
            if (!scan.value(&member.depth))
                return std::nullopt;
            member.valueText = scan.slice(valueStart);
            // Members keep their source order, and a repeated key is listed again, not merged.
            members.append(member);
            scan.skipSpace();
            // The next round demands a key, so a comma before the closing brace is refused.
            if (scan.take(','))
                continue;
            if (scan.take('}'))
                break;
            return std::nullopt;
        }
    }
    // Only space may follow the object; anything else makes the whole text invalid.
    scan.skipSpace();
    if (!scan.atEnd())
        return std::nullopt;
    return members;
}

} // namespace JsonMembers
