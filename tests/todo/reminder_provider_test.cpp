/*
 * Checks how reminders in a store become tasks and a status snapshot, and how requests to create,
 * complete, restore or remove travel back to it. The fake store answers by itself or, with
 * autoComplete off, when a test completes a pending fetch, which lets a test choose the order of
 * answers and cancellations. Reads and creates answer through callbacks that arrive with the event
 * loop, so a test calls the provider, drains the events, and then looks at the answer, the
 * snapshot and the store. Completing and removing return their result at once. The static
 * conversions are also tested on their own, with the current time passed in.
 */
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

namespace {

// Several turns, because handling one queued answer can post another event. Nothing here waits for
// a thread, so the tests that complete a fetch on another thread join it first.
void drainProvider()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A time counts only together with a day; without a day the record has no due date at all.
ReminderRecord record(const QString &id, const QString &title, std::optional<QDate> day = std::nullopt,
                      std::optional<QTime> time = std::nullopt)
{
    ReminderRecord r;
    r.identifier = id;
    r.listIdentifier = QStringLiteral("tasks");
    r.title = title;
    if (day) {
        ReminderDateComponents due;
        due.date = *day;
        due.time = time;
        r.due = due;
    }
    return r;
}

class ReminderProviderTest : public ::testing::Test {
protected:
    // Wednesday 1 July 2026, 10:00 in Shanghai.
    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    FakeReminderStore store;
    // Declared after the store it refers to, so it is destroyed first.
    ReminderProvider provider {store, shanghaiCalendar()};

    QList<TodoTask> load(bool includeCompleted)
    {
        // Stays empty until the callback runs, which tells a load that never answered from one
        // that answered with no tasks.
        std::optional<QList<TodoTask>> result;
        provider.loadTodoTasksForSync(includeCompleted, nullptr, [&](QList<TodoTask> tasks) { result = tasks; });
        drainProvider();
        EXPECT_TRUE(result) << "the load answered";
        return result.value_or(QList<TodoTask>());
    }

    std::optional<QString> create(const ReminderCreationRequest &request)
    {
        // The outer optional says whether the callback ran, the inner one whether it brought an
        // identifier. A refused create therefore is a filled outer optional with an empty inner
        // one.
        std::optional<std::optional<QString>> answer;
        provider.createTodoReminder(request, nullptr, [&](std::optional<QString> id) { answer = id; });
        drainProvider();
        EXPECT_TRUE(answer) << "the create answered";
        return answer.value_or(std::nullopt);
    }

