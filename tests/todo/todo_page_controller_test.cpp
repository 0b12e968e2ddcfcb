#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/page/TodoPageController.h"
#include "todo/todo_support.h"

namespace {

// The day is the part that matters to the tests; the due time is fixed at 09:00. Identifiers
// should differ within a test, because storedCompletion() stops at the first match.
ReminderRecord record(const QString &id, const QString &title, QDate day, bool completed = false)
{
    ReminderRecord r;
    r.identifier = id;
    r.listIdentifier = QStringLiteral("tasks");
    r.title = title;
    ReminderDateComponents due;
    due.date = day;
    due.time = QTime(9, 0);
    r.due = due;
    r.isCompleted = completed;
    return r;
}

class TodoPageControllerTest : public ::testing::Test {
protected:
    // Thursday 5 March 2026, 10:00 in Shanghai.
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 10, 0)};
    // Declaration order counts: the clock exists before the store and the page are built, and the
    // page, built last, is destroyed while the store it was given is still alive.
    FakeReminderStore store;
    TodoPageController page {store, shanghaiCalendar()};

    void SetUp() override
    {
        // One reminder is due on the clock's current day and one on the next. The page has no
        // tasks from these until a sync has read the store.
        store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5)),
                           record("tasks/b", "买菜", QDate(2026, 3, 6))};
    }

    // Alternates between Qt's event queue and the virtual scheduler, since work done by one may
    // queue work in the other. The fixed eight rounds keep self-renewing work from hanging a test;
    // a longer chain of hand-overs would need more rounds.
    void drain()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            clock.runPending();
        }
    }

    // The fake answers fetches only when told.
    void holdFetches() { store.autoComplete = false; }
    // Takes the list of open requests once, before the drain. A fetch that starts during the drain
    // therefore stays open, which OutsideChangesSyncWhileShown needs to count its follow-up sync.
    void answerFetches()
    {
        for (quint64 request : store.pendingFetches())
            store.completeFetch(request);
        drain();
    }

    // Returns a copy, so a test looks the task up again after a change instead of reusing an old
    // result. A missing title marks the test as failed but lets it run on with a default task.
    TodoTask taskNamed(const QString &title) const
    {
        for (const TodoTask &t : page.model().tasks()) {
            if (t.title == title)
                return t;
        }
        ADD_FAILURE() << "no task " << title.toStdString();
        return {};
    }

    // Looks at the store, not at the page's copy. A missing reminder gives nullopt, so comparing
    // with false fails for a deleted reminder instead of passing as "not completed".
    std::optional<bool> storedCompletion(const QString &id) const
    {
        for (const ReminderRecord &r : store.reminders) {
            if (r.identifier == id)
                return r.isCompleted;
        }
        return std::nullopt;
    }
};

TEST_F(TodoPageControllerTest, ShowingThePageSyncsOnceAtATime)
{
    holdFetches();
    // The spy is attached before pageShown() so that it sees the start. One whole sync gives two
    // signals, start and end; the two dropped calls below must add none.
    QSignalSpy syncing(&page, &TodoPageController::syncingChanged);
    page.pageShown();
    EXPECT_TRUE(page.isSyncing()) << "the sync button shows 同步中 at once";
    drain();
    ASSERT_EQ(store.pendingFetches().size(), 1);
    page.syncReminders();
    page.syncReminders();
    drain();
    EXPECT_EQ(store.pendingFetches().size(), 1) << "a second sync while one runs is dropped";
    answerFetches();
    EXPECT_FALSE(page.isSyncing());
    EXPECT_EQ(page.model().tasks().size(), 2);
    EXPECT_EQ(syncing.count(), 2);
    EXPECT_EQ(page.accessProblem(), std::nullopt);

    page.syncReminders();
    EXPECT_TRUE(page.isSyncing()) << "a finished sync never blocks the next";
}

