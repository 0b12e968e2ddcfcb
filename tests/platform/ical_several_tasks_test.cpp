/*
 * Drives an ICalReminderStore over a temporary folder of hand-built .ics files and checks its
 * writes in two ways: through the records a new fetch returns and through the raw bytes left on
 * disk. The same builders make both the input files and the expected bytes, so header, time zone
 * and task blocks can be compared exactly. The fixture points the store at the folder through a
 * user default and puts two files there; a test that needs their first contents again writes them
 * anew. Tasks are addressed by identifiers that start with the folder name, such as "tasks/beta".
 */
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/ical_store_support.h"
#include "support/TestSupport.h"

// Files holding several tasks, as calendar servers export them and todoman
// reads them: every task is read with its own alarms, an override of one
// occurrence belongs to its task, and a write changes only its own task.
namespace {

// A VTODO block as written, CRLF line ends.
QByteArray todo(const QByteArray &lines)
{
    // `lines` must use bare \n and end with one: a \r\n already in it would become \r\r\n, and
    // without the last \n the END:VTODO would run on in the last property.
    QByteArray block = "BEGIN:VTODO\n" + lines + "END:VTODO\n";
    return block.replace("\n", "\r\n");
}

// The header does not depend on the blocks, so calendar() of the first few blocks, less its
// closing line, is an exact prefix of the whole file. The byte comparisons below rely on that. The
// blocks keep the order of the list.
QByteArray calendar(const QList<QByteArray> &todos)
{
    QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//CalDAV Server//EN\r\n"
                      "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                      "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (const QByteArray &t : todos)
        body += t;
    return body + "END:VCALENDAR\r\n";
}

// A due date without a time, and an alarm relative to the end. The unknown property with its
// escaped comma has to survive byte for byte whenever a neighbour is written.
const QByteArray taskA = todo("UID:alpha\nSUMMARY:写周报\nDUE;VALUE=DATE:20260702\nSTATUS:NEEDS-ACTION\n"
                              "X-OTHER-APP:a\\,b\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:写周报\n"
                              "TRIGGER;RELATED=END:-PT15M\nEND:VALARM\n");
// Two alarms of different kinds, one at a fixed instant and one an hour ahead, in an order the
// reading test depends on.
const QByteArray taskB = todo("UID:beta\nSUMMARY:买牛奶\nDUE:20260702T100000Z\nSTATUS:IN-PROCESS\n"
                             "PERCENT-COMPLETE:40\nSEQUENCE:2\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:x\n"
                             "TRIGGER;VALUE=DATE-TIME:20260702T093000Z\nEND:VALARM\nBEGIN:VALARM\nACTION:DISPLAY\n"
                             "DESCRIPTION:y\nTRIGGER:-PT1H\nEND:VALARM\n");
// No due date and no alarm, so an alarm on its record could only have leaked from a neighbour.
const QByteArray taskC = todo("UID:gamma\nSUMMARY:浇花\nCATEGORIES:家\\,花园\nSTATUS:NEEDS-ACTION\n");
// A repeating task, one of its occurrences overridden, and a task beside it.
const QByteArray series = todo("UID:series\nSUMMARY:晨跑\nDTSTART;TZID=Asia/Shanghai:20260702T070000\n"
                               "DUE;TZID=Asia/Shanghai:20260702T080000\nRRULE:FREQ=DAILY;COUNT=5\n"
                               "STATUS:NEEDS-ACTION\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:跑\n"
                               "TRIGGER:-PT10M\nEND:VALARM\n");
// Has the UID of the series and is told from it by RECURRENCE-ID, which gives the occurrence's
// original due time (3 July, 08:00), while its own DUE moves it to 09:00. It carries no alarm, so
// one found on its record would come from the series.
const QByteArray overridden = todo("UID:series\nRECURRENCE-ID;TZID=Asia/Shanghai:20260703T080000\n"
                                 "SUMMARY:晨跑（改到公园）\nDUE;TZID=Asia/Shanghai:20260703T090000\n"
                                 "STATUS:NEEDS-ACTION\n");
const QByteArray beside = todo("UID:beside\nSUMMARY:拉伸\nSTATUS:NEEDS-ACTION\n");

class ICalSeveralTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        TestSupport::writeFile(root + "/tasks/displayname", "提醒事项");
        // The store member is already constructed when SetUp runs, so it has to pick up a folder
        // that is set after its creation.
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
        TestSupport::writeFile(root + "/tasks/three.ics", calendar({taskA, taskB, taskC}));
        TestSupport::writeFile(root + "/tasks/series.ics", calendar({series, overridden, beside}));
    }
    // The defaults are shared by the process; a key left behind would point later tests at a
    // deleted folder.
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    // Sorted by identifier, so that tests can compare whole lists without depending on the order
    // in which the store reads files. A failed fetch is recorded as a failure and gives an empty
    // list, because ASSERT_TRUE cannot be used in a function that returns a value.
    QList<ReminderRecord> fetch()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(store);
        EXPECT_TRUE(result);
        QList<ReminderRecord> records = result ? result->reminders : QList<ReminderRecord>();
        std::sort(records.begin(), records.end(),
                  [](const ReminderRecord &a, const ReminderRecord &b) { return a.identifier < b.identifier; });
        return records;
    }
    // Each call makes a fetch of its own, so a find() after a write asks the store again instead
    // of searching records taken before it.
    std::optional<ReminderRecord> find(const QString &identifier)
    {
        for (const ReminderRecord &r : fetch()) {
            if (r.identifier == identifier)
                return r;
        }
        return std::nullopt;
    }
    static QStringList identifiers(const QList<ReminderRecord> &records)
    {
        QStringList ids;
        for (const ReminderRecord &r : records)
            ids << r.identifier;
        return ids;
    }

    // 02:00 UTC on 1 July is 10:00 in Shanghai, a day before the first due date. Tests pass this
    // time as the moment of completion, so results do not depend on the machine's clock.
    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    // Members are destroyed in reverse order: the store goes first, while its folder still exists.
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

