#pragma once

#include "foundation/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One cell of the compact month calendar.
struct InlineCalendarDay {
    QDateTime date;              // the start of that day
    bool isCurrentMonth = false; // false for the neighbouring months' days that fill the grid
    friend bool operator==(const InlineCalendarDay &, const InlineCalendarDay &) = default;
};

// The compact month calendar's grid: six Sunday-first weeks whatever the
// user's first weekday, headed "yyyy 年 M 月" in zh_CN. Pure; any thread.
namespace InlineCalendarMonth {
inline constexpr int cellCount = 42;

// The 42 cells of the month holding `visibleMonth`: the previous month's
// days back to Sunday, the month's days, the next month's days to 42.
QList<InlineCalendarDay> days(const QDateTime &visibleMonth, const Calendar &calendar);
QString monthTitle(const QDateTime &visibleMonth, const Calendar &calendar);
// The first of the month `months` away (unchanged when it cannot be formed).
QDateTime movedMonth(const QDateTime &visibleMonth, int months, const Calendar &calendar);
} // namespace InlineCalendarMonth