TEST_F(TodoPageControllerTest, LeavingDuringASlowSyncDropsItsAnswer)
{
    holdFetches();
    page.pageShown();
    drain();
    // Keeps the old request's number, so it can be answered alone once the newer sync has its own
    // fetch out.
    const QList<quint64> first = store.pendingFetches();
    ASSERT_EQ(first.size(), 1);
    page.pageHidden();
    EXPECT_FALSE(page.isSyncing()) << "leaving stops the button at once";

    // Back on the page: a new sync runs while the old read is still out.
    page.pageShown();
    drain();
    EXPECT_TRUE(page.isSyncing());
    // Only the first read is answered here. If its result were accepted, the list would fill with
    // two tasks and the button would stop while the newer sync still runs.
    store.completeFetch(first.first());
    drain();
    EXPECT_TRUE(page.model().tasks().isEmpty()) << "the cancelled read does not fill the list";
    EXPECT_TRUE(page.isSyncing()) << "the old sync does not release the newer one's handle";
    page.syncReminders();
    drain();
    EXPECT_EQ(store.pendingFetches().size(), 1) << "still only one sync";
    answerFetches();
    EXPECT_FALSE(page.isSyncing());
    EXPECT_EQ(page.model().tasks().size(), 2);
}

TEST_F(TodoPageControllerTest, SyncWithoutAccessEmptiesTheListAndSaysWhy)
{
    page.pageShown();
    drain();
    ASSERT_EQ(page.model().tasks().size(), 2);
    // The list is already filled at this point, so the test shows that losing access removes tasks
    // loaded earlier, not just that none are added.
    store.status = ReminderAuthorizationStatus::denied;
    page.syncReminders();
    drain();
    EXPECT_TRUE(page.model().tasks().isEmpty());
    EXPECT_EQ(page.errorMessage(), std::nullopt) << "no alert";
    EXPECT_EQ(page.accessProblem(), "未授权访问");
    // Access is looked at again on each sync: the message goes from denied to unavailable and
    // disappears once access is back.
    store.status = ReminderAuthorizationStatus::unavailable;
    page.syncReminders();
    drain();
    EXPECT_EQ(page.accessProblem(), "提醒事项不可用");
    store.status = ReminderAuthorizationStatus::fullAccess;
    page.syncReminders();
    drain();
    EXPECT_EQ(page.accessProblem(), std::nullopt);
}

TEST_F(TodoPageControllerTest, CompletingAndReopening)
{
    page.pageShown();
    drain();
    const TodoTask task = taskNamed("写周报");
    page.toggleCompletion(task);
    EXPECT_EQ(page.completingTaskIDs(), QSet<QUuid>{task.id});
    // The first toggle is still running, so this one is ignored. Had it counted, the task could
    // end up reopened; the checks below expect it completed.
    page.toggleCompletion(task);
    drain();
    EXPECT_TRUE(page.completingTaskIDs().isEmpty());
    EXPECT_TRUE(taskNamed("写周报").isCompleted);
    EXPECT_EQ(storedCompletion("tasks/a"), true);
    EXPECT_EQ(page.errorMessage(), std::nullopt);

    // Reopening restores the reminder too, so the next sync keeps the task.
    page.toggleCompletion(taskNamed("写周报"));
    drain();
    EXPECT_FALSE(taskNamed("写周报").isCompleted);
    EXPECT_EQ(storedCompletion("tasks/a"), false);

    // A refused restore keeps the task completed and says so.
    page.toggleCompletion(taskNamed("写周报"));
    drain();
    // Set only after the completion has settled, so that the restore is the write that fails.
    store.failCompletion = QStringLiteral("disk full");
    page.toggleCompletion(taskNamed("写周报"));
    drain();
    EXPECT_TRUE(taskNamed("写周报").isCompleted);
    EXPECT_EQ(page.errorMessage(), "未能在提醒事项文件夹中恢复该任务，任务状态未更改。");
    EXPECT_TRUE(page.completingTaskIDs().isEmpty()) << "it can be tried again";
}

