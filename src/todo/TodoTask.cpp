/*
 * Converts to-do categories and priorities between hashtags in notes, stored values and
 * enumeration cases, and filters and orders task lists. Reading favours the hashtags; stored
 * values step in when no tag applies, and also settle what a lone "#重要" means, since category and
 * priority share that word. The list functions filter first and then sort with one shared
 * comparator. The functions keep no changing state, so results depend only on the arguments.
 */
#include "todo/TodoTask.h"

#include "kit/AppColor.h"

#include <QStringList>

#include <algorithm>

QList<TodoPriority> todoAllPriorities()
{
    return {TodoPriority::normal, TodoPriority::important, TodoPriority::urgent};
}

std::optional<TodoPriority> todoPriorityFromRawValue(int raw)
{
    // Checked before the cast, which would otherwise produce a value that names no case.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return TodoPriority(raw);
}

std::optional<QString> todoCategoryTagText(TodoCategory category)
{
    switch (category) {
    case TodoCategory::none: return std::nullopt;
    case TodoCategory::work: return QStringLiteral("工作");
    case TodoCategory::life: return QStringLiteral("生活");
    case TodoCategory::study: return QStringLiteral("学习");
    case TodoCategory::important: return QStringLiteral("重要");
    }
    return std::nullopt;
}

std::optional<QString> todoPriorityTagText(TodoPriority priority)
{
    switch (priority) {
    case TodoPriority::normal: return std::nullopt;
    case TodoPriority::important: return QStringLiteral("重要");
    case TodoPriority::urgent: return QStringLiteral("紧急");
    }
    return std::nullopt;
}

// Important with important gives "重要 重要", the doubled form that reads as both; none with normal
// gives an empty string.
QString todoTagsText(TodoCategory category, TodoPriority priority)
{
    QStringList words;
    if (const auto tag = todoCategoryTagText(category))
        words.append(*tag);
    if (const auto tag = todoPriorityTagText(priority))
        words.append(*tag);
    return words.join(QLatin1Char(' '));
}

TodoCategory todoCategoryResolved(const std::optional<QString> &notes)
{
    const QString text = notes.value_or(QString());
    // The list order decides when notes hold several tags: "#学习 #工作" gives work. The none case
    // must stay out, as it has no tag text to dereference.
    for (TodoCategory c : {TodoCategory::work, TodoCategory::life, TodoCategory::study, TodoCategory::important}) {
        if (text.contains(u'#' + *todoCategoryTagText(c)))
            return c;
    }
    return TodoCategory::none;
}

TodoPriority todoPriorityResolved(const std::optional<QString> &notes)
{
    const QString text = notes.value_or(QString());
    // Tested first, so urgent wins when both tags are present.
    if (text.contains(QStringLiteral("#紧急")))
        return TodoPriority::urgent;
    if (text.contains(QStringLiteral("#重要")))
        return TodoPriority::important;
    return TodoPriority::normal;
}

TodoPriority todoPriorityFromStored(int priority)
{
    if (priority >= 1 && priority <= 4)
        return TodoPriority::urgent;
    if (priority == 5)
        return TodoPriority::important;
    return TodoPriority::normal;
}

// Reading and writing back normalises the number: 3 reads as urgent and is written as 1, 7 reads
// as normal and is written as 0.
int todoStoredPriority(TodoPriority priority)
{
    switch (priority) {
    case TodoPriority::urgent: return 1;
    case TodoPriority::important: return 5;
    case TodoPriority::normal: return 0;
    }
    return 0;
}

TodoCategory todoCategoryFromStored(const QStringList &categories)
{
    // The outer loop runs over categories, so their order decides and not that of the stored list:
    // {"study", "work"} gives work.
    for (TodoCategory c : {TodoCategory::work, TodoCategory::life, TodoCategory::study, TodoCategory::important}) {
        for (const QString &value : categories) {
            const QString word = value.trimmed();
            if (word == *todoCategoryTagText(c) || word.compare(todoRawValue(c), Qt::CaseInsensitive) == 0)
                return c;
        }
    }
    return TodoCategory::none;
}

namespace {

const QString importantTag = QStringLiteral("#重要");

bool namesImportant(const QStringList &categories)
{
    return std::any_of(categories.begin(), categories.end(), [](const QString &value) {
        const QString word = value.trimmed();
        return word == QStringLiteral("重要") || word.compare(QStringLiteral("important"), Qt::CaseInsensitive) == 0;
    });
}

// What a single "#重要" stands for on a task with these stored values.
enum class ImportantTag { both, priorityOnly, categoryOnly };

// Weighs the stored values only for exactly one tag; any other count, or stored values that don't
// single out one meaning, gives both.
ImportantTag importantTagOf(const QString &notes, const QStringList &categories, int priority)
{
    if (notes.count(importantTag) != 1)
        return ImportantTag::both;
    // Blank entries don't count, so a list holding only spaces is treated as having no categories.
    const bool hasCategories = std::any_of(categories.begin(), categories.end(),
                                           [](const QString &c) { return !c.trimmed().isEmpty(); });
    if (!hasCategories && todoPriorityFromStored(priority) == TodoPriority::important)
        return ImportantTag::priorityOnly;
    // Requires exactly 0, not merely a number that reads as normal: with 7 stored the tag still
    // means both.
    if (namesImportant(categories) && priority == 0)
        return ImportantTag::categoryOnly;
    return ImportantTag::both;
}

} // namespace

