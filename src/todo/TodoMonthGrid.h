#pragma once

#include "foundation/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One cell of a month calendar's grid.
struct TodoCalendarDay {
    QDateTime date;              // the start of that day
    bool isCurrentMonth = false; // false for the neighbouring months' days that fill the grid
    // "2024-3-5": year, month and day without leading zeros.
    QString id(const Calendar &calendar = Calendar::current()) const;
    friend bool operator==(const TodoCalendarDay &, const TodoCalendarDay &) = default;
};

// The month calendars' grid: whole weeks starting on Sunday whatever the
// user's first weekday. Pure; any thread.
namespace TodoMonthGrid {
// `weekCount` weeks of cells from the Sunday on or before the first of the
// month holding `month`: the previous month's days back to that Sunday, the
// month's days, then the next month's days (empty for an invalid moment).
QList<TodoCalendarDay> days(const QDateTime &month, const Calendar &calendar, int weekCount);
} // namespace TodoMonthGrid
