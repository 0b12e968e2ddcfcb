// The reminders folder as other programs write it: files todoman wrote and
// one a calendar server stores (see fixtures/shared-folder/README). Every
// task reads the same on every read, keeps its identity when another
// program rewrites its dates in UTC, and a write changes only its own task.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "platform/ical_store_support.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(":/shared-folder/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

const QStringList folderFixtures {
    "todoman-priority-1-categories.ics", "todoman-priority-5.ics", "todoman-priority-9.ics",
    "todoman-all-day.ics", "todoman-edited-repeating.ics", "server-two-tasks-and-an-override.ics",
};

QDateTime berlinTime(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

class SharedFolderFixturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        store.setRootPathOverride(root);
        for (const QString &name : folderFixtures)
            put(name, fixture(name));
    }

    void put(const QString &name, const QByteArray &bytes) { TestSupport::writeFile(root + "/tasks/" + name, bytes); }

    QHash<QString, QByteArray> files() const
    {
        QHash<QString, QByteArray> found;
        for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
            found.insert(name, TestSupport::readFile(root + "/tasks/" + name));
        return found;
    }

    QList<TodoTask> read(ICalReminderStore &from)
    {
        std::optional<ReminderFetchResult> result = fetchAndWait(from);
        EXPECT_TRUE(result);
        return ReminderProvider::prepareTasks(result.value_or(ReminderFetchResult()), true, shanghaiCalendar(),
                                              clock.wallClock())
            .tasks;
    }
    QList<TodoTask> read() { return read(store); }

    static std::optional<TodoTask> titled(const QList<TodoTask> &tasks, const QString &title, bool completed = false)
    {
        for (const TodoTask &t : tasks) {
            if (t.title == title && t.isCompleted == completed)
                return t;
        }
        return std::nullopt;
    }

    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

// Each task: its fields as shown, and the same task (id included) on every
// read, an hour later and by a store that never read the folder before.
TEST_F(SharedFolderFixturesTest, EveryTaskReadsTheSameOnEveryRead)
{
    const struct {
        const char *title;
        std::optional<QDateTime> due; // with a time of day
        QDateTime day;
        TodoPriority priority;
        TodoCategory category;
        std::optional<QDateTime> created; // nothing: as in the file, checked below
    } expected[] = {
        // todoman: PRIORITY 1, CATEGORIES 工作,季度, DUE in UTC.
        {"交季度报告", shanghaiTime(2026, 7, 9, 9, 30), shanghaiTime(2026, 7, 9), TodoPriority::urgent,
         TodoCategory::work, std::nullopt},
        {"预约牙医", shanghaiTime(2026, 7, 10, 14, 0), shanghaiTime(2026, 7, 10), TodoPriority::important,
         TodoCategory::none, std::nullopt},
        {"整理书架", shanghaiTime(2026, 7, 12, 20, 0), shanghaiTime(2026, 7, 12), TodoPriority::normal,
         TodoCategory::none, std::nullopt},
        {"交水电费", std::nullopt, shanghaiTime(2026, 7, 11), TodoPriority::normal, TodoCategory::none,
         std::nullopt},
        // No CREATED: when it was written (DTSTAMP), never "now".
        {"浇花", shanghaiTime(2026, 7, 3, 8, 15), shanghaiTime(2026, 7, 3), TodoPriority::normal,
         TodoCategory::none, QDateTime(QDate(2026, 6, 1), QTime(8, 0), QTimeZone::utc())},
        // The override of the series' first occurrence is what shows: its
        // title, time (18:30 in Berlin) and priority; "Work" names a category.
        {"站会（改到 18:30）", berlinTime(2026, 7, 6, 18, 30), shanghaiTime(2026, 7, 7), TodoPriority::urgent,
         TodoCategory::work, QDateTime(QDate(2026, 6, 2), QTime(7, 0), QTimeZone::utc())},
        {"买菜", std::nullopt, shanghaiTime(2026, 7, 7), TodoPriority::normal, TodoCategory::life,
         QDateTime(QDate(2026, 6, 1), QTime(6, 55), QTimeZone::utc())},
    };
    const QList<TodoTask> first = read();
    ASSERT_EQ(first.size(), qsizetype(std::size(expected)));
    for (const auto &e : expected) {
        const std::optional<TodoTask> t = titled(first, QString::fromUtf8(e.title));
        ASSERT_TRUE(t) << e.title;
        EXPECT_EQ(t->dueTime, e.due) << e.title;
        EXPECT_EQ(t->date, e.day) << e.title;
        EXPECT_EQ(t->priority, e.priority) << e.title;
        EXPECT_EQ(t->category, e.category) << e.title;
        EXPECT_TRUE(t->createdAt.isValid()) << e.title;
        if (e.created) {
            EXPECT_EQ(t->createdAt, *e.created) << e.title;
        }
    }
    EXPECT_EQ(titled(first, "买菜")->notes, "鸡蛋, 牛奶");

    clock.advance(3600);
    EXPECT_EQ(read(), first) << "a second read";
    ICalReminderStore fresh;
    fresh.setRootPathOverride(root);
    EXPECT_EQ(read(fresh), first) << "a store reading the folder for the first time";
}

