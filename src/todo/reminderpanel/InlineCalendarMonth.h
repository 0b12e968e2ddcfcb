#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoMonthGrid.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The compact month calendar's grid: always six weeks of the month grid,
// headed "yyyy 年 M 月" in zh_CN. Pure; any thread.
namespace InlineCalendarMonth {
inline constexpr int cellCount = 42;

// The 42 cells of the month holding `visibleMonth`: the previous month's
// days back to Sunday, the month's days, the next month's days to 42.
QList<TodoCalendarDay> days(const QDateTime &visibleMonth, const Calendar &calendar);
QString monthTitle(const QDateTime &visibleMonth, const Calendar &calendar);
// The first of the month `months` away (unchanged when it cannot be formed).
QDateTime movedMonth(const QDateTime &visibleMonth, int months, const Calendar &calendar);
} // namespace InlineCalendarMonth
