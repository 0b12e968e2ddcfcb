#pragma once

#include "foundation/Calendar.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The rules behind the new-task sheet's five numeric fields (year 4
// characters; month, day, hour and minute 2 each): what may be typed, the
// cap of a field, the length of the typed month, and the day or time the
// texts name. Pure functions; the calendar to work in is an argument.
//
// A "number" character is any code point with a Unicode numeric type
// (ASCII digits, full-width digits, other scripts' digits, Han numerals,
// vulgar fractions); those are kept while typing. Decimal digits of any
// script (the full-width ones Chinese input methods type) are kept as their
// ASCII digit; only texts of ASCII digits read as integers, so Han numerals
// and fractions are rejected when parsed.
namespace TodoDateTimeInputParser {
constexpr int yearLength = 4;
constexpr int fieldLength = 2;

// The first `maxLength` number characters of `text`, in order, decimal
// digits as ASCII digits.
QString digitsOnly(const QString &text, int maxLength);
// `digitsOnly`, then `maximum` (plain decimal) when the digits read as an
// integer above it; no lower bound ("0" and "05" pass).
QString clampedDigits(const QString &text, int maxLength, int maximum);
// Days in the typed month: a four-digit year and a month 1…12, else nothing.
std::optional<int> maximumDay(const QString &year, const QString &month, const Calendar &calendar);
// The start of the typed day; nothing for a day the calendar would roll
// over (month 0 or 13, day 0, 31 April, 29 February of a common year).
std::optional<QDateTime> parseDate(const QString &year, const QString &month, const QString &day,
                                   const Calendar &calendar);
// Hour 0…23 and minute 0…59 on the day of `on`; a time the day skips
// resolves to the next existing one, a repeated time to its first
// occurrence.
std::optional<QDateTime> parseTime(const QString &hour, const QString &minute, const QDateTime &on,
                                   const Calendar &calendar);
// The text as an integer when it is non-empty ASCII digits only.
std::optional<int> asciiInteger(const QString &text);
} // namespace TodoDateTimeInputParser
