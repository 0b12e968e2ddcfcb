#pragma once

#include "todo/TodoTask.h"

#include <QString>

// Titles the to-do views show for the enumerations.
QString todoDisplayTitle(TodoSortMode mode);
QString todoDisplayTitle(TodoDefaultRange range);
QString todoDisplayTitle(TodoHighlightColor color);
QString todoDisplayTitle(TodoCategory category);
QString todoDisplayTitle(TodoPriority priority);
// "1 小时" for 60, otherwise the number and " 分钟".
QString todoMinutesText(int minutes);