TEST_F(TodoPageControllerTest, CompletingAReminderDeletedMeanwhileFails)
{
    page.pageShown();
    drain();
    // Removes "tasks/a" behind the page's back. The page still lists the task, so the failure
    // shows up only when the write looks for the reminder.
    store.reminders.removeFirst();
    page.toggleCompletion(taskNamed("写周报"));
    drain();
    EXPECT_FALSE(taskNamed("写周报").isCompleted);
    EXPECT_EQ(page.errorMessage(), "未能在提醒事项文件夹中完成该任务，任务状态未更改。");
    page.clearErrorMessage();
    EXPECT_EQ(page.errorMessage(), std::nullopt);
}

TEST_F(TodoPageControllerTest, LeavingDuringACompletionDropsItsMessage)
{
    page.pageShown();
    drain();
    // Sets up the same failure as the test above, but the page is hidden before the result
    // arrives. The busy mark goes at once and the late error must not appear.
    store.reminders.removeFirst();
    page.toggleCompletion(taskNamed("写周报"));
    page.pageHidden();
    EXPECT_TRUE(page.completingTaskIDs().isEmpty());
    drain();
    EXPECT_EQ(page.errorMessage(), std::nullopt);
}

TEST_F(TodoPageControllerTest, CreatingATask)
{
    page.pageShown();
    drain();
    page.setShowingNewTaskSheet(true);
    TodoTaskDraft draft;
    draft.title = QStringLiteral("交房租");
    draft.date = shanghaiTime(2026, 3, 10);
    draft.dueTime = shanghaiTime(2026, 3, 10, 9, 0);
    draft.category = TodoCategory::life;

    // With access denied the save fails. The busy flag must be released afterwards, or the retry
    // below would be dropped as a second save.
    store.status = ReminderAuthorizationStatus::denied;
    page.createTodo(draft);
    drain();
    EXPECT_EQ(page.errorMessage(), "无法保存到提醒事项文件夹：磁盘已满或没有写入权限，请腾出空间或检查权限后重试。");
    EXPECT_TRUE(page.isShowingNewTaskSheet()) << "the sheet stays open with its input";
    EXPECT_FALSE(page.isCreating());

    store.status = ReminderAuthorizationStatus::fullAccess;
    page.clearErrorMessage();
    page.createTodo(draft);
    // Comes before any drain(), while the first save is still running; otherwise it would store a
    // duplicate.
    page.createTodo(draft);
    drain();
    ASSERT_EQ(store.saved.size(), 1) << "a second save while the first runs is dropped";
    EXPECT_EQ(store.saved.first().reminder.title, "交房租");
    // The category is stored as a tag in the reminder's notes: life becomes #生活.
    EXPECT_TRUE(store.saved.first().reminder.notes.value_or(QString()).contains("#生活"));
    EXPECT_FALSE(page.isShowingNewTaskSheet());
    // A successful save also moves the page from 5 March to the new task's day.
    EXPECT_EQ(page.model().selectedDate(), shanghaiTime(2026, 3, 10));
    EXPECT_EQ(taskNamed("交房租").category, TodoCategory::life);
    EXPECT_EQ(page.errorMessage(), std::nullopt);
}

TEST_F(TodoPageControllerTest, DayChangeAndActivationRefreshWithoutASync)
{
    page.pageShown();
    drain();
    ASSERT_EQ(page.model().selectedDate(), shanghaiTime(2026, 3, 5));
    // With fetches held, an unwanted sync stays visible as an open request instead of finishing
    // unnoticed inside drain().
    holdFetches();
    clock.advance(14 * 3600 + 60); // 00:01 on Friday
    drain();
    EXPECT_EQ(page.model().selectedDate(), shanghaiTime(2026, 3, 6)) << "midnight moves the page to the new day";
    EXPECT_TRUE(store.pendingFetches().isEmpty()) << "without a sync";

    page.pageHidden();
    clock.setWallClock(shanghaiTime(2026, 3, 9, 8, 0));
    // The wall clock jumped without timers being advanced, and no drain() follows, so this call
    // itself has to move the page to the new day.
    page.applicationBecameActive();
    EXPECT_EQ(page.model().selectedDate(), shanghaiTime(2026, 3, 9));
    EXPECT_TRUE(store.pendingFetches().isEmpty());
}

