/*
 * Holds the task list with three dates derived from the calendar: today, the selected day and the
 * Sunday that anchors the date window. Changes to the list end in `tasksChanged`, while the two
 * date setters emit their own signals, so views can refresh just the part that moved. Day cells,
 * the selected day's tasks and the pending count are computed from this state on each call.
 * Completing a task may wait for an outside answer, so the task is looked up again by id when that
 * answer arrives.
 */
#include "todo/TodoViewModel.h"

#include "foundation/Scheduler.h"

#include <QHash>

TodoViewModel::TodoViewModel(const QDateTime &seedDate, Calendar calendar, QList<TodoTask> tasks, QObject *parent)
    : QObject(parent)
    , m_calendar(std::move(calendar))
    , m_tasks(std::move(tasks))
{
    m_currentDate = m_selectedDate = m_calendar.startOfDay(seedDate);
    m_visibleStartDate = startDate(m_selectedDate, m_calendar);
}

QDateTime TodoViewModel::startDate(const QDateTime &around, const Calendar &calendar)
{
    const QDateTime day = calendar.startOfDay(around);
    // Weekdays count from 1 for Sunday, so a Wednesday (4) goes back 3 days and a Sunday goes back
    // none.
    const QDateTime sunday = calendar.addDays(day, -(calendar.weekday(day) - 1));
    // When the calendar can't produce that Sunday, the day itself becomes the anchor.
    return sunday.isValid() ? calendar.startOfDay(sunday) : day;
}

QList<TodoDayItem> TodoViewModel::dayItems() const
{
    // Tasks are counted per day in one pass, completed ones included, so each cell needs only a
    // lookup; a day without tasks reads as 0.
    QHash<QDate, int> counts;
    for (const TodoTask &task : m_tasks)
        ++counts[m_calendar.day(task.date)];
    const QDate selected = m_calendar.day(m_selectedDate);
    const QDate anchor = m_calendar.day(m_visibleStartDate);
    QList<TodoDayItem> items;
    items.reserve(2 * dateWindowRadius + 1);
    for (int offset = -dateWindowRadius; offset <= dateWindowRadius; ++offset) {
        const QDate day = anchor.addDays(offset);
        const QDateTime start = m_calendar.startOfDay(day);
        // A day whose start the calendar can't give gets no cell, so a cell's index is not a
        // reliable day offset.
        if (!start.isValid())
            continue;
        items.append({start, counts.value(day), day == selected});
    }
    return items;
}

QList<TodoTask> TodoViewModel::selectedTasks() const
{
    return selectedTodoTasks(m_tasks, m_selectedDate, Scheduler::instance().wallClock(), false, true,
                             TodoSortMode::timeAsc, m_calendar);
}

int TodoViewModel::inProgressCount() const
{
    return int(std::count_if(m_tasks.begin(), m_tasks.end(), [](const TodoTask &t) { return !t.isCompleted; }));
}

// Emits even when the date is unchanged and stores it as given; callers pass a start of day.
void TodoViewModel::setSelectedDate(const QDateTime &date)
{
    m_selectedDate = date;
    emit selectedDateChanged();
}

void TodoViewModel::setVisibleStartDate(const QDateTime &date)
{
    m_visibleStartDate = date;
    emit visibleStartDateChanged();
}

void TodoViewModel::selectDate(const QDateTime &date)
{
    setSelectedDate(m_calendar.startOfDay(date));
}

void TodoViewModel::refreshForCurrentDate(const QDateTime &now)
{
    const QDateTime day = m_calendar.startOfDay(now);
    // While the day is the same, the user's own selection and window stay put. Once it differs,
    // both move to the new day, whatever was selected.
    if (m_calendar.isSameDay(day, m_currentDate))
        return;
    m_currentDate = day;
    setSelectedDate(day);
    setVisibleStartDate(startDate(day, m_calendar));
}