// todoman rewrites a repeating task's DUE;TZID=… in UTC: the same
// occurrence, the same task.
TEST_F(SharedFolderFixturesTest, ATaskRewrittenInUtcKeepsItsIdentity)
{
    QDir(root + "/tasks").removeRecursively();
    QDir().mkpath(root + "/tasks");
    put("watering.ics", fixture("other-client-repeating.ics"));
    const std::optional<TodoTask> before = titled(read(), "浇花");
    ASSERT_TRUE(before);
    put("watering.ics", fixture("todoman-edited-repeating.ics"));
    const std::optional<TodoTask> after = titled(read(), "浇花");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->location, "阳台") << "the edited file was read";
    EXPECT_EQ(after->dueTime, before->dueTime);
    EXPECT_EQ(after->id, before->id);
}

// Completing each task changes its own file (its own task's lines in a file
// of several) and nothing else, byte for byte; completing it again and
// reopening a pending one write nothing at all.
TEST_F(SharedFolderFixturesTest, EachWriteChangesOnlyItsOwnTask)
{
    const QByteArray server = fixture("server-two-tasks-and-an-override.ics");
    const auto block = [&](const QByteArray &uidLine, bool override) {
        // A VTODO of the server file, by its UID line and whether it overrides.
        qsizetype from = 0;
        while ((from = server.indexOf("BEGIN:VTODO\r\n", from)) >= 0) {
            const qsizetype end = server.indexOf("END:VTODO\r\n", from) + 11;
            const QByteArray todo = server.mid(from, end - from);
            if (todo.contains(uidLine) && todo.contains("RECURRENCE-ID") == override)
                return todo;
            from = end;
        }
        return QByteArray();
    };
    const QByteArray zone = server.mid(server.indexOf("BEGIN:VTIMEZONE"),
                                       server.indexOf("END:VTIMEZONE\r\n") + 15 - server.indexOf("BEGIN:VTIMEZONE"));
    const QByteArray standup = block("UID:standup-6a1f@example.org", false);
    const QByteArray standupToday = block("UID:standup-6a1f@example.org", true);
    const QByteArray groceries = block("UID:groceries-93c2@example.org", false);
    ASSERT_FALSE(standup.isEmpty() || standupToday.isEmpty() || groceries.isEmpty() || zone.isEmpty());

    const struct {
        const char *title;
        const char *file;
        bool repeats;
        QList<QByteArray> keptInFile; // the other tasks of a file of several
    } cases[] = {
        {"交季度报告", "todoman-priority-1-categories.ics", false, {}},
        {"预约牙医", "todoman-priority-5.ics", false, {}},
        {"整理书架", "todoman-priority-9.ics", false, {}},
        {"交水电费", "todoman-all-day.ics", false, {}},
        {"浇花", "todoman-edited-repeating.ics", true, {}},
        {"站会（改到 18:30）", "server-two-tasks-and-an-override.ics", true, {zone, groceries}},
        {"买菜", "server-two-tasks-and-an-override.ics", false, {zone, standup, standupToday}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
            QFile::remove(root + "/tasks/" + name);
        for (const QString &name : folderFixtures)
            put(name, fixture(name));
        const std::optional<TodoTask> task = titled(read(), QString::fromUtf8(c.title));
        ASSERT_TRUE(task && task->reminderIdentifier);
        const QHash<QString, QByteArray> before = files();

        QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
        ASSERT_TRUE(store.setCompleted(*task->reminderIdentifier, true, clock.wallClock()).ok());
        if (c.repeats) {
            ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs)) << "no answer for the next occurrence";
        }
        const QHash<QString, QByteArray> after = files();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() != QLatin1String(c.file)) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
            }
        }
        EXPECT_NE(after.value(c.file), before.value(c.file));
        for (const QByteArray &kept : c.keptInFile)
            EXPECT_TRUE(after.value(c.file).contains(kept)) << kept.toStdString();
        EXPECT_EQ(after.size(), before.size() + (c.repeats ? 1 : 0)) << "only a next occurrence is added";

        // Read back: the same task, completed, with its own id.
        const std::optional<TodoTask> done = titled(read(), QString::fromUtf8(c.title), true);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->id, task->id);
        EXPECT_EQ(done->dueTime, task->dueTime);

        // Completing it again writes nothing.
        clock.advance(60);
        ASSERT_TRUE(store.setCompleted(*task->reminderIdentifier, true, clock.wallClock()).ok());
        EXPECT_EQ(files(), after) << "a second completion wrote";
    }
}