TEST_F(TodoPageControllerTest, ClockChangeIsCaughtUpWithinAQuarterHour)
{
    page.pageShown();
    drain();
    clock.setWallClock(shanghaiTime(2026, 3, 7, 10, 0));
    // The jump alone is not checked for an effect; the page may take up to 900 seconds to notice
    // it. The extra second puts the clock just past that limit.
    clock.advance(15 * 60 + 1);
    drain();
    EXPECT_EQ(page.model().selectedDate(), shanghaiTime(2026, 3, 7));
}

TEST_F(TodoPageControllerTest, OutsideChangesSyncWhileShown)
{
    store.announceChange();
    drain();
    EXPECT_TRUE(page.model().tasks().isEmpty()) << "not shown: nothing runs";

    holdFetches();
    page.pageShown();
    drain();
    // Both announcements arrive while a fetch is out. Unlike repeated syncReminders() calls they
    // are not dropped, but merge into one later sync, so a change made after the read began is
    // still picked up.
    store.announceChange();
    store.announceChange();
    drain();
    EXPECT_EQ(store.pendingFetches().size(), 1);
    store.reminders << record("tasks/c", "todoman 写的", QDate(2026, 3, 5));
    answerFetches(); // the first sync ends; one more follows
    EXPECT_EQ(store.pendingFetches().size(), 1);
    answerFetches();
    EXPECT_FALSE(page.isSyncing());
    EXPECT_EQ(page.model().tasks().size(), 3);
    EXPECT_TRUE(store.pendingFetches().isEmpty()) << "exactly one more";

    // The store's announcement of its own writes syncs as well: a write may
    // change more than the one task (a series' next occurrence).
    store.announceChange(true);
    drain();
    EXPECT_EQ(store.pendingFetches().size(), 1);
}

TEST_F(TodoPageControllerTest, TheDaysCompletedTasksStayAfterEverySync)
{
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5), true),
                       record("tasks/b", "买菜", QDate(2026, 3, 5), true),
                       record("tasks/c", "取快递", QDate(2026, 3, 5)),
                       record("tasks/d", "跑步", QDate(2026, 3, 5))};
    page.pageShown();
    drain();
    // Gives completed and total counts for the selected day, so a task that vanishes on completion
    // would lower the second number.
    const auto completedToday = [this] {
        const QList<TodoTask> day = page.model().selectedTasks();
        return std::pair(int(std::count_if(day.begin(), day.end(), [](const TodoTask &t) { return t.isCompleted; })),
                         int(day.size()));
    };
    EXPECT_EQ(completedToday(), std::pair(2, 4));

    // Completing one here: the store announces the write once it settles,
    // and the page reads the store again, with what else the write did.
    page.toggleCompletion(taskNamed("取快递"));
    drain();
    EXPECT_EQ(completedToday(), std::pair(3, 4));
    // Stands for a series' next occurrence. It is due on the 6th, so the total grows to five while
    // the 5th stays at three of four.
    store.reminders << record("tasks/c2", "取快递", QDate(2026, 3, 6));
    // Attached after the completion has drained, so it counts only changes caused by the
    // announcement that follows.
    QSignalSpy tasksChanged(&page.model(), &TodoViewModel::tasksChanged);
    clock.advance(FakeReminderStore::settleSeconds);
    drain();
    EXPECT_GE(tasksChanged.count(), 1) << "the page's own write synced it";
    EXPECT_EQ(completedToday(), std::pair(3, 4));
    EXPECT_EQ(page.model().tasks().size(), 5);

    page.syncReminders();
    drain();
    EXPECT_EQ(completedToday(), std::pair(3, 4)) << "a sync keeps the day's completed tasks";
}

} // namespace
