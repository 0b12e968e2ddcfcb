#include "todo/reminderpanel/InlineCalendarMonth.h"

#include <QLocale>

namespace InlineCalendarMonth {

QList<InlineCalendarDay> days(const QDateTime &visibleMonth, const Calendar &calendar)
{
    QList<InlineCalendarDay> cells;
    const QDate anchor = calendar.day(visibleMonth);
    if (!anchor.isValid())
        return cells;
    const QDate firstDay(anchor.year(), anchor.month(), 1);
    if (!firstDay.isValid())
        return cells;
    const int w = Calendar::weekday(firstDay);
    cells.reserve(cellCount);
    for (int k = w - 1; k >= 1; --k)
        cells.append({calendar.startOfDay(firstDay.addDays(-k)), false});
    for (int d = 1; d <= firstDay.daysInMonth(); ++d)
        cells.append({calendar.startOfDay(firstDay.addDays(d - 1)), true});
    QDate next = firstDay.addDays(firstDay.daysInMonth());
    while (!cells.isEmpty() && cells.size() < cellCount) {
        cells.append({calendar.startOfDay(next), false});
        next = next.addDays(1);
    }
    return cells;
}

QString monthTitle(const QDateTime &visibleMonth, const Calendar &calendar)
{
    return QLocale(QLocale::Chinese, QLocale::China)
        .toString(calendar.day(visibleMonth), QStringLiteral("yyyy 年 M 月"));
}

QDateTime movedMonth(const QDateTime &visibleMonth, int months, const Calendar &calendar)
{
    const QDateTime moved = calendar.addMonths(visibleMonth, months);
    return moved.isValid() ? calendar.startOfMonth(moved) : visibleMonth;
}

} // namespace InlineCalendarMonth
