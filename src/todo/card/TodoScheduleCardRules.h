#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoCardSettings.h"
#include "todo/TodoTask.h"
#include "todo/panel/TodoCardRecords.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// What the island's to-do card shows, as pure functions of its inputs: the
// day it shows, the strip's days, the day's rows, the size classes and the
// list's footer. The widgets only draw what these answer.
namespace TodoScheduleCardRules {

// The strip offers the days from 45 before today to 90 after (136 days).
inline constexpr int daysBefore = 45;
inline constexpr int daysAfter = 90;
// Below this height the card is compact; below this width it is narrow.
inline constexpr double compactHeightLimit = 105;
inline constexpr double narrowWidthLimit = 248;

// The day the card shows: today while `showTodayOnly`, today for the default
// range "today", else the card's own selected day (also for "week" and
// "all", and for a raw text that names no range: "selectedDate").
QDateTime effectiveSelectedDate(bool showTodayOnly, const QString &defaultRangeRaw, const QDateTime &selectedDate,
                                const QDateTime &now, const Calendar &calendar);

// "周日" … "周六" for 1 … 7; "周" for any other number.
QString weekdayText(int weekday);

// The strip's days around today, the effective day marked.
QList<TodoDateOption> dateOptions(const QDateTime &now, const QDateTime &effectiveSelectedDate,
                                  const Calendar &calendar);

// The day at the strip's leading edge for its selection: the day before the
// selected one (the first day when the selected one is the first or second);
// nothing when no day is selected.
std::optional<QDateTime> visibleWindowStartDay(const QList<TodoDateOption> &options);

// The day's rows: tasks on `day`, completed ones only with `showCompleted`,
// sorted by `sortModeRaw` (a text naming no mode sorts as timeAsc).
QList<TodoSchedulePreviewItem> selectedTodos(const QList<TodoTask> &tasks, const QDateTime &day, bool showCompleted,
                                             const QString &sortModeRaw, const Calendar &calendar);

// "2025-5-7": year, month and day without leading zeros.
QString dayIdentifier(const QDateTime &day, const Calendar &calendar);

struct SizeClass {
    bool isCompact = false;
    bool isNarrow = false;
    friend bool operator==(const SizeClass &, const SizeClass &) = default;
};
SizeClass sizeClass(QSizeF cardSize, bool useCompactMode);

// The rows the list shows: `maxVisibleItems` kept within 1 … 2 (compact) or
// 1 … 4.
int visibleRowCount(int maxVisibleItems, bool isCompact);

// "今日还有 N 项" while the card shows today only, else nothing.
std::optional<QString> todayFooterText(bool showTodayOnly, int selectedCount);

} // namespace TodoScheduleCardRules

// The card's list, as pure functions.
namespace TodoListPreviewRules {

inline constexpr const char *emptyText = "暂无已安排待办";

// How many rows show: at least one.
int visibleCount(int maxVisibleItems);
// The footer under the rows: the today text when given, else "还有 N 项"
// for the rows not shown, else nothing; never for an empty list.
std::optional<QString> footerText(int itemCount, int maxVisibleItems, const std::optional<QString> &todayFooter);
// The same with `shownCount` of the to-dos on rows (none at all counts).
std::optional<QString> footerTextShowing(int itemCount, int shownCount, const std::optional<QString> &todayFooter);

// The list's measures: rows 20 (compact) or 24 high, 6 apart; the footer
// follows the last row 6 below, 1 more when not compact.
double rowHeight(bool isCompact);
inline constexpr double rowSpacing = 6;
double footerTop(int rows, bool isCompact);
// How many of `rows` rows (at least one) fit `height` with the footer they
// then need (`footerHeight` high): a footer is never cut; rows that do not
// fit are counted in "还有 N 项" instead.
int rowsThatFit(int itemCount, int rows, const std::optional<QString> &todayFooter, bool isCompact, double height,
                double footerHeight);

// The small texts after a row's title, in order: its time (with `showTime`,
// when it has one), its category's tag (with `showCategory`) and its
// priority's tag ("重要", "紧急"), shown either way.
struct Detail {
    QString text;
    bool isPriority = false;
    friend bool operator==(const Detail &, const Detail &) = default;
};
QList<Detail> details(const TodoSchedulePreviewItem &item, bool showTime, bool showCategory);

} // namespace TodoListPreviewRules

// The strip's measures.
namespace TodoDateStripGeometry {
inline constexpr int visibleDayCount = 3;
double spacing(bool isCompact, bool isNarrow);
double height(bool isCompact, bool isNarrow);
// The width of one day in a strip `width` wide: three days and two gaps,
// never below 1/3.
double dayWidth(double width, double spacing);
} // namespace TodoDateStripGeometry
