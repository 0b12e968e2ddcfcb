#pragma once

#include "foundation/Calendar.h"
#include "kit/AppColor.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>

// The in-memory form of to-dos: the task record, its enumerations, the
// comparator every task list is sorted with and the rows built from tasks.
// The system keeps no to-do store of its own; tasks come from the user's
// reminders (ReminderProvider) and live only while a view holds them.
// Category and priority travel in a reminder's notes as hashtags (and
// cross with other clients as PRIORITY and CATEGORIES, see below).

enum class TodoCategory { none, work, life, study, important };
enum class TodoPriority { normal = 0, important = 1, urgent = 2 };
enum class TodoSortMode { timeAsc, timeDesc, priority, createdAt };
enum class TodoDefaultRange { today, selectedDate, week, all };
enum class TodoHighlightColor { blue, purple, orange, green };
enum class TodoTaskFilter { all, pending, completed };

// Raw values of the enumerations: every case in order, and a case from its
// raw value by exact, case-sensitive match (nothing for any other value).
template <typename E>
struct TodoEnum;

#define TARROWIN_TODO_ENUM(E, N, ...)                                                                    \
    template <>                                                                                       \
    struct TodoEnum<E> {                                                                              \
        static constexpr std::array<std::pair<E, const char *>, N> table {{__VA_ARGS__}};             \
    };
TARROWIN_TODO_ENUM(TodoCategory, 5, {TodoCategory::none, "none"}, {TodoCategory::work, "work"},
                   {TodoCategory::life, "life"}, {TodoCategory::study, "study"},
                   {TodoCategory::important, "important"})
TARROWIN_TODO_ENUM(TodoSortMode, 4, {TodoSortMode::timeAsc, "timeAsc"}, {TodoSortMode::timeDesc, "timeDesc"},
                   {TodoSortMode::priority, "priority"}, {TodoSortMode::createdAt, "createdAt"})
TARROWIN_TODO_ENUM(TodoDefaultRange, 4, {TodoDefaultRange::today, "today"},
                   {TodoDefaultRange::selectedDate, "selectedDate"}, {TodoDefaultRange::week, "week"},
                   {TodoDefaultRange::all, "all"})
TARROWIN_TODO_ENUM(TodoHighlightColor, 4, {TodoHighlightColor::blue, "blue"},
                   {TodoHighlightColor::purple, "purple"}, {TodoHighlightColor::orange, "orange"},
                   {TodoHighlightColor::green, "green"})
TARROWIN_TODO_ENUM(TodoTaskFilter, 3, {TodoTaskFilter::all, "all"}, {TodoTaskFilter::pending, "pending"},
                   {TodoTaskFilter::completed, "completed"})
#undef TARROWIN_TODO_ENUM

template <typename E>
QList<E> todoAllCases()
{
    QList<E> cases;
    for (const auto &[value, raw] : TodoEnum<E>::table)
        cases.append(value);
    return cases;
}