TEST_F(ICalSeveralTasksTest, EveryTaskOfAFileIsReadWithItsOwnAlarms)
{
    const QList<ReminderRecord> records = fetch();
    // The override of a later occurrence shows on its own date: the task's
    // identifier and the instant of the occurrence it stands for.
    EXPECT_EQ(identifiers(records), (QStringList {"tasks/alpha", "tasks/beside", "tasks/beta", "tasks/gamma",
                                                  "tasks/series", "tasks/series@1783036800"}));
    // operator[] on this hash gives a default record for an absent key; the identifier list
    // checked above is what proves that the keys used below exist.
    QHash<QString, ReminderRecord> byId;
    for (const ReminderRecord &r : records)
        byId.insert(r.identifier, r);
    EXPECT_EQ(byId["tasks/alpha"].title, "写周报");
    EXPECT_EQ(byId["tasks/alpha"].alarms.size(), 1);
    EXPECT_EQ(byId["tasks/beta"].title, "买牛奶");
    // Has to stop the test on failure, since the next two lines index into the list.
    ASSERT_EQ(byId["tasks/beta"].alarms.size(), 2);
    EXPECT_EQ(byId["tasks/beta"].alarms[0].relation, ReminderAlarmTrigger::Relation::absolute);
    // -PT1H is 3600 seconds ahead, hence the negative offset.
    EXPECT_EQ(byId["tasks/beta"].alarms[1].offsetSeconds, -3600);
    EXPECT_TRUE(byId["tasks/gamma"].alarms.isEmpty());
    EXPECT_EQ(byId["tasks/series"].title, "晨跑") << "the task, not its override";
    EXPECT_EQ(byId["tasks/series"].alarms.size(), 1);
    EXPECT_TRUE(byId["tasks/series"].occurrence.isEmpty()) << "a repeating task is its UID, wherever it moves";
    EXPECT_TRUE(byId["tasks/alpha"].occurrence.isEmpty());
    const ReminderRecord later = byId["tasks/series@1783036800"];
    EXPECT_EQ(later.title, "晨跑（改到公园）");
    // The suffix comes from RECURRENCE-ID, not from the moved DUE: 3 July 08:00 at +08:00 is 3
    // July 00:00 UTC, which is 1783036800 seconds after the epoch. The 09:00 due time would give
    // 1783040400.
    EXPECT_EQ(later.occurrence, "1783036800");
    EXPECT_EQ(later.due, (ReminderDateComponents {QDate(2026, 7, 3), QTime(9, 0), ReminderDateComponents::Anchor::zone,
                                                  "Asia/Shanghai"}));
    EXPECT_TRUE(later.alarms.isEmpty()) << "its own fields, not the series'";
    EXPECT_EQ(fetch(), records) << "the same identities on every read";
}