TodoCategory todoCategoryOf(const std::optional<QString> &notes, const QStringList &categories, int priority)
{
    const QString text = notes.value_or(QString());
    TodoCategory tagged = todoCategoryResolved(notes);
    // With notes "#重要", no categories and priority 5, the tag belongs to the priority. It is
    // dropped here, and the stored lookup below then yields none.
    if (tagged == TodoCategory::important && importantTagOf(text, categories, priority) == ImportantTag::priorityOnly)
        tagged = TodoCategory::none;
    return tagged != TodoCategory::none ? tagged : todoCategoryFromStored(categories);
}

TodoPriority todoPriorityOf(const std::optional<QString> &notes, int priority, const QStringList &categories)
{
    const QString text = notes.value_or(QString());
    if (text.contains(QStringLiteral("#紧急")))
        return TodoPriority::urgent;
    if (text.contains(importantTag)) {
        if (importantTagOf(text, categories, priority) != ImportantTag::categoryOnly)
            return TodoPriority::important;
        return TodoPriority::normal; // the tag is the category's; no PRIORITY
    }
    return todoPriorityFromStored(priority);
}

TodoSchedulePreviewItem TodoSchedulePreviewItem::from(const TodoTask &task, const Calendar &calendar)
{
    TodoSchedulePreviewItem item;
    item.id = task.id;
    item.reminderIdentifier = task.reminderIdentifier;
    item.title = task.title;
    item.date = task.date;
    // Without a valid due time the text stays empty; otherwise it is zero-padded, as in "09:05".
    if (task.dueTime && task.dueTime->isValid()) {
        const QTime t = calendar.timeOfDay(*task.dueTime);
        item.time = QString::asprintf("%02d:%02d", t.hour(), t.minute());
    }
    item.category = task.category;
    item.priority = task.priority;
    item.isCompleted = task.isCompleted;
    item.completedAt = task.completedAt;
    return item;
}

namespace TodoStyle {
const DynamicColor &pageBackground() { return AppColor::pageBackground(); }
const DynamicColor &orange()
{
    // Held in a static so that the returned reference outlives the call.
    static const DynamicColor color(AppColor::todoOrange());
    return color;
}
const DynamicColor &primaryText() { return AppColor::textPrimary(); }
const DynamicColor &secondaryText() { return AppColor::textSecondary(); }
} // namespace TodoStyle

bool compareTodoTasks(const TodoTask &a, const TodoTask &b, TodoSortMode sortMode, const Calendar &)
{
    // Comes before the mode is looked at, so completed tasks sink to the end even in descending
    // order.
    if (a.isCompleted != b.isCompleted)
        return !a.isCompleted;
    // An all-day task uses its start of day, so it precedes a 09:00 task of the same day in
    // ascending order and follows it in descending.
    const QDateTime keyA = a.dueTime.value_or(a.date);
    const QDateTime keyB = b.dueTime.value_or(b.date);
    auto timeAscending = [&] { return keyA == keyB ? a.createdAt < b.createdAt : keyA < keyB; };
    switch (sortMode) {
    case TodoSortMode::timeAsc: return timeAscending();
    // Written out rather than negating timeAscending(), which would be true both ways round for
    // equal tasks and break the strict ordering std::stable_sort needs.
    case TodoSortMode::timeDesc: return keyA == keyB ? a.createdAt < b.createdAt : keyA > keyB;
    case TodoSortMode::priority:
        if (a.priority != b.priority)
            return int(a.priority) > int(b.priority);
        return timeAscending();
    case TodoSortMode::createdAt: return a.createdAt < b.createdAt;
    }
    return false;
}

QList<TodoTask> selectedTodoTasks(const QList<TodoTask> &tasks, const QDateTime &on, const QDateTime &today,
                                  bool showTodayOnly, bool showCompleted, TodoSortMode sortMode,
                                  const Calendar &calendar)
{
    const QDateTime day = showTodayOnly ? today : on;
    QList<TodoTask> result;
    for (const TodoTask &task : tasks) {
        // The day is matched on the task's date, not its due time.
        if (calendar.isSameDay(task.date, day) && (showCompleted || !task.isCompleted))
            result.append(task);
    }
    // Stable, so tasks that compare equal keep their input order.
    std::stable_sort(result.begin(), result.end(), [&](const TodoTask &a, const TodoTask &b) {
        return compareTodoTasks(a, b, sortMode, calendar);
    });
    return result;
}

QList<TodoTask> completedTodoTasks(const QList<TodoTask> &tasks, TodoSortMode sortMode, const Calendar &calendar)
{
    QList<TodoTask> result;
    for (const TodoTask &task : tasks) {
        if (task.isCompleted)
            result.append(task);
    }
    std::stable_sort(result.begin(), result.end(), [&](const TodoTask &a, const TodoTask &b) {
        const QDateTime keyA = a.completedAt.value_or(a.createdAt);
        const QDateTime keyB = b.completedAt.value_or(b.createdAt);
        if (keyA != keyB)
            return keyA > keyB;
        // Reached only on equal moments. Both tasks are completed here, so the comparator goes
        // straight to the sort mode.
        return compareTodoTasks(a, b, sortMode, calendar);
    });
    return result;
}

QUuid todoTaskIdentity(const QString &identifier, const QString &occurrence)
{
    // A name-based UUID in a namespace of our own.
    static const QUuid space(QStringLiteral("{3f0b8a52-6c1e-4d8e-9b7a-5d2c41e07a93}"));
    // A version 5 UUID is a hash of namespace and name, so equal input gives an equal id. The
    // newline keeps "ab" with "c" apart from "a" with "bc". Changing the separator or the
    // namespace would change the ids of existing tasks.
    return QUuid::createUuidV5(space, identifier + u'\n' + occurrence);
}
