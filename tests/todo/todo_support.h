#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoTask.h"

// A fixed zone for every to-do test: Shanghai has no daylight saving.
inline Calendar shanghaiCalendar()
{
    return Calendar(QTimeZone(QByteArray("Asia/Shanghai")));
}

inline QDateTime shanghaiTime(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(QByteArray("Asia/Shanghai")));
}

// A pending task on `day`, due at `hour`:`minute` (all-day when hour < 0).
inline TodoTask makeTask(const QString &title, QDate day, int hour = -1, int minute = 0, int createdMinute = 0)
{
    TodoTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.date = shanghaiTime(day.year(), day.month(), day.day());
    if (hour >= 0)
        t.dueTime = shanghaiTime(day.year(), day.month(), day.day(), hour, minute);
    t.createdAt = shanghaiTime(2026, 1, 1, 0, 0).addSecs(createdMinute * 60);
    return t;
}
