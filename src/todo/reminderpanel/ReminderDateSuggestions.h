#pragma once

#include "foundation/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One quick choice of the date chip's popover.
struct ReminderDateSuggestion {
    QString title;
    QDateTime date;
    // "yyyy/MM/dd" (zh_CN) of `date` in `calendar`.
    QString subtitle(const Calendar &calendar) const;
};

// One quick choice of the time chip's popover.
struct ReminderTimeSuggestion {
    QString title;
    QString subtitle;
    int hour = 0;
    int minute = 0;
};

// The date arithmetic behind the date and time chips. Weekdays are 1 =
// Sunday to 7 = Saturday whatever the user's first weekday; every
// suggested date is a start of day. Pure; any thread.
namespace ReminderDateSuggestions {
// "今天", "明天", "本周末" (the coming Saturday, today on a Saturday) and
// "下周" (the coming Monday, a week later on a Monday).
QList<ReminderDateSuggestion> dateSuggestions(const QDateTime &now, const Calendar &calendar);
// "09:00" 上午, "12:00" 中午, "15:00" 下午, "18:00" 晚上, "21:00" 夜间.
const QList<ReminderTimeSuggestion> &timeSuggestions();

QDateTime dateByAddingDays(int days, const QDateTime &now, const Calendar &calendar);
QDateTime upcomingWeekendDate(const QDateTime &now, const Calendar &calendar);
QDateTime nextWeekDate(const QDateTime &now, const Calendar &calendar);
// `hour`:`minute`:00 on the day of `selection` (the next existing time in
// a gap, the first of a repeated time); `now` when it cannot be formed.
QDateTime timeDate(const QDateTime &selection, int hour, int minute, const Calendar &calendar,
                   const QDateTime &now);
// 09:00 on the day of `day`; `day` itself when it cannot be formed.
QDateTime defaultAlarmTime(const QDateTime &day, const Calendar &calendar);
// "yyyy/MM/dd" and "HH:mm" in zh_CN.
QString dayText(const QDateTime &moment, const Calendar &calendar);
QString timeText(const QDateTime &moment, const Calendar &calendar);
} // namespace ReminderDateSuggestions