// The override of a repeating task's occurrence, completed here, is
// completed as other clients read it: in the override itself (and in the
// task, which stands for the same occurrence); the series goes on from its
// own next occurrence with its own fields.
TEST_F(SharedFolderFixturesTest, CompletingAnOverriddenOccurrenceCompletesTheOverride)
{
    const std::optional<TodoTask> today = titled(read(), "站会（改到 18:30）");
    ASSERT_TRUE(today && today->reminderIdentifier);
    QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, true, clock.wallClock()).ok());
    ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs));
    const QByteArray written = TestSupport::readFile(root + "/tasks/server-two-tasks-and-an-override.ics");
    const qsizetype overrideAt = written.indexOf("RECURRENCE-ID");
    const QByteArray overrideBlock = written.mid(overrideAt, written.indexOf("END:VTODO", overrideAt) - overrideAt);
    EXPECT_TRUE(overrideBlock.contains("STATUS:COMPLETED\r\n")) << written.toStdString();
    EXPECT_TRUE(overrideBlock.contains("\r\nCOMPLETED:")) << written.toStdString();

    const QList<TodoTask> tasks = read();
    const std::optional<TodoTask> next = titled(tasks, "站会");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->dueTime, berlinTime(2026, 7, 7, 17, 0));
    EXPECT_EQ(next->priority, TodoPriority::important);
    EXPECT_NE(next->id, today->id);
    ASSERT_TRUE(titled(tasks, "站会（改到 18:30）", true));

    // Reopened: the override is pending again, the next occurrence goes.
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, false, clock.wallClock()).ok());
    const QList<TodoTask> reopened = read();
    EXPECT_TRUE(titled(reopened, "站会（改到 18:30）"));
    EXPECT_FALSE(titled(reopened, "站会"));
    // Reopening it again writes nothing.
    const QHash<QString, QByteArray> now = files();
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, false, clock.wallClock()).ok());
    EXPECT_EQ(files(), now);
}

} // namespace
