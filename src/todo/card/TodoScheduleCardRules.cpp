/*
 * Works out which day the card shows, which to-dos belong to it and how rows, footer and date
 * strip are measured, without keeping state between calls. The day from effectiveSelectedDate is
 * the kind of input dateOptions and selectedTodos take; the options then give
 * visibleWindowStartDay its starting point. The list functions build on one another: rowsThatFit
 * uses the same row height, footer text and footer top that the list lays itself out with, so a
 * change to one of these measures reaches both.
 */
#include "todo/card/TodoScheduleCardRules.h"

#include <algorithm>
#include <cmath>

namespace TodoScheduleCardRules {

QDateTime effectiveSelectedDate(bool showTodayOnly, const QString &defaultRangeRaw, const QDateTime &selectedDate,
                                const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    if (showTodayOnly)
        return today;
    const TodoDefaultRange range =
        todoFromRawValue<TodoDefaultRange>(defaultRangeRaw).value_or(TodoCardSettings::defaults().defaultRange);
    if (range == TodoDefaultRange::today)
        return today;
    // Handed back as it came, neither cut to the start of its day nor checked, so it may be
    // invalid; dateOptions allows for that.
    return selectedDate;
}

QString weekdayText(int weekday)
{
    static const char *const names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    if (weekday < 1 || weekday > 7)
        return QStringLiteral("周");
    return QString::fromUtf8(names[weekday - 1]);
}

QList<TodoDateOption> dateOptions(const QDateTime &now, const QDateTime &effectiveSelectedDate,
                                  const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    // An invalid selection becomes a null day and marks no option. Days are compared, not moments,
    // so a selection at 15:00 still marks its day.
    const QDate selectedDay = effectiveSelectedDate.isValid() ? calendar.day(effectiveSelectedDate) : QDate();
    QList<TodoDateOption> options;
    options.reserve(daysBefore + daysAfter + 1);
    for (int offset = -daysBefore; offset <= daysAfter; ++offset) {
        // The start of day is taken anew after each step, so that an option holds the first moment
        // of its own day even where clocks change.
        const QDateTime date = calendar.startOfDay(calendar.addDays(today, offset));
        if (!date.isValid())
            continue;
        const QDate day = calendar.day(date);
        TodoDateOption option;
        option.date = date;
        option.weekday = weekdayText(Calendar::weekday(day));
        option.day = QString::number(day.day());
        option.isSelected = selectedDay.isValid() && day == selectedDay;
        options.append(option);
    }
    return options;
}

std::optional<QDateTime> visibleWindowStartDay(const QList<TodoDateOption> &options)
{
    const auto selected =
        std::find_if(options.begin(), options.end(), [](const TodoDateOption &o) { return o.isSelected; });
    if (selected == options.end())
        return std::nullopt;
    const qsizetype index = selected - options.begin();
    // Index 45 gives the day at 44. At index 0 the subtraction yields −1, which the signed type
    // can hold and max lifts back to 0.
    return options.at(std::max<qsizetype>(index - 1, 0)).date;
}

QList<TodoSchedulePreviewItem> selectedTodos(const QList<TodoTask> &tasks, const QDateTime &day, bool showCompleted,
                                             const QString &sortModeRaw, const Calendar &calendar)
{
    const TodoSortMode mode =
        todoFromRawValue<TodoSortMode>(sortModeRaw).value_or(TodoCardSettings::defaults().sortMode);
    // The day as a half-open range of moments: one comparison per task
    // instead of a zone conversion.
    const QDateTime start = calendar.startOfDay(day);
    const qint64 from = start.toMSecsSinceEpoch();
    // The end is the next day's own start, not 24 hours later, so days of 23 or 25 hours come out
    // right. A task at exactly that moment belongs to the next day.
    const qint64 to = calendar.startOfDay(calendar.addDays(start, 1)).toMSecsSinceEpoch();
    QList<TodoTask> kept;
    for (const TodoTask &task : tasks) {
        const qint64 at = task.date.toMSecsSinceEpoch();
        if (!task.date.isValid() || at < from || at >= to)
            continue;
        if (!showCompleted && task.isCompleted)
            continue;
        kept.append(task);
    }
    // Stable, so tasks that compare as equal keep the order they have in `tasks`.
    std::stable_sort(kept.begin(), kept.end(), [&](const TodoTask &a, const TodoTask &b) {
        return compareTodoTasks(a, b, mode, calendar);
    });
    QList<TodoSchedulePreviewItem> items;
    items.reserve(kept.size());
    for (const TodoTask &task : std::as_const(kept))
        items.append(TodoSchedulePreviewItem::from(task, calendar));
    return items;
}

QString dayIdentifier(const QDateTime &day, const Calendar &calendar)
{
    const QDate d = day.isValid() ? calendar.day(day) : QDate();
    if (!d.isValid())
        return QStringLiteral("0-0-0");
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

SizeClass sizeClass(QSizeF cardSize, bool useCompactMode)
{
    // Both limits are exclusive: a card exactly 105 high is not compact and one exactly 248 wide
    // is not narrow. The setting can force compact, but has no say in narrow.
    return {cardSize.height() < compactHeightLimit || useCompactMode, cardSize.width() < narrowWidthLimit};
}

int visibleRowCount(int maxVisibleItems, bool isCompact)
{
    // A setting of 5 gives 2 rows when compact and 4 otherwise; 0 or less gives 1.
    return std::clamp(maxVisibleItems, 1, isCompact ? 2 : 4);
}

std::optional<QString> todayFooterText(bool showTodayOnly, int selectedCount)
{
    if (!showTodayOnly)
        return std::nullopt;
    // A count of 0 still produces a text; footerTextShowing is what suppresses it for an empty
    // list.
    return QStringLiteral("今日还有 %1 项").arg(selectedCount);
}

} // namespace TodoScheduleCardRules

namespace TodoListPreviewRules {

int visibleCount(int maxVisibleItems)
{
    return std::max(maxVisibleItems, 1);
}

std::optional<QString> footerText(int itemCount, int maxVisibleItems, const std::optional<QString> &todayFooter)
{
    // Raises a count of 0 to 1 before passing it on, which footerTextShowing does not: for 3
    // to-dos and no today text, 0 gives "还有 2 项" here but "还有 3 项" there.
    return footerTextShowing(itemCount, visibleCount(maxVisibleItems), todayFooter);
}

std::optional<QString> footerTextShowing(int itemCount, int shownCount, const std::optional<QString> &todayFooter)
{
    if (itemCount <= 0)
        return std::nullopt;
    // The today text wins over the count of hidden rows, even when some to-dos have no row.
    if (todayFooter)
        return todayFooter;
    if (itemCount > shownCount)
        return QStringLiteral("还有 %1 项").arg(itemCount - shownCount);
    return std::nullopt;
}

QList<Detail> details(const TodoSchedulePreviewItem &item, bool showTime, bool showCategory)
{
    QList<Detail> result;
    if (showTime && !item.time.isEmpty())
        result.append({item.time, false});
    if (showCategory) {
        if (const auto tag = todoCategoryTagText(item.category))
            result.append({*tag, false});
    }
    if (const auto tag = todoPriorityTagText(item.priority))
        result.append({*tag, true});
    return result;
}

double rowHeight(bool isCompact)
{
    return isCompact ? 20 : 24;
}

double footerTop(int rows, bool isCompact)
{
    // Every row brings its spacing, so the last one supplies the gap above the footer: two rows
    // give 2 × 30 + 1 = 61, or 2 × 26 = 52 when compact.
    return rows * (rowHeight(isCompact) + rowSpacing) + (isCompact ? 0 : 1);
}

int rowsThatFit(int itemCount, int rows, const std::optional<QString> &todayFooter,
                                      bool isCompact, double height, double footerHeight)
{
    // Tries fewer rows until they fit, asking for the footer anew each time because dropping a row
    // can call one up. With 3 to-dos, 3 regular rows, no today text, a height of 80 and a footer
    // 14 high, three rows need 84 without a footer; two need 61 + 14 = 75 and fit. A single row is
    // returned untested, even if it is too high.
    int n = visibleCount(rows);
    for (; n > 1; --n) {
        const double rowsHeight = n * rowHeight(isCompact) + (n - 1) * rowSpacing;
        const double needed = footerText(itemCount, n, todayFooter) ? footerTop(n, isCompact) + footerHeight : rowsHeight;
        // The small allowance keeps floating-point rounding from rejecting rows that fit exactly.
        if (needed <= height + 0.001)
            break;
    }
    return n;
}

} // namespace TodoListPreviewRules

namespace TodoDateStripGeometry {

double spacing(bool isCompact, bool isNarrow)
{
    return isCompact || isNarrow ? 3 : 4;
}

double height(bool isCompact, bool isNarrow)
{
    // Compact is tested first, so a card that is both compact and narrow gets 34.
    return isCompact ? 34 : isNarrow ? 36 : 38;
}

double dayWidth(double width, double spacing)
{
    const int n = visibleDayCount;
    // A width of 248 with spacing 4 gives (248 − 8) / 3 = 80. A strip narrower than its gaps
    // counts as 1 wide, so the result stays positive.
    return std::max(width - spacing * std::max(n - 1, 0), 1.0) / std::max(n, 1);
}

} // namespace TodoDateStripGeometry
