/*
 * Computes the dates, times and texts that the quick choices of the date and time chips offer.
 * Each function works from the moment and calendar passed to it, and the clock is not read here,
 * so the same arguments give the same answer. dateSuggestions() gathers the day functions into one
 * list, and a suggestion's subtitle goes through dayText().
 */
#include "todo/reminderpanel/ReminderDateSuggestions.h"

#include <QLocale>

namespace {
QLocale chinese()
{
    // A fixed locale keeps the texts the same whatever the system language is.
    return QLocale(QLocale::Chinese, QLocale::China);
}
} // namespace

QString ReminderDateSuggestion::subtitle(const Calendar &calendar) const
{
    return ReminderDateSuggestions::dayText(date, calendar);
}

namespace ReminderDateSuggestions {

QString dayText(const QDateTime &moment, const Calendar &calendar)
{
    return chinese().toString(calendar.day(moment), QStringLiteral("yyyy/MM/dd"));
}

QString timeText(const QDateTime &moment, const Calendar &calendar)
{
    return chinese().toString(calendar.timeOfDay(moment), QStringLiteral("HH:mm"));
}

QDateTime dateByAddingDays(int days, const QDateTime &now, const Calendar &calendar)
{
    const QDateTime date = calendar.addDays(calendar.startOfDay(now), days);
    return date.isValid() ? date : now;
}

QDateTime upcomingWeekendDate(const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    const int w = calendar.weekday(today);
    // Saturday is 7, so a Wednesday (4) gives 3 days and a Sunday (1) gives 6. On a Saturday the
    // remainder is 0 and today is kept.
    const QDateTime date = calendar.addDays(today, ((7 - w) + 7) % 7);
    return date.isValid() ? date : today;
}

QDateTime nextWeekDate(const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    const int w = calendar.weekday(today);
    // Monday is 2: a Sunday (1) gives 1 day and a Wednesday (4) gives -2 + 7 = 5. Adding 7 before
    // the remainder keeps it from going negative. A Monday gives 0, which becomes 7 below.
    int d = ((2 - w) + 7) % 7;
    if (d == 0)
        d = 7;
    const QDateTime date = calendar.addDays(today, d);
    return date.isValid() ? date : today;
}

QList<ReminderDateSuggestion> dateSuggestions(const QDateTime &now, const Calendar &calendar)
{
    return {{QStringLiteral("今天"), calendar.startOfDay(now)},
            {QStringLiteral("明天"), dateByAddingDays(1, now, calendar)},
            {QStringLiteral("本周末"), upcomingWeekendDate(now, calendar)},
            {QStringLiteral("下周"), nextWeekDate(now, calendar)}};
}

const QList<ReminderTimeSuggestion> &timeSuggestions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ReminderTimeSuggestion> list = {
        {QStringLiteral("09:00"), QStringLiteral("上午"), 9, 0},
        {QStringLiteral("12:00"), QStringLiteral("中午"), 12, 0},
        {QStringLiteral("15:00"), QStringLiteral("下午"), 15, 0},
        {QStringLiteral("18:00"), QStringLiteral("晚上"), 18, 0},
        {QStringLiteral("21:00"), QStringLiteral("夜间"), 21, 0},
    };
    return list;
}

QDateTime timeDate(const QDateTime &selection, int hour, int minute, const Calendar &calendar, const QDateTime &now)
{
    return calendar.dateTime(calendar.day(selection), QTime(hour, minute)).value_or(now);
}

QDateTime defaultAlarmTime(const QDateTime &day, const Calendar &calendar)
{
    return calendar.dateTime(calendar.day(day), QTime(9, 0)).value_or(day);
}

} // namespace ReminderDateSuggestions
