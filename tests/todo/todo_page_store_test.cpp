#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"
#include "todo/page/TodoPageController.h"
#include "todo/todo_support.h"

// The to-do page over the real reminders folder: what the page writes comes
// back through the folder, and todoman (as installed) reads the same files.
namespace {

// Milliseconds, the upper bound of each wait. A wait ends as soon as its condition holds, so a
// large value costs time just in failing runs.
constexpr int patience = 60000;

// The fixture owns the clock, the store and the page, and hands the tests a folder that is empty
// and access that is already granted.
class TodoPageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored folder choice is dropped before the default path is read, so that the tests
        // write to the same folder the store uses. That folder is then deleted with everything in
        // it.
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
        root = ICalReminderStore::defaultRootPath();
        QDir(root).removeRecursively();
        // The answer may come later through the event loop. The optional keeps "no answer yet"
        // apart from a refusal, and an answer that carries an error counts as refused.
        std::optional<bool> granted;
        store.requestFullAccess([&](bool g, std::optional<QString> error) { granted = g && !error; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }, patience));
        ASSERT_EQ(granted, true);
    }
    void TearDown() override { QDir(root).removeRecursively(); }

    // Waits for `condition`, letting the folder's changes settle on the way.
    bool waitFor(const std::function<bool()> &condition)
    {
        // qWaitFor runs the event loop between polls, which lets notices of file changes arrive.
        // Each poll then moves the virtual clock on by the settle time; without that, a delay
        // started by a change would never run out. The condition is called many times and must not
        // change anything.
        return QTest::qWaitFor([&] {
            clock.advance(ICalReminderStore::settleSeconds);
            return condition();
        }, patience);
    }

    // The day is part of the key because two occurrences of a repeating task share their title.
    // The result is a copy, so it has to be fetched again after each change.
    std::optional<TodoTask> task(const QString &title, const QDate &day) const
    {
        for (const TodoTask &t : page.model().tasks()) {
            if (t.title == title && t.date.date() == day)
                return t;
        }
        return std::nullopt;
    }

    // (completed, all) of the selected day, as the page counts them.
    std::pair<int, int> selectedDayCounts() const
    {
        const QList<TodoTask> day = page.model().selectedTasks();
        return {int(std::count_if(day.begin(), day.end(), [](const TodoTask &t) { return t.isCompleted; })),
                int(day.size())};
    }

    // todoman's pending tasks: (summary, due) pairs.
    QList<QPair<QString, qint64>> todomanPending()
    {
        // The program may be installed under either name. With neither present the result is an
        // empty list, the same as for no pending tasks, so a caller has to tell the two apart.
        QString todoman = QStandardPaths::findExecutable(QStringLiteral("todo"));
        if (todoman.isEmpty())
            todoman = QStandardPaths::findExecutable(QStringLiteral("todoman"));
        if (todoman.isEmpty())
            return {};
        const QString home = dir.path();
        QDir().mkpath(home + "/.config/todoman");
        TestSupport::writeFile(home + "/.config/todoman/config.py",
                               "path = \"" + root.toUtf8() + "/*\"\ndate_format = \"%Y-%m-%d\"\n"
                               "time_format = \"%H:%M\"\n");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // A value set in the environment would take precedence over the .config folder under HOME,
        // and the configuration above would not be found.
        env.remove("XDG_CONFIG_HOME");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("TZ", "Asia/Shanghai");
        env.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(env);
        process.start(todoman, {"--porcelain", "list"});
        EXPECT_TRUE(process.waitForFinished(patience));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QList<QPair<QString, qint64>> pending;
        for (const QJsonValue &v : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
            pending.append({v.toObject().value("summary").toString(), qint64(v.toObject().value("due").toDouble())});
        std::sort(pending.begin(), pending.end());
        return pending;
    }

    // Friday 3 July 2026, 10:00 in Shanghai.
    VirtualScheduler clock {true, shanghaiTime(2026, 7, 3, 10, 0)};
    QTemporaryDir dir;
    QString root;
    // The store comes after the clock and the page after the store it refers to. Members are
    // destroyed in reverse, so neither outlives what it uses.
    ICalReminderStore store;
    TodoPageController page {store, shanghaiCalendar()};
};