// Each write changes its own task's lines only: the file is what it was
// with that one block replaced (or gone), every other byte as written.
TEST_F(ICalSeveralTasksTest, AWriteChangesOnlyItsOwnTask)
{
    enum class Action { complete, completeAndReopen, remove };
    // `before` lists the file's blocks in order. The cases cover a first, a middle and a last
    // block, so both an empty head and an empty tail occur in the comparison below.
    const struct {
        const char *name;
        const char *identifier;
        Action action;
        const char *file;
        QList<QByteArray> before;
        qsizetype changed; // the block of `before` the write may change
    } cases[] = {
        {"complete the middle task", "tasks/beta", Action::complete, "three.ics", {taskA, taskB, taskC}, 1},
        {"complete and reopen the first", "tasks/alpha", Action::completeAndReopen, "three.ics",
         {taskA, taskB, taskC}, 0},
        {"remove the middle task", "tasks/beta", Action::remove, "three.ics", {taskA, taskB, taskC}, 1},
        {"remove the last task", "tasks/gamma", Action::remove, "three.ics", {taskA, taskB, taskC}, 2},
        {"complete the task beside a series", "tasks/beside", Action::complete, "series.ics",
         {series, overridden, beside}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/tasks/" + c.file;
        // Cases share the same files, and the one before has altered its file, so each starts from
        // freshly written contents.
        TestSupport::writeFile(path, calendar(c.before));
        // Shows that the task is there before the write; otherwise its absence after a removal
        // would prove nothing.
        ASSERT_TRUE(find(c.identifier));
        switch (c.action) {
        case Action::complete:
            ASSERT_TRUE(store.setCompleted(c.identifier, true, clock.wallClock()).ok());
            EXPECT_TRUE(find(c.identifier)->isCompleted);
            break;
        // Only the state after both writes is checked, so damage to the neighbours by either of
        // them shows up.
        case Action::completeAndReopen:
            ASSERT_TRUE(store.setCompleted(c.identifier, true, clock.wallClock()).ok());
            ASSERT_TRUE(store.setCompleted(c.identifier, false, clock.wallClock()).ok());
            EXPECT_FALSE(find(c.identifier)->isCompleted);
            break;
        case Action::remove:
            ASSERT_TRUE(store.remove(c.identifier).ok());
            EXPECT_FALSE(find(c.identifier));
            break;
        }
        const QByteArray after = TestSupport::readFile(path);
        QList<QByteArray> unchanged = c.before;
        unchanged.removeAt(c.changed);
        QList<QByteArray> head = c.before.mid(0, c.changed);
        QList<QByteArray> tail = c.before.mid(c.changed + 1);
        // With `changed` 1 in three.ics, `start` is the header plus alpha and `end` is gamma plus
        // the closing line. What lies between them is the block the write was allowed to touch.
        const QByteArray start = calendar(head).chopped(QByteArray("END:VCALENDAR\r\n").size());
        const QByteArray end = tail.join() + "END:VCALENDAR\r\n";
        EXPECT_TRUE(after.startsWith(start)) << after.toStdString();
        EXPECT_TRUE(after.endsWith(end)) << after.toStdString();
        const QByteArray own = after.mid(start.size(), after.size() - start.size() - end.size());
        // A removal must leave no bytes between the two, not even a blank line. A completion may
        // rewrite the properties, so only the block's frame and its UID are required.
        if (c.action == Action::remove) {
            EXPECT_TRUE(own.isEmpty()) << own.toStdString();
        } else {
            EXPECT_TRUE(own.startsWith("BEGIN:VTODO\r\n") && own.endsWith("END:VTODO\r\n")) << own.toStdString();
            // Splitting at \r leaves "BEGIN:VTODO" and then "\nUID:beta"; dropping five characters
            // gives "beta". This needs UID to be the first property of the block.
            EXPECT_TRUE(own.contains(QByteArray("UID:" + c.before.at(c.changed).split('\r').at(1).mid(5) + "\r\n")));
        }
        // The others are still read as they were.
        for (const QByteArray &block : unchanged) {
            const QString uid = QString::fromUtf8(block.split('\r').at(1).mid(5));
            // An override has the UID of its series, so looking it up by UID would only find the
            // series again.
            if (block == overridden)
                continue;
            const auto record = find("tasks/" + uid);
            ASSERT_TRUE(record) << uid.toStdString();
            EXPECT_FALSE(record->isCompleted) << uid.toStdString();
        }
    }
}

// Removing a repeating task takes its overrides with it. Completing it
// writes where the series goes on as a file of its own, without the
// file's other tasks: the override of a later occurrence goes along (so
// no client shows that day twice), the occurrence it stands for stays in
// the series (RDATE), and the series goes on at the first occurrence
// nobody overrode.
TEST_F(ICalSeveralTasksTest, ARepeatingTaskTakesItsOverridesAlong)
{
    const QString path = root + "/tasks/series.ics";
    ASSERT_TRUE(find("tasks/series"));
    // Set up before the write, so that it is connected whenever the search ends.
    QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
    ASSERT_TRUE(store.setCompleted("tasks/series", true, clock.wallClock()).ok());
    // wait() runs the event loop and succeeds only if the signal comes while it waits. The files
    // are read after it, since the continuation is written once the next occurrence has been
    // searched for.
    ASSERT_TRUE(finished.wait(TestSupport::eventBoundMs));
    const QByteArray after = TestSupport::readFile(path);
    EXPECT_TRUE(after.endsWith(QByteArray(beside + "END:VCALENDAR\r\n"))) << after.toStdString();
    EXPECT_FALSE(after.contains("晨跑（改到公园）")) << after.toStdString();
    // Keyed by title, because the test does not know the identifiers in the new file. Completed
    // records are left out, so the finished occurrence cannot stand in for the continuing series.
    QHash<QString, ReminderRecord> pending;
    for (const ReminderRecord &r : fetch()) {
        if (!r.isCompleted)
            pending.insert(r.title, r);
    }
    ASSERT_TRUE(pending.contains("晨跑")) << "where the series goes on";
    // The series runs from 2 to 6 July. The 2nd is completed and the 3rd is overridden, so it goes
    // on at the 4th.
    EXPECT_EQ(pending["晨跑"].due->date, QDate(2026, 7, 4));
    ASSERT_TRUE(pending.contains("晨跑（改到公园）")) << "the moved occurrence, on its own day";
    EXPECT_EQ(pending["晨跑（改到公园）"].due, (ReminderDateComponents {QDate(2026, 7, 3), QTime(9, 0),
                                                                      ReminderDateComponents::Anchor::zone,
                                                                      "Asia/Shanghai"}));
    EXPECT_TRUE(pending.contains("拉伸"));
    const QStringList files = QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files);
    // The two files from SetUp and one for the continuation; a second new file would mean the
    // override had been split from its series.
    EXPECT_EQ(files.size(), 3);
    for (const QString &name : files) {
        if (name == "series.ics" || name == "three.ics")
            continue;
        const QByteArray next = TestSupport::readFile(root + "/tasks/" + name);
        // The continuing series and the override.
        EXPECT_EQ(next.count("BEGIN:VTODO"), 2) << next.toStdString();
        EXPECT_FALSE(next.contains("拉伸")) << next.toStdString();
        EXPECT_TRUE(next.contains("BEGIN:VTIMEZONE")) << "its time zone goes along";
        // COUNT drops from 5 to 3 for the 4th, 5th and 6th. RDATE keeps the 3rd in the set at its
        // original 08:00, the same value RECURRENCE-ID refers to. The line ends in the search
        // texts keep COUNT=3 from matching a longer number.
        for (const char *line : {"RRULE:FREQ=DAILY;COUNT=3\r\n", "RDATE;TZID=Asia/Shanghai:20260703T080000\r\n",
                                 "RECURRENCE-ID;TZID=Asia/Shanghai:20260703T080000\r\n"})
            EXPECT_TRUE(next.contains(line)) << line << next.toStdString();
    }

    // Completing has rewritten the file, so the removal starts again from the original three
    // blocks.
    TestSupport::writeFile(path, calendar({series, overridden, beside}));
    ASSERT_TRUE(find("tasks/series"));
    ASSERT_TRUE(store.remove("tasks/series").ok());
    EXPECT_EQ(TestSupport::readFile(path), calendar({beside}));
}

