#pragma once

#include <QDate>

#include <optional>

// Lunar (Chinese lunisolar) month and day of a civil date, from ICU's Chinese
// calendar. One calendar is built on first use and shared behind a lock, so
// asking is cheap and safe from any thread.
namespace LunarCalendar {

struct MonthDay {
    int month; // 1…12; a leap month carries the number of the month it repeats
    int day;   // 1…30
};

std::optional<MonthDay> monthDay(const QDate &date);

} // namespace LunarCalendar