TEST_F(TodoPageStoreTest, CompletingARepeatingTaskShowsItsNextOccurrenceAtOnce)
{
    // A weekly task of five occurrences, the first on 3 July at 08:15. Completing it must leave
    // one on 10 July.
    TestSupport::writeFile(root + "/tasks/water.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:water\r\n"
                           "SUMMARY:浇花\r\nDTSTAMP:20260601T000000Z\r\nDUE;TZID=Asia/Shanghai:20260703T081500\r\n"
                           "RRULE:FREQ=WEEKLY;COUNT=5\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    // Finished at 23:30 UTC on 2 July, which is 07:30 on 3 July in Shanghai. It belongs to the
    // selected day and starts the count at one of two.
    TestSupport::writeFile(root + "/tasks/run.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:run\r\n"
                           "SUMMARY:晨跑\r\nDTSTAMP:20260601T000000Z\r\nDUE;TZID=Asia/Shanghai:20260703T070000\r\n"
                           "STATUS:COMPLETED\r\nCOMPLETED:20260702T233000Z\r\nPERCENT-COMPLETE:100\r\n"
                           "END:VTODO\r\nEND:VCALENDAR\r\n");
    page.pageShown();
    ASSERT_TRUE(waitFor([&] { return !page.isSyncing() && task("浇花", QDate(2026, 7, 3)); }));
    EXPECT_EQ(selectedDayCounts(), std::pair(1, 2)) << "the task done this morning is counted and listed";

    page.toggleCompletion(*task("浇花", QDate(2026, 7, 3)));
    // The toggle just starts the write. The task's id leaves this set when the write has been
    // answered, and the error is meaningful from then on.
    ASSERT_TRUE(waitFor([&] { return page.completingTaskIDs().isEmpty(); }));
    EXPECT_EQ(page.errorMessage(), std::nullopt);
    // No sync pressed: the page follows its own write.
    ASSERT_TRUE(waitFor([&] { return task("浇花", QDate(2026, 7, 10)).has_value(); }))
        << "the next occurrence shows without a sync";
    EXPECT_FALSE(task("浇花", QDate(2026, 7, 10))->isCompleted);
    // The finished occurrence stays on 3 July while the new one goes to 10 July, so the day goes
    // from 1 of 2 to 2 of 2 and not to 1 of 1.
    EXPECT_EQ(selectedDayCounts(), std::pair(2, 2));

    page.syncReminders();
    ASSERT_TRUE(waitFor([&] { return !page.isSyncing(); }));
    EXPECT_EQ(selectedDayCounts(), std::pair(2, 2)) << "a sync keeps the day's completed tasks";

    const QList<QPair<QString, qint64>> pending = todomanPending();
    // The skip stands after the page's own checks, so those have run in any case. It also keeps a
    // missing program from looking like an empty list.
    if (QStandardPaths::findExecutable(QStringLiteral("todo")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("todoman")).isEmpty())
        GTEST_SKIP() << "todoman is not installed (Debian package todoman): its reading is not checked";
    // The next occurrence keeps its hour, one week later. The run and the finished watering must
    // not be listed.
    const QList<QPair<QString, qint64>> expected {
        {QStringLiteral("浇花"), shanghaiTime(2026, 7, 10, 8, 15).toSecsSinceEpoch()}};
    EXPECT_EQ(pending, expected) << "todoman sees the same pending task";
}

// A full disk under the reminders folder: the page says that its
// completion and its new task were not saved, shows the task as it was, and
// the folder keeps every byte it had.
TEST_F(TodoPageStoreTest, WritesTheDiskRefusesAreSaidAndLeaveTheFolderAsItWas)
{
    TestSupport::writeFile(root + "/tasks/water.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:water\r\n"
                           "SUMMARY:浇花\r\nDTSTAMP:20260601T000000Z\r\nDUE;TZID=Asia/Shanghai:20260703T081500\r\n"
                           "END:VTODO\r\nEND:VCALENDAR\r\n");
    page.pageShown();
    ASSERT_TRUE(waitFor([&] { return !page.isSyncing() && task("浇花", QDate(2026, 7, 3)); }));
    // Taken after the first sync and before the limit, so any difference found later comes from
    // the refused writes.
    const FolderFiles before(root + "/tasks");
    {
        // The disk takes a write's first bytes, then refuses the rest.
        RefusedWrites full(16);
        // The limit lasts to the end of this block, so the sync below runs without it.
        if (!full.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        page.toggleCompletion(*task("浇花", QDate(2026, 7, 3)));
        ASSERT_TRUE(waitFor([&] { return page.completingTaskIDs().isEmpty(); }));
        EXPECT_EQ(page.errorMessage(), QString::fromUtf8(TodoPageController::completionFailedText));
        // Cleared so that the next check cannot be met by the message of the failed completion.
        page.clearErrorMessage();

        TodoTaskDraft eggs;
        eggs.title = QStringLiteral("买鸡蛋");
        eggs.date = shanghaiTime(2026, 7, 3);
        page.createTodo(eggs);
        ASSERT_TRUE(waitFor([&] { return !page.isCreating(); }));
        EXPECT_EQ(page.errorMessage(), QString::fromUtf8(TodoPageController::creationFailedText));
    }
    // This compares the folder itself. The checks after it look at the page, first as the failures
    // left it and then after reading the folder again.
    EXPECT_EQ(FolderFiles(root + "/tasks").changesSince(before), "")
        << "every file as it was, none new, no temporary file left";
    ASSERT_TRUE(task("浇花", QDate(2026, 7, 3)));
    EXPECT_FALSE(task("浇花", QDate(2026, 7, 3))->isCompleted);
    EXPECT_FALSE(task("买鸡蛋", QDate(2026, 7, 3)));
    page.syncReminders();
    ASSERT_TRUE(waitFor([&] { return !page.isSyncing(); }));
    EXPECT_FALSE(task("浇花", QDate(2026, 7, 3))->isCompleted) << "as read back";
    EXPECT_FALSE(task("买鸡蛋", QDate(2026, 7, 3)));
}

} // namespace
