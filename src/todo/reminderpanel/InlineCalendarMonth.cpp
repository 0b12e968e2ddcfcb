/*
 * Forms the cells and heading of the compact calendar and steps it from month to month, leaving
 * the date arithmetic to the given calendar.
 */
#include "todo/reminderpanel/InlineCalendarMonth.h"

#include <QLocale>

namespace InlineCalendarMonth {

QList<TodoCalendarDay> days(const QDateTime &visibleMonth, const Calendar &calendar)
{
    return TodoMonthGrid::days(visibleMonth, calendar, cellCount / 7);
}

QString monthTitle(const QDateTime &visibleMonth, const Calendar &calendar)
{
    return QLocale(QLocale::Chinese, QLocale::China)
        .toString(calendar.day(visibleMonth), QStringLiteral("yyyy 年 M 月"));
}

QDateTime movedMonth(const QDateTime &visibleMonth, int months, const Calendar &calendar)
{
    const QDateTime moved = calendar.addMonths(visibleMonth, months);
    // Snapping to the month's start makes the day within `visibleMonth` irrelevant to the result.
    return moved.isValid() ? calendar.startOfMonth(moved) : visibleMonth;
}

} // namespace InlineCalendarMonth
