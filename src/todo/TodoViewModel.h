#pragma once

#include "todo/TodoTask.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The to-do page's in-memory state: every task read from the reminders, the
// selected day and the anchor of the date strip's window (a Sunday; the
// strip spans 365 days either side of it). The page fills it with
// `replaceTasks` and completes through a closure it supplies; the model
// never reads or writes reminders itself. Nothing is persisted.
//
// "Now" is the scheduler's wall clock. Main thread only.
class TodoViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr int dateWindowRadius = 365;

    // Answers, later and on the main thread, whether the reminder behind a
    // task now has the wanted completion state.
    using Reply = std::function<void(bool)>;
    using SyncReminder = std::function<void(const QString &reminderIdentifier, bool wantsCompleted, Reply reply)>;

    TodoViewModel(const QDateTime &seedDate, Calendar calendar, QList<TodoTask> tasks = {}, QObject *parent = nullptr);

    const QList<TodoTask> &tasks() const { return m_tasks; }
    const QDateTime &selectedDate() const { return m_selectedDate; }
    const QDateTime &visibleStartDate() const { return m_visibleStartDate; }
    const QDateTime &currentDate() const { return m_currentDate; }
    const Calendar &calendar() const { return m_calendar; }

    // The date strip's 731 cells (built on every call).
    QList<TodoDayItem> dayItems() const;
    // The selected day's tasks, completed ones included, in time order.
    QList<TodoTask> selectedTasks() const;
    // Pending tasks of every day.
    int inProgressCount() const;

    void selectDate(const QDateTime &date);
    // Moves to a new today when the calendar day of `now` differs.
    void refreshForCurrentDate(const QDateTime &now);
    // Adds a task made from the sheet's draft (trimmed; a blank title adds
    // nothing), selects its day and brings it into the strip's window.
    void addTask(const TodoTaskDraft &draft, const std::optional<QString> &reminderIdentifier);
    // Replaces the list with a fresh read; a task read again from the same
    // reminder keeps its previous `id`.
    void replaceTasks(QList<TodoTask> tasks);
    // Completes a pending task or reopens a completed one. A task backed by
    // a reminder changes only after `syncReminder` answers true for the
    // wanted state, and only if the task is still in the list then. `done`
    // receives the outcome (false: unknown id, refused, or gone meanwhile).
    void completeTask(const QUuid &id, SyncReminder syncReminder, std::function<void(bool)> done);

    static QDateTime startDate(const QDateTime &around, const Calendar &calendar);

signals:
    void tasksChanged();
    void selectedDateChanged();
    void visibleStartDateChanged();

private:
    bool isDateVisible(const QDateTime &date) const;
    void ensureDateIsVisible(const QDateTime &date);
    void setSelectedDate(const QDateTime &date);
    void setVisibleStartDate(const QDateTime &date);
    qsizetype indexOf(const QUuid &id) const;
    void applyCompletion(const QUuid &id, bool completed, const std::function<void(bool)> &done);

    Calendar m_calendar;
    QList<TodoTask> m_tasks;
    QDateTime m_selectedDate;
    QDateTime m_visibleStartDate;
    QDateTime m_currentDate;
};