template <typename E>
QString todoRawValue(E value)
{
    for (const auto &[v, raw] : TodoEnum<E>::table) {
        if (v == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

template <typename E>
std::optional<E> todoFromRawValue(const QString &raw)
{
    for (const auto &[v, r] : TodoEnum<E>::table) {
        if (raw == QLatin1String(r))
            return v;
    }
    return std::nullopt;
}

// TodoPriority is integer-valued.
QList<TodoPriority> todoAllPriorities();
inline int todoRawValue(TodoPriority p) { return int(p); }
std::optional<TodoPriority> todoPriorityFromRawValue(int raw);

// The category's tag word ("工作", "生活", "学习", "重要"); nothing for none.
std::optional<QString> todoCategoryTagText(TodoCategory category);
// The priority's tag word ("重要", "紧急"); nothing for normal.
std::optional<QString> todoPriorityTagText(TodoPriority priority);
// The tags a new reminder carries: the category's tag word, then the
// priority's, joined by one space.
QString todoTagsText(TodoCategory category, TodoPriority priority);
// Reads the tags back from notes by plain substring search: "#工作" → work,
// "#生活" → life, "#学习" → study, "#重要" → important, tested in this order.
TodoCategory todoCategoryResolved(const std::optional<QString> &notes);
// "#紧急" → urgent, else "#重要" → important, else normal.
TodoPriority todoPriorityResolved(const std::optional<QString> &notes);
// "重要" is the important category's word and the important priority's
// word; one "#重要" in notes alone is read as both. A task made here also
// stores its category as CATEGORIES and its priority as PRIORITY, which
// tell which one a single "#重要" is, so that every pair reads back as it
// was made: with no CATEGORIES and a PRIORITY of important it is the
// priority only; with CATEGORIES naming 重要 and no PRIORITY the category
// only. Twice ("#重要 #重要") it is both.

// How priority and category cross with other clients of the reminders
// (todoman, calendar servers), which keep them in PRIORITY and CATEGORIES.
// The tag words in the notes stay what decides; these are read only when
// the notes carry no tag, and the priority is also written as PRIORITY.
// One table (RFC 5545's three levels; todoman shows them as !!!, !!, !):
//
//   PRIORITY   read as      written for
//   1 … 4      urgent       urgent: 1
//   5          important    important: 5
//   6 … 9      normal       —
//   0, none    normal       normal: no PRIORITY
TodoPriority todoPriorityFromStored(int priority);
int todoStoredPriority(TodoPriority priority);
// The first category (in the order work, life, study, important) one of
// `categories` names by its tag word ("工作") or raw value ("work", in any
// letter case); none when no value names one.
TodoCategory todoCategoryFromStored(const QStringList &categories);
// Category and priority of a reminder: from the notes' tags (a single
// "#重要" as above), else from what other clients stored (CATEGORIES,
// PRIORITY).
TodoCategory todoCategoryOf(const std::optional<QString> &notes, const QStringList &categories, int priority);
TodoPriority todoPriorityOf(const std::optional<QString> &notes, int priority, const QStringList &categories);

// What a to-do says: its texts, when it is due and how it is marked. The
// to-do page's new-task sheet hands one over as it was typed (not
// normalised); a task holds it normalised.
struct TodoTaskDraft {
    QString title;
    QString notes;
    QDateTime date;
    std::optional<QDateTime> dueTime;
    bool hasAlarm = false;
    QString location;
    TodoCategory category = TodoCategory::none;
    TodoPriority priority = TodoPriority::normal;
    friend bool operator==(const TodoTaskDraft &, const TodoTaskDraft &) = default;
};

// One to-do as the application shows it. `id` is its identity in every
// view: for a task read from a reminder it is made from the reminder's
// identifier and occurrence (`todoTaskIdentity`), so the same task has the
// same id on every read, also when its time moves; a repeating reminder's
// next occurrence (another reminder) is another task; a task made in
// memory gets a fresh one.
// `reminderIdentifier` is the stable key of the reminder behind it. `date`
// is always a start of day; `dueTime` the full due moment when the task has
// a time of day.
struct TodoTask : TodoTaskDraft {
    QUuid id;
    std::optional<QString> reminderIdentifier;
    bool isCompleted = false;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;

    // Backed by a reminder (an identifier that is present and not empty).
    bool hasReminder() const { return reminderIdentifier && !reminderIdentifier->isEmpty(); }
    friend bool operator==(const TodoTask &, const TodoTask &) = default;
};

// The id of the task read from the reminder `identifier` at `occurrence`
// (see ReminderRecord::occurrence): the same on every read.
QUuid todoTaskIdentity(const QString &identifier, const QString &occurrence);

// One cell of the to-do page's date strip.
struct TodoDayItem {
    QDateTime date;
    int taskCount = 0;
    bool isSelected = false;
    friend bool operator==(const TodoDayItem &, const TodoDayItem &) = default;
};

// One row of the island card's lists; `time` is "HH:mm" of the due time in
// the list's calendar, empty for an all-day task.
struct TodoSchedulePreviewItem {
    QUuid id;
    std::optional<QString> reminderIdentifier;
    QString title;
    QDateTime date;
    QString time;
    TodoCategory category = TodoCategory::none;
    TodoPriority priority = TodoPriority::normal;
    bool isCompleted = false;
    std::optional<QDateTime> completedAt;

    static TodoSchedulePreviewItem from(const TodoTask &task, const Calendar &calendar);
    friend bool operator==(const TodoSchedulePreviewItem &, const TodoSchedulePreviewItem &) = default;
};

// The to-do page's colours; `orange` is its accent.
namespace TodoStyle {
const DynamicColor &pageBackground();
const DynamicColor &orange();
const DynamicColor &primaryText();
const DynamicColor &secondaryText();
} // namespace TodoStyle

// True when `a` goes before `b`: pending before completed, then by the
// sort mode (the time key is the due time, else the start of the day; ties
// by creation time, ascending in every mode). A strict weak order.
bool compareTodoTasks(const TodoTask &a, const TodoTask &b, TodoSortMode sortMode, const Calendar &calendar);
// The tasks of one day (today when `showTodayOnly`), completed ones only
// when `showCompleted`, sorted.
QList<TodoTask> selectedTodoTasks(const QList<TodoTask> &tasks, const QDateTime &on, const QDateTime &today,
                                  bool showTodayOnly, bool showCompleted, TodoSortMode sortMode,
                                  const Calendar &calendar);
// The completed tasks, most recently completed first (creation time when a
// task has no completion time).
QList<TodoTask> completedTodoTasks(const QList<TodoTask> &tasks, TodoSortMode sortMode, const Calendar &calendar);
