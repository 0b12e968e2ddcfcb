/*
 * Drives the to-do view model and the card settings store without a window. The model is seeded
 * with a fixed Wednesday; tests then feed it tasks, drafts and later dates and read back the
 * selected day, the strip of days and the task list. Completion runs through two closures: one
 * asks the reminder, whose answer the test holds back, and the other receives the result. The
 * settings tests write keys to a store in a temporary folder and check what storage objects on top
 * of it read.
 */
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "todo/TodoCardSettings.h"
#include "todo/TodoViewModel.h"
#include "todo/todo_support.h"

namespace {

class TodoViewModelTest : public ::testing::Test {
protected:
    // Wednesday 4 March 2026, 10:00 in Shanghai.
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 4, 10, 0)};
    TodoViewModel model {shanghaiTime(2026, 3, 4, 10, 0), shanghaiCalendar()};

    // makeTask gives each task a new random id, so two tasks built with the same identifier still
    // differ in id. completedAt stays unset even when completed is true.
    TodoTask backed(const QString &title, const QString &identifier, bool completed = false)
    {
        TodoTask t = makeTask(title, QDate(2026, 3, 4), 9);
        t.reminderIdentifier = identifier;
        t.isCompleted = completed;
        return t;
    }
};

TEST_F(TodoViewModelTest, WednesdaySeedAnchorsTheStripOnSunday)
{
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 4));
    EXPECT_EQ(model.visibleStartDate(), shanghaiTime(2026, 3, 1));
    const QList<TodoDayItem> items = model.dayItems();
    // The strip holds 365 days on either side of its Sunday: 365 + 1 + 365 = 731. Index 365 is
    // therefore 1 March, and 365 + 3 the selected Wednesday.
    ASSERT_EQ(items.size(), 731);
    EXPECT_EQ(items.first().date, shanghaiCalendar().addDays(shanghaiTime(2026, 3, 1), -365));
    EXPECT_EQ(items.last().date, shanghaiCalendar().addDays(shanghaiTime(2026, 3, 1), 365));
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const TodoDayItem &i) { return i.isSelected; }), 1);
    EXPECT_TRUE(items[365 + 3].isSelected);
}

TEST_F(TodoViewModelTest, DayItemsCountEveryTaskOfTheDay)
{
    TodoTask done = makeTask("done", QDate(2026, 3, 4), 8);
    done.isCompleted = true;
    model.replaceTasks({makeTask("a", QDate(2026, 3, 4), 23), done, makeTask("b", QDate(2026, 3, 6))});
    const QList<TodoDayItem> items = model.dayItems();
    // Completed tasks count towards their day, so 4 March has two. inProgressCount spans the days
    // but leaves completed tasks out, which gives "a" and "b".
    EXPECT_EQ(items[365 + 3].taskCount, 2);
    EXPECT_EQ(items[365 + 5].taskCount, 1);
    EXPECT_EQ(items[365 + 4].taskCount, 0);
    EXPECT_EQ(model.inProgressCount(), 2);
}

TEST_F(TodoViewModelTest, DaysAndWindow)
{
    model.selectDate(shanghaiTime(2026, 3, 9, 18, 30));
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 9));

    // A refresh moves the selection only when the day has changed. At 23:00 on the seeded day the
    // 9th stays selected; five minutes into the 12th the selection jumps there and the strip
    // restarts at Sunday the 8th.
    model.refreshForCurrentDate(shanghaiTime(2026, 3, 4, 23, 0));
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 9)) << "same day: the user's selection stays";
    model.refreshForCurrentDate(shanghaiTime(2026, 3, 12, 0, 5));
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 12));
    EXPECT_EQ(model.currentDate(), shanghaiTime(2026, 3, 12));
    EXPECT_EQ(model.visibleStartDate(), shanghaiTime(2026, 3, 8));
}

TEST_F(TodoViewModelTest, AddTaskTrimsSelectsAndBringsTheDayIntoView)
{
    // A title of nothing but white space is refused as a whole, so the selected day must not
    // follow this draft to 2028 either.
    TodoTaskDraft blank;
    blank.title = "  \n\t ";
    blank.date = shanghaiTime(2028, 5, 5);
    model.addTask(blank, std::nullopt);
    EXPECT_TRUE(model.tasks().isEmpty());
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 4));

    TodoTaskDraft near;
    near.title = "  买菜 \n";
    near.notes = " 带伞 ";
    near.date = shanghaiTime(2026, 3, 20, 15, 0);
    model.addTask(near, QStringLiteral("tasks/1"));
    ASSERT_EQ(model.tasks().size(), 1);
    EXPECT_EQ(model.tasks()[0].title, "买菜");
    EXPECT_EQ(model.tasks()[0].notes, "带伞");
    EXPECT_EQ(model.tasks()[0].date, shanghaiTime(2026, 3, 20));
    EXPECT_EQ(model.tasks()[0].createdAt, clock.wallClock());
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2026, 3, 20));
    // 20 March lies within the 365 days after the strip's Sunday, so only the selection moves. 8
    // March 2028 lies beyond them, so there the strip starts anew at the Sunday before, 5 March
    // 2028.
    EXPECT_EQ(model.visibleStartDate(), shanghaiTime(2026, 3, 1));

    TodoTaskDraft far = near;
    far.date = shanghaiTime(2028, 3, 8, 9, 0); // a Wednesday two years on
    model.addTask(far, std::nullopt);
    EXPECT_EQ(model.selectedDate(), shanghaiTime(2028, 3, 8));
    EXPECT_EQ(model.visibleStartDate(), shanghaiTime(2028, 3, 5));
}