// A later occurrence an override stands for is a task of its own: it is
// completed and reopened in its override alone (the series goes on as it
// was), and removing it removes that one occurrence (EXDATE), so that no
// client brings it back. A cancelled one is not shown.
TEST_F(ICalSeveralTasksTest, AnOverriddenLaterOccurrenceIsWrittenAlone)
{
    const QString path = root + "/tasks/series.ics";
    const QString occurrence = "tasks/series@1783036800";
    ASSERT_TRUE(find(occurrence));
    ASSERT_TRUE(store.setCompleted(occurrence, true, clock.wallClock()).ok());
    QByteArray after = TestSupport::readFile(path);
    // Compares header and series block byte for byte, so a completion recorded in the series
    // instead of the override would fail here.
    EXPECT_TRUE(after.startsWith(calendar({series}).chopped(QByteArray("END:VCALENDAR\r\n").size())))
        << "the series stays as it was" << after.toStdString();
    EXPECT_TRUE(find(occurrence)->isCompleted);
    EXPECT_FALSE(find("tasks/series")->isCompleted);
    ASSERT_TRUE(store.setCompleted(occurrence, false, clock.wallClock()).ok());
    EXPECT_FALSE(find(occurrence)->isCompleted);

    ASSERT_TRUE(store.remove(occurrence).ok());
    after = TestSupport::readFile(path);
    EXPECT_FALSE(after.contains("晨跑（改到公园）")) << after.toStdString();
    // The excluded time is the occurrence's original 08:00, not the 09:00 it was moved to; an
    // exclusion at 09:00 would match nothing in the rule.
    EXPECT_TRUE(after.contains("EXDATE;TZID=Asia/Shanghai:20260703T080000\r\n")) << after.toStdString();
    EXPECT_TRUE(after.contains(beside)) << after.toStdString();
    EXPECT_FALSE(find(occurrence));
    EXPECT_TRUE(find("tasks/series"));

    // A copy, since replace() edits in place and `overridden` is shared by the tests.
    QByteArray cancelled = overridden;
    cancelled.replace("STATUS:NEEDS-ACTION", "STATUS:CANCELLED");
    TestSupport::writeFile(path, calendar({series, cancelled, beside}));
    EXPECT_FALSE(find(occurrence));
    // Writes follow the same rule as reading: an occurrence that is not shown cannot be completed
    // either.
    EXPECT_EQ(store.setCompleted(occurrence, true, clock.wallClock()).status, ReminderWriteResult::Status::notFound);
}

