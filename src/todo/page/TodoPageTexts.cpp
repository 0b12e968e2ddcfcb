#include "todo/page/TodoPageTexts.h"

#include "todo/TodoTitles.h"

#include <cmath>

namespace TodoPageText {

QString monthHeader(const QDateTime &date, const Calendar &calendar)
{
    const QDate d = calendar.day(date);
    return QStringLiteral("%1年 %2月").arg(d.year()).arg(d.month());
}

QString shortDate(const QDateTime &date, const Calendar &calendar)
{
    const QDate d = calendar.day(date);
    return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
}

QString narrowWeekday(const QDateTime &date, const Calendar &calendar)
{
    // Shifts the weekday number to a list index: 1 gives 0 and 7 gives 6. Adding 7 before the
    // remainder keeps the index from going negative, so 0 would give 6.
    return todoNarrowWeekdayTitles().at((calendar.weekday(date) - 1 + 7) % 7);
}

QString weekday(const QDateTime &date, const Calendar &calendar)
{
    return u'周' + narrowWeekday(date, calendar);
}

QString dayNumber(const QDateTime &date, const Calendar &calendar)
{
    return QString::number(calendar.day(date).day());
}

QString time(const QDateTime &moment, const Calendar &calendar)
{
    return calendar.timeOfDay(moment).toString(QStringLiteral("HH:mm"));
}

} // namespace TodoPageText

QString TodoPageOverview::todayDetail() const
{
    return selectedIsToday ? QStringLiteral("当前正在查看") : QStringLiteral("点按跳转今天");
}

QString TodoPageOverview::completedValue() const
{
    if (selectedTotal < 1)
        return QStringLiteral("0");
    return QStringLiteral("%1/%2").arg(selectedCompleted).arg(selectedTotal);
}

QString TodoPageOverview::completedDetail() const
{
    // Also keeps the division below from running with a total of zero.
    if (selectedTotal < 1)
        return QStringLiteral("当天暂无安排");
    // The conversion to double avoids an integer division, which would give 0 for each unfinished
    // day. 2 of 3 is 66.67 and shows as 67.
    const long rate = std::lround(double(selectedCompleted) / double(selectedTotal) * 100.0);
    // No digit follows the last percent sign, so arg() leaves it in the text.
    return QStringLiteral("完成率 %1%").arg(rate);
}

QString TodoPageOverview::taskListSubtitle() const
{
    // Must come before the pending test: an empty day has nothing pending either and would be
    // reported as fully completed.
    if (selectedTotal == 0)
        return QStringLiteral("当天还没有安排待办任务");
    if (selectedPending() == 0)
        return QStringLiteral("当日 %1 项任务已全部完成").arg(selectedTotal);
    return QStringLiteral("共 %1 项，还有 %2 项待完成").arg(selectedTotal).arg(selectedPending());
}

TodoPageOverview TodoPageOverview::make(const QList<TodoTask> &tasks, const QList<TodoTask> &selectedTasks,
                                        const QDateTime &selectedDate, const QDateTime &now,
                                        const Calendar &calendar)
{
    TodoPageOverview o;
    const QDate today = calendar.day(now);
    for (const TodoTask &task : tasks) {
        // Completed tasks leave before both counters, so today's count never exceeds the overall
        // one. A pending task of another day raises only inProgressCount.
        if (task.isCompleted)
            continue;
        ++o.inProgressCount;
        if (calendar.day(task.date) == today)
            ++o.todayPendingCount;
    }
    o.selectedTotal = int(selectedTasks.size());
    for (const TodoTask &task : selectedTasks)
        o.selectedCompleted += task.isCompleted ? 1 : 0;
    o.selectedIsToday = calendar.isSameDay(selectedDate, now);
    return o;
}

QString todoTaskListTitle(bool selectedIsToday, const QDateTime &selectedDate, const Calendar &calendar)
{
    if (selectedIsToday)
        return QStringLiteral("今日待办");
    return TodoPageText::shortDate(selectedDate, calendar) + QStringLiteral(" 待办");
}

QString todoSelectedDateSummary(bool selectedIsToday, const QDateTime &selectedDate, const Calendar &calendar)
{
    const QString weekday = TodoPageText::weekday(selectedDate, calendar);
    if (selectedIsToday)
        return QStringLiteral("今天 · ") + weekday;
    return TodoPageText::shortDate(selectedDate, calendar) + QStringLiteral(" · ") + weekday;
}

QList<TodoTask> todoFilteredTasks(const QList<TodoTask> &dayTasks, const QString &searchText, TodoTaskFilter filter)
{
    // A query of spaces alone becomes empty and hides nothing.
    const QString query = searchText.trimmed();
    QList<TodoTask> rows;
    for (const TodoTask &task : dayTasks) {
        // The `all` filter matches neither of these two tests, so it lets each task through to the
        // search.
        if (filter == TodoTaskFilter::pending && task.isCompleted)
            continue;
        if (filter == TodoTaskFilter::completed && !task.isCompleted)
            continue;
        // A match in one of the three fields is enough. The query is looked for as one piece, so
        // "a b" does not find a text that has the two letters apart.
        if (!query.isEmpty() && !task.title.contains(query, Qt::CaseInsensitive)
            && !task.notes.contains(query, Qt::CaseInsensitive) && !task.location.contains(query, Qt::CaseInsensitive))
            continue;
        rows.append(task);
    }
    return rows;
}

QString todoFilterTitle(TodoTaskFilter filter)
{
    // Without a default label, compilers can warn when a new filter is not handled here; the
    // return below covers values outside the enumeration.
    switch (filter) {
    case TodoTaskFilter::all: return QStringLiteral("全部");
    case TodoTaskFilter::pending: return QStringLiteral("待办");
    case TodoTaskFilter::completed: return QStringLiteral("已完成");
    }
    return {};
}

ReminderCreationRequest todoReminderCreationRequest(const TodoTaskDraft &draft)
{
    ReminderCreationRequest r;
    r.title = draft.title;
    r.notes = draft.notes;
    r.hasDueDate = true;
    r.dueDate = draft.date;
    r.hasDueTime = draft.dueTime.has_value();
    // Without a time the draft's date fills the field, and hasDueTime being false marks it as not
    // chosen.
    r.dueTime = draft.dueTime.value_or(draft.date);
    r.hasAlarm = draft.hasAlarm;
    r.location = draft.location;
    // Made from the same category and priority that are passed on separately below, so the words
    // and the values agree.
    r.tagsText = todoTagsText(draft.category, draft.priority);
    r.category = draft.category;
    r.priority = draft.priority;
    return r;
}