TEST_F(TodoViewModelTest, ReplaceKeepsIdsOfTheSameReminder)
{
    const TodoTask first = backed("a", "tasks/a");
    const TodoTask local = makeTask("local", QDate(2026, 3, 4));
    model.replaceTasks({first, local});

    // Both tasks come back with fresh ids. The reminder identifier ties the renamed task to its
    // old id; the local one has no identifier, so it keeps its new id although title and date
    // match. The order is that of the new list.
    TodoTask again = backed("a renamed", "tasks/a");
    TodoTask localAgain = makeTask("local", QDate(2026, 3, 4));
    model.replaceTasks({localAgain, again});
    ASSERT_EQ(model.tasks().size(), 2);
    EXPECT_EQ(model.tasks()[0].id, localAgain.id);
    EXPECT_EQ(model.tasks()[1].id, first.id);
    EXPECT_EQ(model.tasks()[1].title, "a renamed");
}

struct CompletionCase {
    const char *name;
    bool completed;
    bool backedByReminder;
    std::optional<bool> answer; // nothing: the closure must not be asked
    // The task is removed between question and answer; expectedCompleted is then not checked.
    bool goneDuringTheWait;
    bool expectedResult;
    bool expectedCompleted;
};

TEST_F(TodoViewModelTest, CompleteTask)
{
    const CompletionCase cases[] = {
        {"pending, reminder saved", false, true, true, false, true, true},
        {"pending, reminder refused", false, true, false, false, false, false},
        {"pending, gone during the wait", false, true, true, true, false, false},
        {"pending, local only", false, false, std::nullopt, false, true, true},
        {"completed, reminder reopened", true, true, true, false, true, false},
        {"completed, reopening refused", true, true, false, false, false, true},
        {"completed, local only", true, false, std::nullopt, false, true, false},
    };
    for (const CompletionCase &c : cases) {
        TodoTask task = c.backedByReminder ? backed("t", "tasks/t", c.completed) : makeTask("t", QDate(2026, 3, 4));
        task.isCompleted = c.completed;
        model.replaceTasks({task});
        // Read from the model, not from the task: the cases share tasks/t, so a later case's task
        // can take over the id the model already held for that reminder.
        const QUuid id = model.tasks()[0].id;
        QStringList asked;
        // Keeps the reminder's reply so that the test can answer after completeTask has returned.
        TodoViewModel::Reply pending;
        std::optional<bool> result;
        model.completeTask(
            id,
            [&](const QString &identifier, bool wantsCompleted, TodoViewModel::Reply reply) {
                asked << QStringLiteral("%1 → %2").arg(identifier).arg(wantsCompleted);
                pending = reply;
            },
            [&](bool ok) { result = ok; });
        // Asks whether there is an answer, not whether it is true: a refusal is an answer of false
        // and takes this branch too.
        if (c.answer) {
            // arg writes the bool as 1 or 0, so a pending task must ask "tasks/t → 1" and a
            // completed one "tasks/t → 0".
            ASSERT_EQ(asked, QStringList {QStringLiteral("tasks/t → %1").arg(!c.completed)}) << c.name;
            EXPECT_FALSE(result) << c.name << ": nothing changes before the answer";
            if (c.goneDuringTheWait)
                model.replaceTasks({});
            pending(*c.answer);
        } else {
            EXPECT_TRUE(asked.isEmpty()) << c.name;
        }
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.expectedResult) << c.name;
        if (!c.goneDuringTheWait) {
            EXPECT_EQ(model.tasks()[0].isCompleted, c.expectedCompleted) << c.name;
            // A time is expected only when a pending task was completed. After a refused reopening
            // the task is still completed, but it was built without a time, so there is none.
            EXPECT_EQ(model.tasks()[0].completedAt.has_value(), c.expectedCompleted && !c.completed) << c.name;
        }
    }
    // Starts as true so that the check fails if the callback is not run.
    bool unknown = true;
    model.completeTask(QUuid::createUuid(), nullptr, [&](bool ok) { unknown = ok; });
    EXPECT_FALSE(unknown);
}

