#pragma once

#include "foundation/Calendar.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The text rules of the create page's date field: the display text of a day,
// reading a typed day back, and the live mask that inserts the slashes of
// "yyyy/MM/dd" while the user types. Offsets are UTF-16 positions.
//
// A numeric character is any code point with a Unicode numeric type (ASCII
// digits, full-width digits, other scripts' digits, Han numerals such as
// 五); the mask keeps all of them. Decimal digits of any script (the
// full-width ones Chinese input methods type) become their ASCII digit, so
// they read as a day; other numeric characters never do.
namespace TodoDateInputFormatter {
bool isNumeric(char32_t codePoint);
// The ASCII digit of a decimal digit of any script; any other code point
// unchanged.
char32_t asciiDigit(char32_t codePoint);
// Numeric characters in the first `offset` UTF-16 units of `text`; 0 for an
// offset below 1.
int digitCount(const QString &text, int offset);
// The first eight numeric characters of `text`, with a slash after the
// fourth and the sixth when more follow: 2024, 2024/0, 2024/03/05.
QString formattedDateInput(const QString &text);
// The UTF-16 position just after the `digitCount`-th numeric character of
// `formatted` (its length when it holds fewer); 0 for a count below 1.
int cursorLocation(int digitCount, const QString &formatted);

// The mask applied to one edit: the text to show and where the caret goes.
struct MaskResult {
    QString text;
    int caret = 0;
};
MaskResult apply(const QString &raw, int caret);
} // namespace TodoDateInputFormatter

namespace TodoDateText {
// "yyyy/MM/dd" of the day of `date` in `calendar`.
QString dateText(const QDateTime &date, const Calendar &calendar = Calendar::current());
// The day named by exactly eight numeric characters (year, month, day) of
// ASCII digits, when that day exists; its start in `calendar`.
std::optional<QDateTime> parseDate(const QString &text, const Calendar &calendar = Calendar::current());

// The outcome of committing a typed text over the current day.
struct Commit {
    QDateTime date; // the day now chosen (start of day)
    QString text;   // the text the field shows
    bool dateChanged = false;
};
Commit commit(const QString &typed, const QDateTime &current, const Calendar &calendar = Calendar::current());
} // namespace TodoDateText