bool TodoViewModel::isDateVisible(const QDateTime &date) const
{
    const qint64 offset = m_calendar.daysBetween(m_visibleStartDate, date);
    // Both ends count as visible: 365 days from the anchor is inside, 366 is outside.
    return offset >= -dateWindowRadius && offset <= dateWindowRadius;
}

void TodoViewModel::ensureDateIsVisible(const QDateTime &date)
{
    const QDateTime day = m_calendar.startOfDay(date);
    if (!isDateVisible(day))
        setVisibleStartDate(startDate(day, m_calendar));
}

void TodoViewModel::addTask(const TodoTaskDraft &draft, const std::optional<QString> &reminderIdentifier)
{
    const QString title = draft.title.trimmed();
    if (title.isEmpty())
        return;
    TodoTask task;
    // Copies the draft's part of the task in one go. The trimmed texts and the day start assigned
    // below must come after it, or the raw draft values would overwrite them.
    static_cast<TodoTaskDraft &>(task) = draft;
    task.id = QUuid::createUuid();
    task.reminderIdentifier = reminderIdentifier;
    task.title = title;
    task.notes = draft.notes.trimmed();
    task.location = draft.location.trimmed();
    task.date = m_calendar.startOfDay(draft.date);
    task.createdAt = Scheduler::instance().wallClock();
    m_tasks.append(task);
    // Listeners hear of the new task while the old day is still selected; the selection and, if
    // needed, the window follow.
    emit tasksChanged();
    setSelectedDate(task.date);
    ensureDateIsVisible(task.date);
}

void TodoViewModel::replaceTasks(QList<TodoTask> tasks)
{
    // Maps each known reminder to its task's id, so a fresh read doesn't give the same task a new
    // identity. Incoming tasks without a reminder, or with an unknown one, keep the id they arrive
    // with.
    QHash<QString, QUuid> ids;
    for (const TodoTask &task : std::as_const(m_tasks)) {
        if (task.hasReminder())
            ids.insert(*task.reminderIdentifier, task.id);
    }
    for (TodoTask &task : tasks) {
        if (task.hasReminder()) {
            const auto it = ids.constFind(*task.reminderIdentifier);
            if (it != ids.constEnd())
                task.id = *it;
        }
    }
    m_tasks = std::move(tasks);
    emit tasksChanged();
}

qsizetype TodoViewModel::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].id == id)
            return i;
    }
    return -1;
}

void TodoViewModel::applyCompletion(const QUuid &id, bool completed, const std::function<void(bool)> &done)
{
    // Searched by id rather than passed an index, because the list may have been replaced while
    // the reminder was being changed.
    const qsizetype i = indexOf(id);
    if (i < 0) {
        if (done)
            done(false);
        return;
    }
    m_tasks[i].isCompleted = completed;
    // Reopening a task clears its completion time.
    m_tasks[i].completedAt = completed ? std::optional(Scheduler::instance().wallClock()) : std::nullopt;
    emit tasksChanged();
    if (done)
        done(true);
}

void TodoViewModel::completeTask(const QUuid &id, SyncReminder syncReminder, std::function<void(bool)> done)
{
    const qsizetype i = indexOf(id);
    if (i < 0) {
        if (done)
            done(false);
        return;
    }
    const TodoTask &task = m_tasks[i];
    // Fixed at the time of the call, so the reply applies this state instead of toggling whatever
    // the task holds by then.
    const bool wanted = !task.isCompleted;
    if (!task.hasReminder() || !syncReminder) {
        applyCompletion(id, wanted, done);
        return;
    }
    // The reminder changes first; the list follows only on success, so the
    // next read never undoes what the user did.
    QPointer<TodoViewModel> self(this);
    // The model may be destroyed before the reply comes; the guarded pointer is then null and
    // `done` still receives false.
    syncReminder(*task.reminderIdentifier, wanted, [self, id, wanted, done](bool ok) {
        if (!self || !ok) {
            if (done)
                done(false);
            return;
        }
        self->applyCompletion(id, wanted, done);
    });
}