    static QString lastDiagnostic()
    {
        // The diagnostics are shared by the whole process, so this may be an error from an earlier
        // test. Compare it with a value taken before, or with text the test itself caused.
        const auto e = AppDiagnosticStore::shared().lastError();
        return e ? e->module + u'|' + e->summary + u'|' + e->detail.value_or(QString()) : QString();
    }
};

TEST_F(ReminderProviderTest, StartsWithThePlaceholderAndDoesNothing)
{
    EXPECT_EQ(provider.snapshot(), ReminderSnapshot::placeholder());
    EXPECT_EQ(provider.snapshot().statusText, "正在读取提醒事项");
    EXPECT_FALSE(provider.hasStarted());
    EXPECT_FALSE(provider.hasLoadTask());
    // Constructing a provider must not touch the store; reading begins with the first load.
    EXPECT_TRUE(store.pendingFetches().isEmpty());
}

TEST_F(ReminderProviderTest, AccessStatesAndTheirTexts)
{
    using S = ReminderAuthorizationStatus;
    // Only an undetermined status leads to a request. A refusal and a failed request give
    // different texts, and the failed row has `grants` true to show that the error wins. Read only
    // is the one status that delivers tasks while the snapshot still says not authorized.
    const struct {
        const char *name;
        S status;
        bool grants;
        std::optional<QString> error;
        int expectedRequests;
        int expectedTasks;
        const char *text;
        bool authorized;
    } cases[] = {
        {"undetermined, granted", S::notDetermined, true, std::nullopt, 1, 1, "已同步 1 个待办", true},
        {"undetermined, refused", S::notDetermined, false, std::nullopt, 1, 0, "未授权访问", false},
        {"undetermined, failed", S::notDetermined, true, QStringLiteral("mkdir: 只读文件系统"), 1, 0, "授权失败", false},
        {"denied", S::denied, true, std::nullopt, 0, 0, "未授权访问", false},
        {"restricted", S::restricted, true, std::nullopt, 0, 0, "未授权访问", false},
        {"write only", S::writeOnly, true, std::nullopt, 0, 0, "仅写入授权", false},
        // A folder we may only read: its tasks, and a word that changes cannot be saved.
        {"read only", S::readOnly, true, std::nullopt, 0, 1, "提醒事项文件夹只读，更改无法保存", false},
        {"unavailable", S::unavailable, true, std::nullopt, 0, 0, "提醒事项不可用", false},
        {"full", S::fullAccess, true, std::nullopt, 0, 1, "已同步 1 个待办", true},
    };
    for (const auto &c : cases) {
        // A store and provider for each row, so that neither a status nor a text carries over to
        // the next.
        FakeReminderStore s;
        s.status = c.status;
        s.grantsAccess = c.grants;
        s.accessError = c.error;
        s.reminders = {record("tasks/1", "一")};
        ReminderProvider p(s, shanghaiCalendar());
        std::optional<QList<TodoTask>> tasks;
        p.loadTodoTasksForSync(false, nullptr, [&](QList<TodoTask> t) { tasks = t; });
        drainProvider();
        ASSERT_TRUE(tasks) << c.name;
        EXPECT_EQ(tasks->size(), c.expectedTasks) << c.name;
        EXPECT_EQ(s.accessRequests, c.expectedRequests) << c.name;
        EXPECT_EQ(p.snapshot().statusText, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(p.snapshot().isAuthorized, c.authorized) << c.name;
    }
}

TEST_F(ReminderProviderTest, AReadOnlyStoreIsReadButNeverWritten)
{
    store.status = ReminderAuthorizationStatus::readOnly;
    store.reminders = {record("tasks/1", "一")};
    EXPECT_EQ(load(false).size(), 1);
    ReminderCreationRequest request;
    request.title = QStringLiteral("新任务");
    std::optional<std::optional<QString>> created;
    provider.createTodoReminder(request, nullptr, [&](std::optional<QString> id) { created = id; });
    drainProvider();
    ASSERT_TRUE(created) << "answered";
    EXPECT_EQ(*created, std::nullopt);
    // The create has to end before it reaches the store: nothing is saved and no access is asked
    // for, yet the caller still gets an answer.
    EXPECT_TRUE(store.saved.isEmpty());
    EXPECT_EQ(store.accessRequests, 0);
    EXPECT_EQ(provider.snapshot().statusText, "提醒事项文件夹只读，更改无法保存");
}

TEST_F(ReminderProviderTest, WriteOnlyAccessNeverAsksAgain)
{
    store.status = ReminderAuthorizationStatus::writeOnly;
    // Loaded twice, so that a request made on the first or on a later load would be counted.
    EXPECT_TRUE(load(true).isEmpty());
    EXPECT_TRUE(load(true).isEmpty());
    EXPECT_EQ(store.accessRequests, 0);
    EXPECT_EQ(provider.snapshot().statusText, "仅写入授权");
}

TEST_F(ReminderProviderTest, RemindersBecomeOrderedTasks)
{
    ReminderRecord untitled = record("tasks/u", "", QDate(2026, 7, 3));
    ReminderRecord timed = record("tasks/t", "会议", QDate(2026, 7, 2), QTime(14, 30));
    // The tag words in the last line decide category and priority: 工作 is read as work and 紧急 as
    // urgent.
    timed.notes = QStringLiteral("议程\n#工作 #紧急");
    timed.location = QStringLiteral("三楼");
    timed.alarms = {ReminderAlarmTrigger()};
    timed.creationDate = shanghaiTime(2026, 6, 30, 8, 0);
    ReminderRecord allDay = record("tasks/a", "item 10", QDate(2026, 7, 2));
    ReminderRecord allDay2 = record("tasks/b", "Item 2", QDate(2026, 7, 2));
    ReminderRecord undated = record("tasks/n", "没有日期");
    ReminderRecord started = record("tasks/s", "只有开始");
    // It has a start but no due date, so the start is expected to stand in for date and time.
    started.start = ReminderDateComponents {QDate(2026, 7, 5), QTime(8, 0), {}, {}};
    ReminderRecord done = record("tasks/d", "已完成", QDate(2026, 6, 1));
    done.isCompleted = true;
    done.completionDate = shanghaiTime(2026, 6, 2, 9, 0);
    // Stored out of order, so the order checked below cannot come from the store.
    store.reminders = {undated, done, untitled, timed, allDay, started, allDay2};

    const QList<TodoTask> pending = load(false);
    QStringList order;
    for (const TodoTask &t : pending)
        order << t.title;
    // Days come first: 2, 3 and 5 July, then the undated one. Within 2 July the all-day tasks
    // stand before the timed one, and their titles compare without regard to case and by number,
    // so "Item 2" precedes "item 10".
    EXPECT_EQ(order, QStringList({"Item 2", "item 10", "会议", "未命名提醒", "只有开始", "没有日期"}));
    EXPECT_EQ(provider.snapshot().statusText, "已同步 6 个待办");

    const TodoTask &meeting = pending[2];
    EXPECT_EQ(meeting.reminderIdentifier, "tasks/t");
    // `date` is the start of the day; the hour is found only in `dueTime`, which stays empty for
    // an all-day task.
    EXPECT_EQ(meeting.date, shanghaiTime(2026, 7, 2));
    EXPECT_EQ(meeting.dueTime, shanghaiTime(2026, 7, 2, 14, 30));
    EXPECT_TRUE(meeting.hasAlarm);
    EXPECT_EQ(meeting.location, "三楼");
    EXPECT_EQ(meeting.category, TodoCategory::work);
    EXPECT_EQ(meeting.priority, TodoPriority::urgent);
    EXPECT_EQ(meeting.createdAt, shanghaiTime(2026, 6, 30, 8, 0));
    EXPECT_EQ(pending[0].dueTime, std::nullopt);
    EXPECT_EQ(pending[0].date, shanghaiTime(2026, 7, 2));
    EXPECT_EQ(pending[4].dueTime, shanghaiTime(2026, 7, 5, 8, 0));
    // Today is only the date it is given. It still sorts last, behind tasks due on later days.
    EXPECT_EQ(pending[5].date, shanghaiTime(2026, 7, 1)) << "an undated reminder lands on today";
    EXPECT_EQ(pending[5].dueTime, std::nullopt);
    EXPECT_FALSE(pending[5].createdAt.isValid()) << "no creation time known: none, the same on every read";

    const QList<TodoTask> all = load(true);
    ASSERT_EQ(all.size(), 7);
    // Due on 1 June, before all the others, so it takes index 0 and moves the rest up by one:
    // all[1] is the same reminder as pending[0].
    EXPECT_EQ(all[0].title, "已完成");
    EXPECT_TRUE(all[0].isCompleted);
    EXPECT_EQ(all[0].completedAt, shanghaiTime(2026, 6, 2, 9, 0));
    EXPECT_EQ(all[1].id, pending[0].id) << "a task has the same id on every read";
}

// A task's id is made from its reminder and, for a repeating one, the
// occurrence: the same on every read; another reminder, or the series'
// reminder moved on to its next occurrence, is another task.
TEST_F(ReminderProviderTest, ATaskKeepsItsIdAcrossReadsAndANextOccurrenceIsAnother)
{
    // Builds a new record for each call, so two ids can be equal only because the contents are.
    const auto idOf = [&](const char *identifier, const char *occurrence) {
        ReminderRecord r;
        r.identifier = QString::fromUtf8(identifier);
        r.occurrence = QString::fromUtf8(occurrence);
        r.title = QStringLiteral("晨跑");
        return ReminderProvider::todoTask(r, shanghaiCalendar(), clock.wallClock()).id;
    };
    const QUuid plain = idOf("tasks/a", "");
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(idOf("tasks/a", ""), plain);
    EXPECT_NE(idOf("tasks/b", ""), plain);
    EXPECT_NE(idOf("tasks/a", "20260702T070000"), plain);
    // Two occurrences of one series must differ from each other too, not only from the plain
    // reminder.
    EXPECT_NE(idOf("tasks/a", "20260703T070000"), idOf("tasks/a", "20260702T070000"));
    EXPECT_EQ(idOf("tasks/a", "20260702T070000"), idOf("tasks/a", "20260702T070000"));
}

TEST_F(ReminderProviderTest, OtherToolsDatesResolve)
{
    const Calendar cal = shanghaiCalendar();
    // Each row expects a Shanghai moment. 08:00 UTC is 16:00 there; 08:00 in Berlin in July is
    // 06:00 UTC, so 14:00. With a prefixed zone name the zone at its end counts, and an unknown
    // name falls back to the calendar's own time, like a floating one.
    const struct {
        const char *name;
        ReminderDateComponents components;
        QDateTime expected;
    } cases[] = {
        {"all-day", {QDate(2026, 7, 9), std::nullopt, {}, {}}, shanghaiTime(2026, 7, 9)},
        {"floating", {QDate(2026, 7, 9), QTime(8, 0), ReminderDateComponents::Anchor::floating, {}},
         shanghaiTime(2026, 7, 9, 8, 0)},
        {"utc", {QDate(2026, 7, 9), QTime(8, 0), ReminderDateComponents::Anchor::utc, {}},
         shanghaiTime(2026, 7, 9, 16, 0)},
        {"tzid", {QDate(2026, 7, 9), QTime(8, 0), ReminderDateComponents::Anchor::zone, "Europe/Berlin"},
         shanghaiTime(2026, 7, 9, 14, 0)},
        {"prefixed tzid",
         {QDate(2026, 7, 9), QTime(8, 0), ReminderDateComponents::Anchor::zone,
          "/freeassociation.sourceforge.net/Tzfile/Europe/Berlin"},
         shanghaiTime(2026, 7, 9, 14, 0)},
        {"unknown tzid", {QDate(2026, 7, 9), QTime(8, 0), ReminderDateComponents::Anchor::zone, "Mars/Olympus"},
         shanghaiTime(2026, 7, 9, 8, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReminderProvider::resolvedDate(c.components, cal), c.expected) << c.name;
}

TEST_F(ReminderProviderTest, DueTexts)
{
    const Calendar cal = shanghaiCalendar();
    // At 16:00 the 14:30 of the same day has passed, yet the row expects its time and no overdue
    // mark: overdue is judged by the day, as the row for 30 June shows.
    const QDateTime now = shanghaiTime(2026, 7, 1, 16, 0);
    const struct {
        ReminderRecord record;
        const char *text;
        bool overdue;
    } cases[] = {
        {record("1", "a", QDate(2026, 7, 1), QTime(14, 30)), "14:30", false},
        {record("2", "b", QDate(2026, 7, 1)), "今天", false},
        {record("3", "c", QDate(2026, 7, 2), QTime(23, 59)), "明天", false},
        {record("4", "d", QDate(2026, 6, 30), QTime(8, 0)), "逾期", true},
        {record("5", "e", QDate(2026, 7, 9)), "7/9", false},
        {record("6", "f"), "无日期", false},
        {record("7", ""), "无日期", false},
    };
    for (const auto &c : cases) {
        const ReminderItemSummary s = ReminderProvider::summary(c.record, cal, now);
        EXPECT_EQ(s.dueText, QString::fromUtf8(c.text)) << c.record.identifier.toStdString();
        EXPECT_EQ(s.isOverdue, c.overdue) << c.record.identifier.toStdString();
        EXPECT_EQ(s.id, c.record.identifier);
    }
    EXPECT_EQ(ReminderProvider::summary(record("7", ""), cal, now).title, "未命名提醒");
}

TEST_F(ReminderProviderTest, SnapshotKeepsFiftyItemsAndCountsAll)
{
    // One task a day from 1 July on, so tasks/0 is the earliest and has to head the items.
    for (int i = 0; i < 120; ++i)
        store.reminders.append(record(QStringLiteral("tasks/%1").arg(i), QStringLiteral("任务 %1").arg(i),
                                      QDate(2026, 7, 1).addDays(i)));
    // Completed and dated before all the others: if it were counted, the text would say 121 and it
    // would be the first item.
    ReminderRecord done = record("tasks/done", "done", QDate(2026, 6, 1));
    done.isCompleted = true;
    store.reminders.prepend(done);
    provider.loadIncompleteReminders();
    // Still true although the fake store answers by itself, because the result is taken in only
    // when events run.
    EXPECT_TRUE(provider.hasLoadTask());
    drainProvider();
    // The list is cut at 50, but the text counts all 120.
    EXPECT_EQ(provider.snapshot().items.size(), 50);
    EXPECT_EQ(provider.snapshot().statusText, "120 个未完成");
    EXPECT_TRUE(provider.snapshot().isAuthorized);
    EXPECT_EQ(provider.snapshot().items.first().id, "tasks/0");
    EXPECT_FALSE(provider.hasLoadTask());

    // Leaves only the completed reminder, which must give the empty text and not a count of one.
    store.reminders = {done};
    provider.loadIncompleteReminders();
    drainProvider();
    EXPECT_EQ(provider.snapshot().statusText, "暂无待办");
    EXPECT_TRUE(provider.snapshot().items.isEmpty());
}

TEST_F(ReminderProviderTest, OnlyTheNewerOfTwoSnapshotLoadsPublishes)
{
    // The test answers both fetches itself, so it can let the newer one come back first.
    store.autoComplete = false;
    QSignalSpy published(&provider, &ReminderProvider::snapshotChanged);
    provider.loadIncompleteReminders();
    provider.loadIncompleteReminders();
    const QList<quint64> requests = store.pendingFetches();
    ASSERT_EQ(requests.size(), 2);
    // Starting the second load cancels the first one's request in the store.
    EXPECT_EQ(store.cancelledRequests, QList<quint64>({requests[0]}));
    store.completeFetch(requests[1], ReminderFetchResult {{record("tasks/new", "新")}, {}});
    // The superseded fetch still answers, and with two records: if it were published, the text
    // would say 2 and the signal would have come twice.
    store.completeFetch(requests[0], ReminderFetchResult {{record("tasks/a", "旧"), record("tasks/b", "旧")}, {}});
    drainProvider();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(provider.snapshot().statusText, "1 个未完成");
}

TEST_F(ReminderProviderTest, StopClearsTheStartFlagAndTheLoad)
{
    store.autoComplete = false;
    provider.loadTodoTasksForSync(false, nullptr, [](QList<TodoTask>) {});
    drainProvider();
    // Ends the sync load's fetch, so the one begun next belongs to the snapshot load that stop()
    // has to drop.
    store.completeFetch(store.pendingFetches().first());
    drainProvider();
    provider.loadIncompleteReminders();
    EXPECT_TRUE(provider.hasStarted());
    EXPECT_TRUE(provider.hasLoadTask());
    // Made only now, so it counts what is published from stop() on.
    QSignalSpy published(&provider, &ReminderProvider::snapshotChanged);
    provider.stop();
    EXPECT_FALSE(provider.hasStarted());
    EXPECT_FALSE(provider.hasLoadTask());
    // Answers that arrive after stop() must be dropped without changing the snapshot.
    for (quint64 r : store.pendingFetches())
        store.completeFetch(r);
    drainProvider();
    EXPECT_EQ(published.count(), 0);
}

TEST_F(ReminderProviderTest, CancellingATaskLoadAnswersNoTasks)
{
    store.autoComplete = false;
    store.reminders = {record("tasks/1", "一")};
    std::optional<QList<TodoTask>> result;
    // Cancelling works through this handle, so it has to be kept while the load is pending.
    ReminderLoad loadHandle = provider.loadTodoTasksForSync(false, nullptr, [&](QList<TodoTask> t) { result = t; });
    drainProvider();
    ASSERT_EQ(store.pendingFetches().size(), 1);
    const quint64 request = store.pendingFetches().first();
    loadHandle.cancel();
    EXPECT_EQ(store.cancelledRequests, QList<quint64>({request}));
    // The store answers after all, with one record. The caller must still get its answer, and it
    // must be an empty list, not the late record.
    store.completeFetch(request);
    drainProvider();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty());
}

// ---- the exactly-once hand-over, with the store completing on another thread ----------

TEST_F(ReminderProviderTest, FetchContinuesExactlyOnceWhateverTheOrder)
{
    store.autoComplete = false;
    store.reminders = {record("tasks/1", "一")};
    // Passes the records through unchanged, so that `got` shows directly whether the fetch's
    // result arrived.
    auto identity = [](ReminderFetchResult r) {
        PreparedReminders p;
        p.records = r.reminders;
        return p;
    };
    // Where the cancel falls in relation to the completion. Before and after are fixed by join(),
    // so one round is enough; during is a real race between two threads, so it is repeated 200
    // times.
    enum class When { before, during, after };
    for (When when : {When::before, When::during, When::after}) {
        for (int round = 0; round < (when == When::during ? 200 : 1); ++round) {
            int calls = 0;
            std::optional<PreparedReminders> got;
            // The counter is a plain int without a lock, which relies on this callback running on
            // the test's own thread, from the event loop.
            auto fetch = ReminderFetch::start(store, nullptr, identity, [&](std::optional<PreparedReminders> p) {
                ++calls;
                got = p;
            });
            // The newest pending request is the one this round has just started.
            const quint64 request = store.pendingFetches().last();
            if (when == When::before) {
                std::thread([&] { store.completeFetch(request); }).join();
                fetch->cancel();
            } else if (when == When::during) {
                std::thread completer([&] { store.completeFetch(request); });
                fetch->cancel();
                completer.join();
            } else {
                fetch->cancel();
                std::thread([&] { store.completeFetch(request); }).join();
            }
            // Both the completion and the cancel are over by now, yet neither may call the
            // continuation directly; it waits for the event loop.
            EXPECT_EQ(calls, 0) << "never inside a step";
            drainProvider();
            ASSERT_EQ(calls, 1) << int(when) << " round " << round;
            // The race has no such check: either outcome is right there, as long as exactly one
            // call came.
            if (when == When::before) {
                ASSERT_TRUE(got);
                EXPECT_EQ(got->records.size(), 1);
            }
            if (when == When::after) {
                // Once cancelled, the fetch hands over nothing, although the store completed it
                // with a record afterwards.
                EXPECT_FALSE(got);
                EXPECT_TRUE(store.cancelledRequests.contains(request));
            }
        }
    }
}

// ---- the stored form -----------------------------------------------------------------

TEST_F(ReminderProviderTest, EffectiveSchedule)
{
    const Calendar cal = shanghaiCalendar();
    const QDateTime now = shanghaiTime(2026, 7, 1, 22, 45);
    // The two values carry misleading halves on purpose: the date has 17:20 and the time has 1
    // January. Only the day of the first and the 14:30 of the second may be used.
    const QDateTime dueDate = shanghaiTime(2026, 7, 9, 17, 20);
    const QDateTime dueTime = shanghaiTime(2026, 1, 1, 14, 30);
    // A time or an alarm without a date falls on today, and an alarm without a time falls on
    // 09:00. A date alone keeps no time, so its 17:20 must not leak through.
    const struct {
        bool hasDate, hasTime, hasAlarm;
        std::optional<QDate> day;
        std::optional<QTime> time;
        bool alarm;
    } cases[] = {
        {false, false, false, std::nullopt, std::nullopt, false},
        {true, false, false, QDate(2026, 7, 9), std::nullopt, false},
        {true, true, false, QDate(2026, 7, 9), QTime(14, 30), false},
        {true, false, true, QDate(2026, 7, 9), QTime(9, 0), true},
        {true, true, true, QDate(2026, 7, 9), QTime(14, 30), true},
        {false, true, false, QDate(2026, 7, 1), QTime(14, 30), false},
        {false, true, true, QDate(2026, 7, 1), QTime(14, 30), true},
        {false, false, true, QDate(2026, 7, 1), QTime(9, 0), true}, // late evening: still today 09:00
    };
    for (const auto &c : cases) {
        ReminderCreationRequest r;
        r.title = "t";
        r.hasDueDate = c.hasDate;
        r.dueDate = dueDate;
        r.hasDueTime = c.hasTime;
        r.dueTime = dueTime;
        r.hasAlarm = c.hasAlarm;
        const ReminderSchedule s = ReminderProvider::effectiveSchedule(r, cal, now);
        // The three flags as digits, such as 101 for a date and an alarm without a time.
        const std::string name = std::to_string(c.hasDate) + std::to_string(c.hasTime) + std::to_string(c.hasAlarm);
        EXPECT_EQ(s.day, c.day) << name;
        EXPECT_EQ(s.time, c.time) << name;
        EXPECT_EQ(s.shouldAddAlarm, c.alarm) << name;
    }
}

TEST_F(ReminderProviderTest, TagsAndNotes)
{
    // Tags split at commas and semicolons of either width and at white space, and # signs of
    // either width are stripped, so "工作，#重要;;＃学习#" gives three tags. Repeated tags are kept. The
    // tags form the last line, below the trimmed notes.
    const struct {
        const char *tags;
        const char *notes;
        // Empty when neither tags nor notes leave any text, as with "## ＃ ," and blank notes.
        std::optional<QString> stored;
    } cases[] = {
        {"工作，#重要;;＃学习#", "", QStringLiteral("#工作 #重要 #学习")},
        {"工作，#重要;;＃学习#", "  带伞 \n", QStringLiteral("带伞\n#工作 #重要 #学习")},
        {"学习 学习", "", QStringLiteral("#学习 #学习")},
        {"## ＃ ,", "\n ", std::nullopt},
        {"", "只有备注", QStringLiteral("只有备注")},
        {"a\tb\nc；d", "", QStringLiteral("#a #b #c #d")},
    };
    for (const auto &c : cases) {
        ReminderCreationRequest r;
        r.tagsText = QString::fromUtf8(c.tags);
        r.notes = QString::fromUtf8(c.notes);
        EXPECT_EQ(ReminderProvider::notesText(r), c.stored) << c.tags;
    }
}

// "重要" is a category word and a priority word: every pair a task is made
// with reads back as it was made, the tags in its notes as the pickers
// write them and its CATEGORIES and PRIORITY beside them; a single "重要"
// typed as a tag is the priority.
TEST_F(ReminderProviderTest, EveryCategoryAndPriorityReadsBackAsMade)
{
    // Each pair goes the whole way: through create into the store, then from the stored record
    // back to a task.
    for (TodoCategory category : todoAllCases<TodoCategory>()) {
        for (TodoPriority priority : todoAllPriorities()) {
            ReminderCreationRequest r;
            r.title = QStringLiteral("任务");
            r.tagsText = todoTagsText(category, priority);
            r.category = category;
            r.priority = priority;
            ASSERT_TRUE(create(r));
            // The record the fake store made from the save just above, not the request.
            const TodoTask task = ReminderProvider::todoTask(store.reminders.last(), shanghaiCalendar(), clock.wallClock());
            EXPECT_EQ(task.category, category) << r.tagsText.toStdString();
            EXPECT_EQ(task.priority, priority) << r.tagsText.toStdString();
        }
    }
    ReminderCreationRequest typed;
    typed.title = QStringLiteral("续签合同");
    // No category and the important priority: the one pair where the shared word could be taken
    // for the wrong thing.
    typed.tagsText = todoTagsText(TodoCategory::none, TodoPriority::important);
    ASSERT_TRUE(create(typed));
    const TodoTask task = ReminderProvider::todoTask(store.reminders.last(), shanghaiCalendar(), clock.wallClock());
    EXPECT_EQ(task.category, TodoCategory::none) << "made as 重要 with no category";
    EXPECT_EQ(task.priority, TodoPriority::important);
    // What goes to the store settles the doubt: no category is named, and the priority is 5.
    EXPECT_EQ(store.saved.last().reminder.categories, QStringList());
    EXPECT_EQ(store.saved.last().reminder.priority, 5);
}

TEST_F(ReminderProviderTest, NewReminderStoresTheDueTimeInUtc)
{
    ReminderCreationRequest r;
    // The padding must be trimmed from the title, and a location of blanks must become none, not
    // an empty text.
    r.title = "  开会 ";
    r.location = "  ";
    r.hasDueDate = true;
    r.dueDate = shanghaiTime(2026, 7, 9);
    r.hasDueTime = true;
    // The day here is 1 July, but only 07:30 may count. 9 July 07:30 in Shanghai, eight hours
    // ahead of UTC, is 8 July 23:30 UTC, so the stored date differs from the chosen one.
    r.dueTime = shanghaiTime(2026, 7, 1, 7, 30);
    r.hasAlarm = true;
    const NewReminder timed = ReminderProvider::newReminder(r, shanghaiCalendar(), clock.wallClock());
    EXPECT_EQ(timed.title, "开会");
    EXPECT_EQ(timed.location, std::nullopt);
    ASSERT_TRUE(timed.due);
    EXPECT_EQ(timed.due->date, QDate(2026, 7, 8));
    EXPECT_EQ(timed.due->time, QTime(23, 30));
    EXPECT_EQ(timed.due->anchor, ReminderDateComponents::Anchor::utc);
    EXPECT_TRUE(timed.addsAlarmAtDue);

    // Without a time there is nothing to convert: the date stays 9 July. Moving its midnight to
    // UTC would turn it into 8 July.
    r.hasDueTime = false;
    r.hasAlarm = false;
    const NewReminder allDay = ReminderProvider::newReminder(r, shanghaiCalendar(), clock.wallClock());
    EXPECT_EQ(allDay.due, (ReminderDateComponents {QDate(2026, 7, 9), std::nullopt, {}, {}}));
    EXPECT_FALSE(allDay.addsAlarmAtDue);

    // The priority's tag also goes out as PRIORITY (the tags stay in the notes).
    const struct {
        const char *tags;
        // Important gives 5 and urgent gives 1; with both, urgent wins. A category word alone
        // leaves it at 0.
        int priority;
    } priorities[] = {{"", 0}, {"工作", 0}, {"重要", 5}, {"学习 紧急", 1}, {"#重要 #紧急", 1}};
    for (const auto &c : priorities) {
        r.tagsText = QString::fromUtf8(c.tags);
        const NewReminder made = ReminderProvider::newReminder(r, shanghaiCalendar(), clock.wallClock());
        EXPECT_EQ(made.priority, c.priority) << c.tags;
        // Sending the priority separately must not take its tag out of the notes.
        EXPECT_EQ(made.notes, ReminderProvider::notesText(r)) << c.tags;
    }
}

// ---- writing --------------------------------------------------------------------------

TEST_F(ReminderProviderTest, CreatePaths)
{
    ReminderCreationRequest blank;
    // White space only, so the title is empty once trimmed. Access is still undetermined, which
    // would show a request made before the title was checked.
    blank.title = " \n ";
    store.status = ReminderAuthorizationStatus::notDetermined;
    EXPECT_EQ(create(blank), std::nullopt);
    EXPECT_EQ(store.accessRequests, 0) << "a blank title never asks";

    ReminderCreationRequest request;
    request.title = " 买菜 ";
    // The status is still undetermined, so this create asks once, is granted, and then saves the
    // trimmed title.
    const std::optional<QString> id = create(request);
    EXPECT_EQ(id, "tasks/1");
    EXPECT_EQ(store.accessRequests, 1);
    ASSERT_EQ(store.saved.size(), 1);
    EXPECT_EQ(store.saved[0].reminder.title, "买菜");
    // The save is stamped with the virtual clock's time, so the provider must read the scheduler
    // and not the system clock.
    EXPECT_EQ(store.saved[0].at, clock.wallClock());
    EXPECT_EQ(provider.snapshot().statusText, "正在读取提醒事项") << "the page's create does not refresh";
}

TEST_F(ReminderProviderTest, PanelCreateReportsItsOutcome)
{
    ReminderCreationRequest request;
    request.title = "面板";
    // Unlike createTodoReminder, addReminder refreshes the snapshot: after a granted create the
    // text counts the new reminder, and after a refusal it says so.
    const struct {
        const char *name;
        bool grants;
        bool created;
        const char *text;
    } cases[] = {{"granted", true, true, "1 个未完成"}, {"refused", false, false, "未授权访问"}};
    for (const auto &c : cases) {
        // Access is undetermined in both rows, so each needs a store that has not been asked yet.
        FakeReminderStore s;
        s.status = ReminderAuthorizationStatus::notDetermined;
        s.grantsAccess = c.grants;
        ReminderProvider p(s, shanghaiCalendar());
        std::optional<std::optional<QString>> answer;
        p.addReminder(request, [&](std::optional<QString> id) { answer = id; });
        drainProvider();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->has_value(), c.created) << c.name;
        EXPECT_EQ(s.saved.size(), c.created ? 1 : 0) << c.name;
        EXPECT_EQ(p.snapshot().statusText, QString::fromUtf8(c.text)) << c.name;
    }
}

TEST_F(ReminderProviderTest, WriteFailuresGiveTextsAndRecords)
{
    // The reminder exists, so the failures below come from the injected errors and not from an
    // unknown identifier.
    store.reminders = {record("tasks/1", "一")};
    ReminderCreationRequest request;
    request.title = "x";

    store.hasDefaultList = false;
    // Taken beforehand because the shared diagnostics may already hold an error from another test;
    // the check is that it stays the same.
    const QString before = lastDiagnostic();
    EXPECT_EQ(create(request), std::nullopt);
    EXPECT_EQ(provider.snapshot().statusText, "没有默认提醒列表");
    EXPECT_TRUE(provider.snapshot().isAuthorized);
    EXPECT_EQ(lastDiagnostic(), before) << "no default list is not recorded";
    // Put back, or the save row would stop at the missing list and never reach its own failure.
    store.hasDefaultList = true;

    const struct {
        const char *name;
        // Each action sets its failure just before the call, so the rows do not depend on one
        // another. The final false asks for no refresh, which could replace the failure text with
        // a count.
        std::function<bool()> act;
        const char *text;
        const char *summary;
    } cases[] = {
        {"save", [&] { store.failSave = "磁盘已满"; return create(request).has_value(); }, "新增失败", "新增提醒事项失败"},
        {"complete", [&] { store.failCompletion = "磁盘已满"; return provider.updateReminderCompletion("tasks/1", true, false); },
         "完成失败", "完成提醒事项失败"},
        {"restore", [&] { store.failCompletion = "磁盘已满"; return provider.updateReminderCompletion("tasks/1", false, false); },
         "恢复失败", "恢复提醒事项失败"},
        {"delete", [&] { store.failRemoval = "磁盘已满"; return provider.removeReminder("tasks/1", false); },
         "删除失败", "删除提醒事项失败"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.act()) << c.name;
        EXPECT_EQ(provider.snapshot().statusText, QString::fromUtf8(c.text)) << c.name;
        // A failed write says nothing about access, so the snapshot stays authorized.
        EXPECT_TRUE(provider.snapshot().isAuthorized) << c.name;
        EXPECT_TRUE(lastDiagnostic().startsWith(QStringLiteral("待办|") + QString::fromUtf8(c.summary) + u'|'))
            << c.name << ": " << lastDiagnostic().toStdString();
        EXPECT_TRUE(lastDiagnostic().contains("磁盘已满")) << c.name;
    }
}

TEST_F(ReminderProviderTest, CompleteRestoreDeleteAndUnknownIdentifiers)
{
    store.reminders = {record("tasks/1", "一")};
    EXPECT_TRUE(provider.updateReminderCompletion("tasks/1", true, false));
    EXPECT_TRUE(store.reminders[0].isCompleted);
    EXPECT_EQ(store.reminders[0].completionDate, clock.wallClock());
    EXPECT_TRUE(provider.updateReminderCompletion("tasks/1", false, false));
    EXPECT_FALSE(store.reminders[0].isCompleted);
    // Restoring must clear the date as well, or the reminder would be open and yet carry a
    // completion time.
    EXPECT_EQ(store.reminders[0].completionDate, std::nullopt);

    // Begins after the successful changes and covers only the calls without a refresh; even the
    // removal that succeeds publishes nothing.
    QSignalSpy published(&provider, &ReminderProvider::snapshotChanged);
    EXPECT_TRUE(provider.removeReminder("tasks/1", false));
    // The same identifier again: the reminder is gone by now, so the answer is false.
    EXPECT_FALSE(provider.removeReminder("tasks/1", false));
    EXPECT_FALSE(provider.updateReminderCompletion("../../x", true, false));
    EXPECT_EQ(published.count(), 0) << "not found: no text";
    // Nothing is removed here either, but true asks for a refresh, which happens whether or not
    // the reminder was found.
    EXPECT_FALSE(provider.removeReminder("tasks/1", true));
    drainProvider();
    EXPECT_EQ(provider.snapshot().statusText, "暂无待办") << "refreshed when asked";
}

// The record of which completions are ours (their later notice goes to the
// provider that made them) keeps no reminder that a read no longer finds,
// but keeps one completed while that read was under way.
TEST_F(ReminderProviderTest, CompletionsOfRemindersGoneFromTheFolderAreForgotten)
{
    store.reminders = {record("tasks/1", "一"), record("tasks/2", "二"), record("tasks/3", "三")};
    ASSERT_TRUE(provider.updateReminderCompletion("tasks/1", true, false));
    ASSERT_TRUE(provider.updateReminderCompletion("tasks/2", true, false));
    // Asked by store, not by provider: the record belongs to the store whose reminders were
    // completed.
    EXPECT_EQ(ReminderProvider::followUpIdentifiers(store), (QStringList{"tasks/1", "tasks/2"}));

    // Another program deletes the first: a read of the folder forgets it;
    // the second, completed and still there, keeps waiting for its notice.
    store.reminders.removeFirst();
    // The load includes completed reminders; tasks/2 is completed and has to be among what the
    // read finds.
    load(true);
    EXPECT_EQ(ReminderProvider::followUpIdentifiers(store), QStringList{"tasks/2"});

    // A completion recorded while a read is under way survives that read,
    // even though the read began before the reminder was there.
    store.autoComplete = false;
    // Begins the read, which stays open because the test now answers the fetches itself.
    provider.loadIncompleteReminders();
    ASSERT_EQ(store.pendingFetches().size(), 1);
    const quint64 request = store.pendingFetches().constFirst();
    // What the read found: the folder without the second reminder, which
    // another program deleted, and before the fourth was written.
    ReminderFetchResult found;
    // Copied before tasks/4 is appended, so the answer shows the folder as it was when the read
    // began.
    found.reminders = store.reminders;
    found.reminders.removeIf([](const ReminderRecord &r) { return r.identifier == "tasks/2"; });
    store.reminders.append(record("tasks/4", "四"));
    ASSERT_TRUE(provider.updateReminderCompletion("tasks/4", true, false));
    // The answer lacks both tasks/2 and tasks/4. The first was completed before the read began and
    // is forgotten; the second was completed while it was open and must stay.
    ASSERT_TRUE(store.completeFetch(request, found));
    drainProvider();
    EXPECT_EQ(ReminderProvider::followUpIdentifiers(store), QStringList{"tasks/4"});

    // The notice of a kept completion still reaches its provider, once.
    QSignalSpy notices(&provider, &ReminderProvider::notice);
    // From here on the fake store has a notice to give when a reminder is completed.
    store.followUpNotice = QStringLiteral("下一次已安排");
    ASSERT_TRUE(provider.updateReminderCompletion("tasks/3", true, false));
    drainProvider();
    EXPECT_EQ(notices.count(), 1);
    // The notice for tasks/3 has arrived, so it is no longer waiting; tasks/4 has had none and
    // remains.
    EXPECT_EQ(ReminderProvider::followUpIdentifiers(store), QStringList{"tasks/4"});

    // Another store's reads leave this store's record alone.
    FakeReminderStore other;
    // Its store is empty, so if the record were shared between stores, this read would drop
    // tasks/4.
    ReminderProvider elsewhere {other, shanghaiCalendar()};
    elsewhere.loadIncompleteReminders();
    drainProvider();
    EXPECT_EQ(ReminderProvider::followUpIdentifiers(store), QStringList{"tasks/4"});
}

TEST_F(ReminderProviderTest, UnreadableFilesAreRecordedOnceEach)
{
    store.unreadableFiles = {QStringLiteral("/r/tasks/broken.ics")};
    load(false);
    const auto e = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->module, "待办");
    EXPECT_EQ(e->summary, "无法读取提醒事项文件");
    EXPECT_EQ(e->detail, "/r/tasks/broken.ics");

    // The diagnostics keep one record: it names every file, once each.
    store.unreadableFiles = {QStringLiteral("/r/tasks/broken.ics"), QStringLiteral("/r/tasks/a-link.ics（是一个链接）"),
                             QStringLiteral("/r/tasks/broken.ics")};
    load(false);
    // The new record replaces the old one, so it must repeat the file named earlier. Names are
    // joined in the order they were found, and the second mention of broken.ics is left out.
    EXPECT_EQ(AppDiagnosticStore::shared().lastError()->detail,
              "/r/tasks/broken.ics；/r/tasks/a-link.ics（是一个链接）");
}

TEST_F(ReminderProviderTest, StoreChangesAreAnnounced)
{
    QSignalSpy changed(&provider, &ReminderProvider::storeChanged);
    // The signal is counted without draining events, so the provider has to pass the store's
    // change on at once.
    store.announceChange();
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