TEST_F(TodoViewModelTest, SelectedTasksInTimeOrder)
{
    // Due at 06:00, this task would come before "nine" by time; being completed puts it last.
    TodoTask done = makeTask("done", QDate(2026, 3, 4), 6);
    done.isCompleted = true;
    model.replaceTasks({makeTask("nine", QDate(2026, 3, 4), 9), done, makeTask("all day", QDate(2026, 3, 4)),
                        makeTask("tomorrow", QDate(2026, 3, 5))});
    QStringList titles;
    for (const TodoTask &t : model.selectedTasks())
        titles << t.title;
    EXPECT_EQ(titles, QStringList({"all day", "nine", "done"}));
}

// ---- card settings ----------------------------------------------------------------

class TodoCardSettingsTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    QTemporaryDir dir;
    // Declared after dir because its path comes from there; members are destroyed in reverse
    // order, so the folder outlives the store.
    UserDefaults defaults {dir.filePath("defaults.json")};
};

TEST_F(TodoCardSettingsTest, DefaultsUntilWritten)
{
    TodoCardSettingsStorage storage(&defaults);
    EXPECT_EQ(storage.snapshot(), TodoCardSettings::defaults());
    EXPECT_EQ(storage.sortModeRaw(), "timeAsc");
    EXPECT_EQ(storage.defaultRangeRaw(), "selectedDate");
    EXPECT_EQ(storage.highlightColorRaw(), "blue");
    EXPECT_TRUE(defaults.keys().isEmpty()) << "reading writes nothing";
}

TEST_F(TodoCardSettingsTest, StoredValuesPassThroughAndUnknownRawTextFallsBack)
{
    TodoCardSettingsStorage storage(&defaults);
    // Unknown text falls back to the default in the snapshot, while the raw accessor still returns
    // it as stored. Numbers are not clamped: 0 and 9 come through unchanged. The text "false" does
    // not switch showTime off.
    const struct {
        const char *key;
        QVariant stored;
        std::function<bool(const TodoCardSettings &, const TodoCardSettingsStorage &)> check;
    } cases[] = {
        {"todo.card.sortMode", QStringLiteral("byMood"),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &st) {
             return s.sortMode == TodoSortMode::timeAsc && st.sortModeRaw() == "byMood";
         }},
        {"todo.card.defaultRange", QStringLiteral("Week"),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &st) {
             return s.defaultRange == TodoDefaultRange::selectedDate && st.defaultRangeRaw() == "Week";
         }},
        {"todo.card.highlightColor", QStringLiteral("green"),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) {
             return s.highlightColor == TodoHighlightColor::green;
         }},
        {"todo.card.maxVisibleItems", qlonglong(0),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) { return s.maxVisibleItems == 0; }},
        {"todo.card.maxVisibleItems", qlonglong(9),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) { return s.maxVisibleItems == 9; }},
        {"todo.card.dueSoonMinutes", qlonglong(60),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) { return s.dueSoonMinutes == 60; }},
        {"todo.card.showCompleted", true,
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) { return s.showCompleted; }},
        {"todo.card.showTime", QStringLiteral("false"),
         [](const TodoCardSettings &s, const TodoCardSettingsStorage &) { return s.showTime; }},
    };
    for (const auto &c : cases) {
        defaults.setObject(QString::fromLatin1(c.key), c.stored);
        EXPECT_TRUE(c.check(storage.snapshot(), storage)) << c.key << ' ' << c.stored.toString().toStdString();
        // Clearing the key keeps the rows independent and lets the final comparison with the
        // defaults hold.
        defaults.remove(QString::fromLatin1(c.key));
    }
    EXPECT_EQ(storage.snapshot(), TodoCardSettings::defaults()) << "removing a key restores its default";
}

TEST_F(TodoCardSettingsTest, AWriteIsSeenByAnotherInstance)
{
    // Both objects sit on one store. The count is read right after the write, with no turn of the
    // event loop, so the signal has to arrive during the setter call.
    TodoCardSettingsStorage editor(&defaults);
    TodoCardSettingsStorage card(&defaults);
    int cardChanges = 0;
    QObject::connect(&card, &TodoCardSettingsStorage::changed, [&] { ++cardChanges; });
    editor.setShowEdgeGlow(false);
    EXPECT_EQ(cardChanges, 1);
    EXPECT_FALSE(card.showEdgeGlow());
    EXPECT_FALSE(card.snapshot().showEdgeGlow);
    EXPECT_EQ(defaults.boolValue("todo.card.showEdgeGlow"), false);
    defaults.setBool("settings.showTodoModule", true);
    EXPECT_EQ(cardChanges, 1) << "other keys do not refresh the card";
}

} // namespace
