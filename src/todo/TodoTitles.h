#pragma once

#include "todo/TodoTask.h"

#include <QString>
#include <QStringList>

// Titles the to-do views show for the enumerations.
QString todoDisplayTitle(TodoSortMode mode);
QString todoDisplayTitle(TodoDefaultRange range);
QString todoDisplayTitle(TodoHighlightColor color);
QString todoDisplayTitle(TodoCategory category);
QString todoDisplayTitle(TodoPriority priority);
// The weekdays' one-character titles, Sunday first: "日", "一" … "六".
const QStringList &todoNarrowWeekdayTitles();
// "1 小时" for 60, otherwise the number and " 分钟".
QString todoMinutesText(int minutes);
