/*
 * Narrows to-do rows by completion and search text, and sorts them into dated groups. The
 * functions keep no state: the first two copy matching rows into new lists in their given order,
 * so the filtered result can be passed on to the grouping. The locale helper returns the same 1 =
 * Sunday numbering that the grouping expects for its first weekday.
 */
#include "todo/panel/TodoPanelLists.h"

#include <QLocale>

QList<TodoSchedulePreviewItem> todoFilteredItems(const QList<TodoSchedulePreviewItem> &items, bool showsCompleted,
                                                 const QString &query)
{
    QList<TodoSchedulePreviewItem> result;
    result.reserve(items.size());
    for (const auto &item : items) {
        if (item.isCompleted != showsCompleted)
            continue;
        if (!query.isEmpty() && !item.title.contains(query, Qt::CaseInsensitive))
            continue;
        result.append(item);
    }
    return result;
}

QList<TodoListGroup> todoGroupedItems(const QList<TodoSchedulePreviewItem> &items, const QDateTime &now,
                                      const Calendar &calendar, int firstWeekday)
{
    // Boundaries as moments, so each row costs a few integer comparisons.
    const QDateTime today = calendar.startOfDay(now);
    QDateTime tomorrow = calendar.addDays(today, 1);
    if (!tomorrow.isValid())
        tomorrow = today;
    const QDateTime dayAfterTomorrow = calendar.startOfDay(calendar.addDays(tomorrow, 1));
    const int weekday = calendar.weekday(today);
    // Days since the week began, kept in 0 to 6 by adding 7 before the second remainder. On a
    // Sunday (1) in a week starting Monday (2), -1 becomes 6.
    const int back = ((weekday - firstWeekday) % 7 + 7) % 7;
    const QDateTime weekStart = calendar.startOfDay(calendar.addDays(today, -back));
    const QDateTime weekEnd = calendar.startOfDay(calendar.addDays(weekStart, 7));
    const qint64 todayMs = today.toMSecsSinceEpoch();
    const qint64 tomorrowMs = calendar.startOfDay(tomorrow).toMSecsSinceEpoch();
    const qint64 dayAfterMs = dayAfterTomorrow.toMSecsSinceEpoch();
    const qint64 weekStartMs = weekStart.toMSecsSinceEpoch();
    const qint64 weekEndMs = weekEnd.toMSecsSinceEpoch();
    // False when tomorrow fell back to today, which turns the tomorrow group off.
    const bool hasTomorrow = tomorrowMs != todayMs;

    // The enumerators index both the buckets and the titles, and their order is that of the
    // returned groups.
    enum { earlier, todayGroup, tomorrowGroup, week, later, count };
    QList<TodoSchedulePreviewItem> buckets[count];
    // The order of the tests matters: on the week's last day, tomorrow's rows go under "明天"
    // although they lie past the week's end. Days of this week before today count as "本周", not
    // "更早".
    for (const auto &item : items) {
        const qint64 ms = item.date.toMSecsSinceEpoch();
        if (ms >= todayMs && ms < tomorrowMs)
            buckets[todayGroup].append(item);
        else if (hasTomorrow && ms >= tomorrowMs && ms < dayAfterMs)
            buckets[tomorrowGroup].append(item);
        else if (ms >= weekStartMs && ms < weekEndMs)
            buckets[week].append(item);
        else if (ms >= weekEndMs)
            buckets[later].append(item);
        else
            buckets[earlier].append(item);
    }
    static const char *const titles[count] = {"更早", "今天", "明天", "本周", "之后"};
    QList<TodoListGroup> groups;
    for (int i = 0; i < count; ++i) {
        if (!buckets[i].isEmpty())
            groups.append({QString::fromUtf8(titles[i]), std::move(buckets[i])});
    }
    return groups;
}

int todoLocaleFirstWeekday()
{
    // Qt numbers Monday 1 … Sunday 7.
    return int(QLocale::system().firstDayOfWeek()) % 7 + 1;
}
