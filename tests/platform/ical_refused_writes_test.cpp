/*
 * Tries five writes of the calendar store against a folder whose files may not grow past a set
 * size: creating, completing and reopening a task, and completing or removing one task of a file
 * that holds two. A run builds a fresh folder and store, notes its records and files, tries the
 * write under the limit and compares, then repeats the write with the limit lifted. The records
 * are read before the write because the store finds a task by the identifiers of its last read.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/ical_store_support.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

// A full disk under the reminders folder: a write the disk refuses fails
// and says so, and leaves every file as it was (none cut short, no new one,
// no temporary file); with room again the same write goes through.
namespace {

// Wraps the given components in a calendar and turns bare newlines into CRLF. The input must use
// "\n" alone: a "\r\n" passed in would come out as "\r\r\n".
QByteArray taskFile(const QByteArray &todos)
{
    QByteArray body = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//other tool//EN\n" + todos + "END:VCALENDAR\n";
    return body.replace("\n", "\r\n");
}

const QByteArray openTask = taskFile("BEGIN:VTODO\nUID:open\nSUMMARY:写周报\nDUE;VALUE=DATE:20260702\n"
                                     "STATUS:NEEDS-ACTION\nX-OTHER-APP:kept\nEND:VTODO\n");
const QByteArray doneTask = taskFile("BEGIN:VTODO\nUID:done\nSUMMARY:浇花\nSTATUS:COMPLETED\n"
                                     "COMPLETED:20260630T080000Z\nPERCENT-COMPLETE:100\nEND:VTODO\n");
// Two tasks in one file, so a write to one has to carry the other along: a cut-short rewrite would
// lose both.
const QByteArray twoTasks = taskFile("BEGIN:VTODO\nUID:first\nSUMMARY:买牛奶\nSTATUS:NEEDS-ACTION\nEND:VTODO\n"
                                     "BEGIN:VTODO\nUID:second\nSUMMARY:拉伸\nSTATUS:NEEDS-ACTION\nEND:VTODO\n");

class ICalRefusedWritesTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so root already holds its path here. The key has to
    // be set before freshFolder makes a store.
    void SetUp() override { UserDefaults::standard().setString(ICalReminderStore::folderKey, root); }
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    // One list of four tasks in three files, and a new store over it.
    void freshFolder()
    {
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/tasks");
        TestSupport::writeFile(root + "/tasks/displayname", "提醒事项");
        TestSupport::writeFile(root + "/tasks/open.ics", openTask);
        TestSupport::writeFile(root + "/tasks/done.ics", doneTask);
        TestSupport::writeFile(root + "/tasks/two.ics", twoTasks);
        // A new store has read nothing yet, so no record from the previous case's folder can
        // answer for this one.
        store = std::make_unique<ICalReminderStore>();
    }

    QList<ReminderRecord> records()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(*store);
        EXPECT_TRUE(result);
        QList<ReminderRecord> read = result ? result->reminders : QList<ReminderRecord>();
        // Lists are compared position by position, so they are put in one order first.
        std::sort(read.begin(), read.end(),
                  [](const ReminderRecord &a, const ReminderRecord &b) { return a.identifier < b.identifier; });
        return read;
    }

    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    // Initialised from dir, so dir has to stay declared above it.
    QString root = dir.path() + "/reminders";
    std::unique_ptr<ICalReminderStore> store;
};

TEST_F(ICalRefusedWritesTest, AWriteTheDiskRefusesFailsAndLeavesEveryFileAsItWas)
{
    NewReminder eggs;
    eggs.title = QStringLiteral("买鸡蛋");
    eggs.notes = QStringLiteral("一打");
    eggs.due = ReminderDateComponents {QDate(2026, 7, 2), QTime(9, 0), ReminderDateComponents::Anchor::utc, {}};
    eggs.addsAlarmAtDue = true;
    // The lambdas capture store by reference and look at it when called. It is still null while
    // this table is built, and every run uses the store its own freshFolder made.
    const struct {
        const char *name;
        std::function<ReminderWriteResult()> write;
    } cases[] = {
        {"a new task",
         [&] { return store->save(eggs, store->defaultListForNewReminders().value(), clock.wallClock()); }},
        {"completing a task", [&] { return store->setCompleted("tasks/open", true, clock.wallClock()); }},
        {"reopening a task", [&] { return store->setCompleted("tasks/done", false, clock.wallClock()); }},
        {"completing one task of a file of two",
         [&] { return store->setCompleted("tasks/second", true, clock.wallClock()); }},
        {"removing one task of a file of two", [&] { return store->remove("tasks/first"); }},
    };
    // The disk refuses all of a write, or takes its first bytes and then
    // refuses the rest (each task file is far larger).
    for (const rlim_t room : {rlim_t(0), rlim_t(16)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", room for " << room << " bytes");
            freshFolder();
            const QList<ReminderRecord> before = records();
            ASSERT_EQ(before.size(), 4);
            const FolderFiles filesBefore(root + "/tasks");
            // Declared outside the inner block so that the limit ends with that block: the checks
            // below and the second write run without it.
            ReminderWriteResult refused;
            {
                RefusedWrites full(room);
                if (!full.active())
                    GTEST_SKIP() << "the file-size limit cannot be set here";
                refused = c.write();
            }
            EXPECT_EQ(refused.status, ReminderWriteResult::Status::failed) << "never said to be saved";
            EXPECT_EQ(refused.errorDomain, "POSIX");
            // EFBIG is what POSIX reports for a write past the file-size limit, so the cause has
            // to reach the caller unchanged.
            EXPECT_EQ(refused.errorCode, EFBIG) << refused.errorDescription.toStdString();
            EXPECT_FALSE(refused.errorDescription.isEmpty());
            EXPECT_EQ(FolderFiles(root + "/tasks").changesSince(filesBefore), "")
                << "every file as it was, none new, no temporary file left";
            // Read through the same store, so neither the files nor what it remembers may show the
            // refused change.
            EXPECT_EQ(records(), before);

            // Room again: the same write is saved and reads back.
            const ReminderWriteResult saved = c.write();
            EXPECT_TRUE(saved.ok()) << saved.errorDescription.toStdString();
            EXPECT_NE(records(), before);
        }
    }
}

} // namespace
