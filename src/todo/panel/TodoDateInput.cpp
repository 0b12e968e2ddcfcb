/*
 * Masks typed dates and converts between a day and its text. The mask and the parser share one
 * test for numeric characters and one conversion to ASCII digits, so separators carry no meaning
 * to either. The caret is carried across a rewrite as a count of numeric characters, because
 * slashes may appear or vanish around it. A commit parses the typed text and falls back to the
 * current day when that fails.
 */
#include "todo/panel/TodoDateInput.h"

#include <QStringView>

#include <unicode/uchar.h>

namespace {

// Calls `fn(codePoint, utf16Start, utf16Length)` for each code point.
template <typename Fn>
void forEachCodePoint(QStringView text, Fn fn)
{
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        // A surrogate pair counts as one code point of length 2; a lone surrogate is passed on by
        // itself with length 1, so the loop still advances.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (!fn(cp, i, len))
            return;
        i += len;
    }
}

} // namespace

bool TodoDateInputFormatter::isNumeric(char32_t codePoint)
{
    // This is wider than decimal digits: "½" and "²" also pass, take one of the eight places in
    // the mask and are refused later by parseDate().
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t TodoDateInputFormatter::asciiDigit(char32_t codePoint)
{
    // ASCII needs no lookup, and characters outside the decimal digit category stay as they are;
    // full-width "５" becomes "5".
    if (codePoint < 0x80 || u_charType(UChar32(codePoint)) != U_DECIMAL_DIGIT_NUMBER)
        return codePoint;
    const int32_t value = u_charDigitValue(UChar32(codePoint));
    return value >= 0 && value <= 9 ? char32_t(U'0' + value) : codePoint;
}

int TodoDateInputFormatter::digitCount(const QString &text, int offset)
{
    if (offset < 1)
        return 0;
    // An offset past the end counts the whole text. One that splits a surrogate pair leaves a lone
    // half, which is not numeric.
    const QStringView prefix = QStringView(text).left(qMin<qsizetype>(offset, text.size()));
    int count = 0;
    forEachCodePoint(prefix, [&](char32_t cp, qsizetype, qsizetype) {
        if (isNumeric(cp))
            ++count;
        return true;
    });
    return count;
}

QString TodoDateInputFormatter::formattedDateInput(const QString &text)
{
    QString out;
    int kept = 0;
    forEachCodePoint(text, [&](char32_t cp, qsizetype start, qsizetype len) {
        if (!isNumeric(cp))
            return true;
        // The slash is written before the fifth and seventh character, not after the fourth and
        // sixth. "2024" thus has no trailing slash that would come back whenever the user deletes
        // it.
        if (kept == 4 || kept == 6)
            out.append(QLatin1Char('/'));
        if (const char32_t digit = asciiDigit(cp); digit != cp)
            out.append(QChar(char16_t(digit)));
        else
            out.append(QStringView(text).mid(start, len));
        return ++kept < 8;
    });
    return out;
}

int TodoDateInputFormatter::cursorLocation(int count, const QString &formatted)
{
    if (count < 1)
        return 0;
    int seen = 0;
    // The end is the answer when the eight-character limit has cut off the counted character.
    int location = int(formatted.size());
    forEachCodePoint(formatted, [&](char32_t cp, qsizetype start, qsizetype len) {
        if (isNumeric(cp) && ++seen == count) {
            location = int(start + len);
            return false;
        }
        return true;
    });
    return location;
}

TodoDateInputFormatter::MaskResult TodoDateInputFormatter::apply(const QString &raw, int caret)
{
    const int digits = digitCount(raw, caret);
    const QString formatted = formattedDateInput(raw);
    // Untouched text keeps its exact caret. In "2024/03" a caret at 5 has four digits before it,
    // and cursorLocation() would pull it back to 4.
    if (formatted == raw)
        return {raw, caret};
    return {formatted, cursorLocation(digits, formatted)};
}

QString TodoDateText::dateText(const QDateTime &date, const Calendar &calendar)
{
    const QDate d = calendar.day(date);
    if (!d.isValid())
        return QStringLiteral("0000/01/01");
    return QString::asprintf("%04d/%02d/%02d", d.year(), d.month(), d.day());
}

std::optional<QDateTime> TodoDateText::parseDate(const QString &text, const Calendar &calendar)
{
    QString numeric;
    int count = 0;
    forEachCodePoint(text, [&](char32_t cp, qsizetype start, qsizetype len) {
        if (TodoDateInputFormatter::isNumeric(cp)) {
            if (const char32_t digit = TodoDateInputFormatter::asciiDigit(cp); digit != cp)
                numeric.append(QChar(char16_t(digit)));
            else
                numeric.append(QStringView(text).mid(start, len));
            ++count;
        }
        return true;
    });
    // Code points are counted, not UTF-16 units. Once the loop below has also proved them ASCII,
    // the fixed positions 0, 4 and 6 are right.
    if (count != 8)
        return std::nullopt;
    for (QChar c : numeric) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int year = numeric.left(4).toInt();
    const int month = numeric.mid(4, 2).toInt();
    const int day = numeric.mid(6, 2).toInt();
    const QDate parsed(year, month, day);
    if (!parsed.isValid() || parsed.year() != year || parsed.month() != month || parsed.day() != day)
        return std::nullopt;
    // The round trip makes sure that the calendar places this start on the same day.
    const QDateTime start = calendar.startOfDay(parsed);
    if (!start.isValid() || calendar.day(start) != parsed)
        return std::nullopt;
    return start;
}

TodoDateText::Commit TodoDateText::commit(const QString &typed, const QDateTime &current, const Calendar &calendar)
{
    const auto parsed = parseDate(typed, calendar);
    // With 2024/03/05 as the current day, "2024/13/01" gives back "2024/03/05" and no change; the
    // current value is returned as passed in.
    if (!parsed || calendar.isSameDay(*parsed, current))
        return {current, dateText(current, calendar), false};
    return {*parsed, dateText(*parsed, calendar), true};
}