// Tasks without a UID, or with one used before, are told apart by their
// place in their file: distinct, the same on every read, each written alone.
TEST_F(ICalSeveralTasksTest, TasksWithoutTheirOwnUidAreToldApartByTheirPlace)
{
    const QByteArray first = todo("SUMMARY:无标识一\nSTATUS:NEEDS-ACTION\n");
    const QByteArray second = todo("SUMMARY:无标识二\nSTATUS:NEEDS-ACTION\n");
    const QByteArray twin = todo("UID:alpha\nSUMMARY:同标识\nSTATUS:NEEDS-ACTION\n");
    // The twin repeats a UID that three.ics already uses. That file keeps "tasks/alpha", and the
    // twin, third in its own file, becomes "tasks/zz.ics#3".
    TestSupport::writeFile(root + "/tasks/zz.ics", calendar({first, second, twin}));
    const QList<ReminderRecord> records = fetch();
    const QStringList ids = identifiers(records);
    // The first task without a UID gets the bare file name, and later ones add their place counted
    // from 1. Only presence is checked, since the list also holds the tasks of the other files.
    for (const char *id : {"tasks/alpha", "tasks/zz.ics", "tasks/zz.ics#2", "tasks/zz.ics#3"})
        EXPECT_TRUE(ids.contains(id)) << id << " in " << ids.join(' ').toStdString();
    EXPECT_EQ(identifiers(fetch()), ids);
    ASSERT_TRUE(store.setCompleted("tasks/zz.ics#2", true, clock.wallClock()).ok());
    const QByteArray after = TestSupport::readFile(root + "/tasks/zz.ics");
    // The first block is followed directly by the second, whose SUMMARY still comes right after
    // BEGIN, so the write went to the right block.
    EXPECT_TRUE(after.contains(QByteArray(first + "BEGIN:VTODO\r\nSUMMARY:无标识二\r\n"))) << after.toStdString();
    EXPECT_TRUE(after.endsWith(QByteArray(twin + "END:VCALENDAR\r\n")));
    // Goes through the tasks of all files, so a completion that hit the other alpha would show as
    // well.
    for (const ReminderRecord &r : fetch())
        EXPECT_EQ(r.isCompleted, r.title == "无标识二") << r.title.toStdString();
}

} // namespace
