/*
 * Checks the rules behind a to-do task: reading category and priority from notes and stored
 * values, converting enums to and from raw values, ordering two tasks, and picking the tasks a
 * list shows. The larger rule sets are tables walked in a loop, so a new rule usually means a new
 * row, and the streamed text names the row that failed. Tasks come from makeTask with fixed dates
 * in the Shanghai zone, so the machine's own date and time zone play no part.
 */
#include <gtest/gtest.h>

#include "todo/TodoTask.h"
#include "todo/todo_support.h"

namespace {

const QDate day(2026, 3, 4);

TEST(TodoTaskTest, HashtagsReadBack)
{
    // The rows pin a fixed precedence, not text order: life beats study though it comes second,
    // and in the longest row work wins from the front. A lone #重要 sets category and priority
    // together, but beside #工作 it sets only the priority. #工作室 still counts as work, since a tag
    // matches even when more text follows it.
    const struct {
        std::optional<QString> notes;
        TodoCategory category;
        TodoPriority priority;
    } cases[] = {
        {QStringLiteral("#重要"), TodoCategory::important, TodoPriority::important},
        {QStringLiteral("#紧急"), TodoCategory::none, TodoPriority::urgent},
        {std::nullopt, TodoCategory::none, TodoPriority::normal},
        {QStringLiteral("#学习 then #生活"), TodoCategory::life, TodoPriority::normal},
        {QStringLiteral("#生活 #工作"), TodoCategory::work, TodoPriority::normal},
        {QStringLiteral("带伞\n#工作 #重要 #学习"), TodoCategory::work, TodoPriority::important},
        {QStringLiteral("#工作室 #紧急 #重要"), TodoCategory::work, TodoPriority::urgent},
        {QStringLiteral("工作 重要"), TodoCategory::none, TodoPriority::normal},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(todoCategoryResolved(c.notes), c.category) << c.notes.value_or("<none>").toStdString();
        EXPECT_EQ(todoPriorityResolved(c.notes), c.priority) << c.notes.value_or("<none>").toStdString();
    }
}

// Other clients' PRIORITY and CATEGORIES count only where the notes carry
// no tag; one table both ways (RFC 5545's three levels).
TEST(TodoTaskTest, StoredPriorityAndCategoriesWhereTheNotesHaveNoTag)
{
    const struct {
        int stored;
        TodoPriority read;
    } levels[] = {{0, TodoPriority::normal}, {1, TodoPriority::urgent}, {4, TodoPriority::urgent},
                  {5, TodoPriority::important}, {6, TodoPriority::normal}, {9, TodoPriority::normal},
                  {10, TodoPriority::normal}, {-1, TodoPriority::normal}};
    for (const auto &c : levels)
        EXPECT_EQ(todoPriorityFromStored(c.stored), c.read) << c.stored;
    // Several stored numbers read as urgent, but the single one written must read back as urgent
    // too, or a priority would change on a round trip.
    for (TodoPriority p : todoAllPriorities())
        EXPECT_EQ(todoPriorityFromStored(todoStoredPriority(p)), p) << "written as read back";
    EXPECT_EQ(todoStoredPriority(TodoPriority::normal), 0);

    // Stored names match differently from tags. Life and STUDY are read whatever their letter
    // case, and unknown names such as 购物 are passed over. A name must match whole: 工作室 gives none
    // here, although #工作室 in the notes gives work.
    const struct {
        std::optional<QString> notes;
        int stored;
        QStringList categories;
        TodoCategory category;
        TodoPriority priority;
    } cases[] = {
        {std::nullopt, 1, {"工作", "季度"}, TodoCategory::work, TodoPriority::urgent},
        {QStringLiteral("带伞"), 5, {"购物", "Life"}, TodoCategory::life, TodoPriority::important},
        {QString(), 9, {"Shopping", "STUDY"}, TodoCategory::study, TodoPriority::normal},
        {QString(), 0, {"生活", "工作"}, TodoCategory::work, TodoPriority::normal},
        {QString(), 0, {"工作室", "重要事项"}, TodoCategory::none, TodoPriority::normal},
        // The tags decide, each on its own.
        {QStringLiteral("#紧急"), 9, {"生活"}, TodoCategory::life, TodoPriority::urgent},
        {QStringLiteral("#学习"), 1, {"工作"}, TodoCategory::study, TodoPriority::urgent},
        {QStringLiteral("#重要"), 1, {"工作"}, TodoCategory::important, TodoPriority::important},
    };
    // In the last row #重要 overrides the stored 1, so the priority drops from urgent to important.
    // #紧急 names no category, so there the stored 生活 still decides that half.
    for (const auto &c : cases) {
        EXPECT_EQ(todoCategoryOf(c.notes, c.categories, c.stored), c.category) << c.categories.join(',').toStdString();
        EXPECT_EQ(todoPriorityOf(c.notes, c.stored, c.categories), c.priority) << c.stored;
    }
}

// Letter case counts in raw text, and a miss gives an empty optional instead of a default, which
// leaves any fallback to the caller.
TEST(TodoTaskTest, RawValuesMatchExactly)
{
    EXPECT_EQ(todoFromRawValue<TodoSortMode>("timeDesc"), TodoSortMode::timeDesc);
    EXPECT_EQ(todoFromRawValue<TodoSortMode>("TimeDesc"), std::nullopt);
    EXPECT_EQ(todoFromRawValue<TodoCategory>(""), std::nullopt);
    EXPECT_EQ(todoFromRawValue<TodoDefaultRange>("selectedDate"), TodoDefaultRange::selectedDate);
    EXPECT_EQ(todoFromRawValue<TodoHighlightColor>("green"), TodoHighlightColor::green);
    EXPECT_EQ(todoFromRawValue<TodoTaskFilter>("completed"), TodoTaskFilter::completed);
    // The raw scale is not the stored one: urgent is raw 2, while a stored 1 or 4 reads as urgent.
    EXPECT_EQ(todoPriorityFromRawValue(2), TodoPriority::urgent);
    EXPECT_EQ(todoPriorityFromRawValue(3), std::nullopt);
    EXPECT_EQ(todoAllCases<TodoCategory>().size(), 5);
    EXPECT_EQ(todoRawValue(TodoCategory::important), "important");
    EXPECT_EQ(todoCategoryTagText(TodoCategory::study), QStringLiteral("学习"));
    EXPECT_EQ(todoCategoryTagText(TodoCategory::none), std::nullopt);
}

TEST(TodoTaskTest, ComparatorOrdersByMode)
{
    const Calendar cal = shanghaiCalendar();
    // The last argument is the creation minute, chosen to disagree with the due times so that a
    // row shows which key decided. Against eightEarly (minute 10), this all-day task (minute 50)
    // comes first by time and second by creation.
    TodoTask allDayLate = makeTask("all-day, created later", day, -1, 0, 50);
    TodoTask eightEarly = makeTask("08:00, created earlier", day, 8, 0, 10);
    TodoTask allDayEarly = makeTask("all-day, created first", day, -1, 0, 5);
    TodoTask sameTimeA = makeTask("10:00 a", day, 10, 0, 1);
    TodoTask sameTimeB = makeTask("10:00 b", day, 10, 0, 2);
    TodoTask urgentLate = makeTask("urgent 23:00", day, 23, 0, 3);
    urgentLate.priority = TodoPriority::urgent;
    TodoTask importantEarly = makeTask("important 07:00", day, 7, 0, 4);
    importantEarly.priority = TodoPriority::important;
    // All-day and created at minute 0, this task would lead by time or by creation if completed
    // tasks did not go behind pending ones.
    TodoTask done = makeTask("completed 00:00", day, -1, 0, 0);
    done.isCompleted = true;

    // The table holds references, so the tasks above must outlive it. Equal due times fall back to
    // earlier creation even in timeDesc. The last row compares a task with itself and must give
    // false, because std::sort requires a strict ordering.
    const struct {
        const TodoTask &a;
        const TodoTask &b;
        TodoSortMode mode;
        bool aFirst;
    } cases[] = {
        {allDayLate, eightEarly, TodoSortMode::timeAsc, true},
        {allDayEarly, allDayLate, TodoSortMode::timeAsc, true},
        {sameTimeA, sameTimeB, TodoSortMode::timeDesc, true},
        {sameTimeB, sameTimeA, TodoSortMode::timeDesc, false},
        {urgentLate, sameTimeA, TodoSortMode::timeDesc, true},
        {urgentLate, importantEarly, TodoSortMode::priority, true},
        {importantEarly, sameTimeA, TodoSortMode::priority, true},
        {eightEarly, allDayLate, TodoSortMode::createdAt, true},
        {done, eightEarly, TodoSortMode::timeAsc, false},
        {done, eightEarly, TodoSortMode::timeDesc, false},
        {done, eightEarly, TodoSortMode::priority, false},
        {eightEarly, done, TodoSortMode::createdAt, true},
        {sameTimeA, sameTimeA, TodoSortMode::timeAsc, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compareTodoTasks(c.a, c.b, c.mode, cal), c.aFirst)
            << c.a.title.toStdString() << " vs " << c.b.title.toStdString() << " in " << todoRawValue(c.mode).toStdString();
    }
}

TEST(TodoTaskTest, SelectedTasksKeepOneCalendarDay)
{
    const Calendar cal = shanghaiCalendar();
    // The times force a comparison by calendar day, not by distance from 18:00: "next day" is only
    // six hours away from it, while "early" is almost eighteen.
    TodoTask late = makeTask("late", day, 23, 30);
    TodoTask early = makeTask("early", day, 0, 15);
    TodoTask other = makeTask("next day", day.addDays(1), 0, 0);
    TodoTask done = makeTask("done", day, 9, 0);
    done.isCompleted = true;
    const QList<TodoTask> all {late, other, done, early};
    const QDateTime onDay = shanghaiTime(2026, 3, 4, 18, 0);
    const QDateTime today = shanghaiTime(2026, 3, 5, 8, 0);

    auto titles = [](const QList<TodoTask> &tasks) {
        QStringList t;
        for (const auto &task : tasks)
            t << task.title;
        return t;
    };
    // The first flag replaces the chosen day with today, here 5 March; the second lets completed
    // tasks in. "done" is due at 09:00 yet follows "late" at 23:30, since completed tasks sort
    // last.
    EXPECT_EQ(titles(selectedTodoTasks(all, onDay, today, false, false, TodoSortMode::timeAsc, cal)),
              QStringList({"early", "late"}));
    EXPECT_EQ(titles(selectedTodoTasks(all, onDay, today, false, true, TodoSortMode::timeAsc, cal)),
              QStringList({"early", "late", "done"}));
    EXPECT_EQ(titles(selectedTodoTasks(all, onDay, today, true, true, TodoSortMode::timeAsc, cal)),
              QStringList({"next day"}));
}

TEST(TodoTaskTest, CompletedTasksMostRecentFirst)
{
    const Calendar cal = shanghaiCalendar();
    TodoTask yesterday = makeTask("yesterday", day, 9, 0, 1);
    yesterday.isCompleted = true;
    yesterday.completedAt = shanghaiTime(2026, 3, 3, 20, 0);
    TodoTask today = makeTask("today", day, 9, 0, 2);
    today.isCompleted = true;
    today.completedAt = shanghaiTime(2026, 3, 4, 8, 0);
    // Without a completion time the creation time stands in: 07:00 on 4 March falls between 08:00
    // that day and 20:00 the day before, so this task lands in the middle.
    TodoTask noDate = makeTask("no completion date", day, 9, 0, 0);
    noDate.isCompleted = true;
    noDate.createdAt = shanghaiTime(2026, 3, 4, 7, 0);
    TodoTask pending = makeTask("pending", day);
    // The order must not change with the sort mode, as this list goes by completion time.
    for (TodoSortMode mode : todoAllCases<TodoSortMode>()) {
        const QList<TodoTask> result = completedTodoTasks({yesterday, pending, noDate, today}, mode, cal);
        ASSERT_EQ(result.size(), 3);
        EXPECT_EQ(result[0].title, "today");
        EXPECT_EQ(result[1].title, "no completion date");
        EXPECT_EQ(result[2].title, "yesterday");
    }
}

TEST(TodoTaskTest, PreviewItemTime)
{
    const Calendar cal = shanghaiCalendar();
    EXPECT_EQ(TodoSchedulePreviewItem::from(makeTask("t", day, 7, 5), cal).time, "07:05");
    EXPECT_EQ(TodoSchedulePreviewItem::from(makeTask("t", day), cal).time, "");
    TodoTask task = makeTask("copied", day, 23, 59);
    task.reminderIdentifier = "tasks/1";
    const TodoSchedulePreviewItem item = TodoSchedulePreviewItem::from(task, cal);
    EXPECT_EQ(item.id, task.id);
    EXPECT_EQ(item.reminderIdentifier, task.reminderIdentifier);
    EXPECT_EQ(item.time, "23:59");
}

} // namespace
