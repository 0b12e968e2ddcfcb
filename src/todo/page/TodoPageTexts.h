#pragma once

#include "foundation/Calendar.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoTask.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The to-do page's texts and derived values, as plain functions of the
// page's tasks. Dates are written in fixed Chinese forms whatever the
// user's language (never the system locale), in the calendar's zone.
namespace TodoPageText {
QString monthHeader(const QDateTime &date, const Calendar &calendar);   // "2026年 3月"
QString shortDate(const QDateTime &date, const Calendar &calendar);     // "3月5日"
QString weekday(const QDateTime &date, const Calendar &calendar);       // "周四"
QString narrowWeekday(const QDateTime &date, const Calendar &calendar); // "四"
QString dayNumber(const QDateTime &date, const Calendar &calendar);     // "5"
QString time(const QDateTime &moment, const Calendar &calendar);        // "09:05"
} // namespace TodoPageText

// What the overview cards, the date ribbon and the task section show for
// the selected day.
struct TodoPageOverview {
    int todayPendingCount = 0;       // pending tasks due today, whatever day is selected
    int inProgressCount = 0;         // pending tasks of every day
    int selectedTotal = 0;
    int selectedCompleted = 0;
    bool selectedIsToday = false;

    int selectedPending() const { return selectedTotal - selectedCompleted; }
    QString todayDetail() const;        // "当前正在查看" / "点按跳转今天"
    QString completedValue() const;     // "0" or "2/5"
    QString completedDetail() const;    // "当天暂无安排" or "完成率 40%"
    QString taskListSubtitle() const;   // three forms
    static TodoPageOverview make(const QList<TodoTask> &tasks, const QList<TodoTask> &selectedTasks,
                                 const QDateTime &selectedDate, const QDateTime &now, const Calendar &calendar);
};

QString todoTaskListTitle(bool selectedIsToday, const QDateTime &selectedDate, const Calendar &calendar);
QString todoSelectedDateSummary(bool selectedIsToday, const QDateTime &selectedDate, const Calendar &calendar);

// The rows the task list shows: the day's tasks, in order, kept by the
// filter and by a query (trimmed) found in the title, notes or location,
// ignoring case.
QList<TodoTask> todoFilteredTasks(const QList<TodoTask> &dayTasks, const QString &searchText, TodoTaskFilter filter);
QString todoFilterTitle(TodoTaskFilter filter); // "全部", "待办", "已完成"

// What the new-task sheet's draft becomes in the reminders: always dated,
// timed when the draft has a time, tagged with the category and priority
// words ("工作 紧急").
ReminderCreationRequest todoReminderCreationRequest(const TodoTaskDraft &draft);
