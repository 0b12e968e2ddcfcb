#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoTask.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The grouping and search of the panel's "全部待办" page, kept apart from the
// widgets so one keystroke costs one pass over the rows.

struct TodoListGroup {
    QString title;
    QList<TodoSchedulePreviewItem> items;
};

// The rows whose completion equals `showsCompleted` and, for a non-empty
// query, whose title contains the query as typed (no trimming), ignoring case.
QList<TodoSchedulePreviewItem> todoFilteredItems(const QList<TodoSchedulePreviewItem> &items, bool showsCompleted,
                                                 const QString &query);

// The rows under "更早" (before the current week), "今天", "明天", "本周" and
// "之后", each row in the first group it matches, in their given order;
// empty groups are left out. The week starts on `firstWeekday` (1 = Sunday
// … 7 = Saturday).
QList<TodoListGroup> todoGroupedItems(const QList<TodoSchedulePreviewItem> &items, const QDateTime &now,
                                      const Calendar &calendar, int firstWeekday);

// The user's first day of the week (1 = Sunday … 7 = Saturday).
int todoLocaleFirstWeekday();
