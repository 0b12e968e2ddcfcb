/*
 * Turns what is typed into the numeric fields into bounded digit strings, days and times. Text
 * first goes through digitsOnly, which filters and cuts it, then through asciiInteger, which
 * converts or refuses it. An empty optional from either step ends the parse, so the range checks
 * and the calendar work on whole integers. Nothing is kept between calls.
 */
#include "todo/page/TodoDateTimeInputParser.h"

#include "todo/panel/TodoDateInput.h"

#include <QDate>
#include <QStringView>

namespace TodoDateTimeInputParser {

QString digitsOnly(const QString &text, int maxLength)
{
    QString kept;
    // Counted apart from kept.size(), which is in UTF-16 units and grows by two for a character
    // outside the basic plane.
    int count = 0;
    for (char32_t c : QStringView(text).toUcs4()) {
        // The limit applies to kept characters, not to those read: with a limit of 2, "a1b23"
        // gives "12".
        if (count >= maxLength)
            break;
        if (!TodoDateInputFormatter::isNumeric(c))
            continue;
        const char32_t digit = TodoDateInputFormatter::asciiDigit(c);
        kept += QString::fromUcs4(&digit, 1);
        ++count;
    }
    return kept;
}

std::optional<int> asciiInteger(const QString &text)
{
    // Nine digits reach 999999999 at most, which fits an int, so the loop below cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString clampedDigits(const QString &text, int maxLength, int maximum)
{
    const QString digits = digitsOnly(text, maxLength);
    const std::optional<int> value = asciiInteger(digits);
    if (!value)
        return digits;
    // With a maximum of 12, "13" becomes "12" while "05" stays "05", zero included. Text that has
    // no integer reading was returned above as it is, so an empty field stays empty.
    return *value > maximum ? QString::number(maximum) : digits;
}

namespace {
std::optional<int> fourDigitYear(const QString &text)
{
    const QString y = digitsOnly(text, yearLength);
    // A partly typed year such as "202" is refused here instead of being read as the year 202.
    if (y.size() != yearLength)
        return std::nullopt;
    return asciiInteger(y);
}
} // namespace

std::optional<int> maximumDay(const QString &year, const QString &month, const Calendar &)
{
    const std::optional<int> y = fourDigitYear(year);
    const std::optional<int> m = asciiInteger(digitsOnly(month, fieldLength));
    if (!y || !m || *m < 1 || *m > 12)
        return std::nullopt;
    // QDate has no year 0, so "0000" passes the checks above and is stopped by isValid.
    const QDate first(*y, *m, 1);
    if (!first.isValid())
        return std::nullopt;
    return first.daysInMonth();
}

std::optional<QDateTime> parseDate(const QString &year, const QString &month, const QString &day,
                                   const Calendar &calendar)
{
    const std::optional<int> y = fourDigitYear(year);
    const std::optional<int> m = asciiInteger(digitsOnly(month, fieldLength));
    const std::optional<int> d = asciiInteger(digitsOnly(day, fieldLength));
    if (!y || !m || !d)
        return std::nullopt;
    // QDate refuses what would roll over into another day.
    const QDate date(*y, *m, *d);
    if (!date.isValid() || date.year() != *y || date.month() != *m || date.day() != *d)
        return std::nullopt;
    return calendar.startOfDay(date);
}

std::optional<QDateTime> parseTime(const QString &hour, const QString &minute, const QDateTime &on,
                                   const Calendar &calendar)
{
    const std::optional<int> h = asciiInteger(digitsOnly(hour, fieldLength));
    const std::optional<int> mi = asciiInteger(digitsOnly(minute, fieldLength));
    if (!h || !mi || *h > 23 || *mi > 59 || !on.isValid())
        return std::nullopt;
    // Only the day of `on` is used; its own time of day is dropped.
    return calendar.dateTime(calendar.day(on), QTime(*h, *mi, 0));
}

} // namespace TodoDateTimeInputParser
