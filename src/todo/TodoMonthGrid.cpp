/*
 * Lays out a month as a run of consecutive days from a Sunday, each flagged as inside or outside
 * that month.
 */
#include "todo/TodoMonthGrid.h"

QString TodoCalendarDay::id(const Calendar &calendar) const
{
    const QDate d = calendar.day(date);
    if (!d.isValid())
        return QStringLiteral("0-0-0");
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

namespace TodoMonthGrid {

QList<TodoCalendarDay> days(const QDateTime &month, const Calendar &calendar, int weekCount)
{
    QList<TodoCalendarDay> cells;
    const QDate anchor = calendar.day(month);
    if (!anchor.isValid())
        return cells;
    const QDate first(anchor.year(), anchor.month(), 1);
    // Sunday counts as 1, so it steps back 0 days. 1 March 2024, a Friday, is 6: five days back
    // gives Sunday 25 February.
    const QDate gridStart = first.addDays(-(Calendar::weekday(first) - 1));
    const int count = 7 * weekCount;
    cells.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDate day = gridStart.addDays(i);
        cells.append({calendar.startOfDay(day), day.year() == first.year() && day.month() == first.month()});
    }
    return cells;
}

} // namespace TodoMonthGrid
