/*
 * Exercises the calendar-file reminder store on a temporary folder in which a subfolder is a list
 * and an .ics file holds a task. Most tests write files by hand, fetch so that the store learns
 * the identifiers, act through the store, and then check both the raw bytes and a second fetch.
 * Time comes from a virtual clock, so stamps have exact expected values and the settling of change
 * notices needs no real wait. The search for the next occurrence of a repeating task and the
 * answers to access requests arrive through the event loop, so the tests pump it before they
 * check. The folder and default list are set through shared user defaults, which the fixture
 * clears again.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/ical_store_support.h"
#include "support/TestSupport.h"

namespace {

using Anchor = ReminderDateComponents::Anchor;

// Builds a calendar file around one task; extra goes before the task, for example a VTIMEZONE.
// Line ends may be mixed: the first replace makes "a\r\nb\n" into "a\r\r\nb\r\n", and the second
// brings that to "a\r\nb\r\n".
QByteArray ics(const QByteArray &todoLines, const QByteArray &extra = {})
{
    QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other tool//EN\r\n" + extra
        + "BEGIN:VTODO\r\n" + todoLines + "END:VTODO\r\nEND:VCALENDAR\r\n";
    return body.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
}

// Gives the permission bits without the file type. The struct starts zeroed, so a path that cannot
// be examined gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Holds one store over a folder with the single list "tasks". Tests that need a second store or
// another folder set these up themselves.
class ICalReminderStoreTest : public ::testing::Test {
protected:
    // The store member is built before this runs, so the tests count on it looking the folder up
    // when it is used, not when it is constructed.
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        TestSupport::writeFile(root + "/tasks/displayname", "提醒事项");
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override
    {
        // The defaults are shared by the whole process; a key left behind would point the next
        // test at a deleted folder.
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
        UserDefaults::standard().remove(ICalReminderStore::defaultListKey);
    }

    // Reads the folder and hands back the result, or an empty one after a recorded failure, so
    // callers need no check of their own. It also refreshes the identifiers the store accepts in
    // later writes.
    ReminderFetchResult fetch()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(store);
        EXPECT_TRUE(result);
        return result.value_or(ReminderFetchResult());
    }

    // Does a complete fetch for each call, so the record reflects the disk at that moment. A file
    // reported as newly unreadable during this fetch is not reported to the caller, so tests of
    // that list call fetch() themselves.
    std::optional<ReminderRecord> find(const QString &identifier)
    {
        for (const ReminderRecord &r : fetch().reminders) {
            if (r.identifier == identifier)
                return r;
        }
        return std::nullopt;
    }

    // Completes a repeating task and waits until its next occurrence is
    // written (or the search for it ends).
    ReminderWriteResult completeSeries(const QString &identifier)
    {
        // Listens before the write, so the signal cannot slip past between the completion and the
        // wait.
        QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
        const ReminderWriteResult result = store.setCompleted(identifier, true, clock.wallClock());
        // A refused completion is returned at once; waiting for a search after it would use up the
        // whole time limit.
        if (result.ok()) {
            EXPECT_TRUE(finished.wait(TestSupport::eventBoundMs)) << identifier.toStdString();
        }
        return result;
    }

    // Lets inotify's notices arrive, then the settle time pass.
    void settle()
    {
        // Ten passes of at most 20 ms each give the file notices a chance to be handled before the
        // clock moves; advancing first would let the settle time pass with nothing to settle.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.advance(ICalReminderStore::settleSeconds);
    }

    // Declared before the store, so it exists when the store is built and is still there when the
    // store is destroyed.
    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

// Follows one task through its whole life and checks the file text as well as the record after
// each step, because other programs read the same file.
TEST_F(ICalReminderStoreTest, CreateCompleteRestoreDeleteRoundTripTheStoredForm)
{
    const ReminderList list = store.defaultListForNewReminders().value();
    EXPECT_EQ(list.identifier, "tasks");
    EXPECT_EQ(list.title, "提醒事项");

    NewReminder timed;
    timed.title = "开会";
    timed.notes = QStringLiteral("带上周报\n#工作 #重要");
    timed.location = QStringLiteral("三楼会议室");
    // 01:30 anchored to UTC has to be written as 20260709T013000Z, with no shift through the local
    // time zone.
    timed.due = ReminderDateComponents {QDate(2026, 7, 9), QTime(1, 30), Anchor::utc, {}};
    timed.addsAlarmAtDue = true;
    timed.priority = 5;
    timed.categories = {QStringLiteral("工作")};
    const ReminderWriteResult saved = store.save(timed, list, clock.wallClock());
    ASSERT_TRUE(saved.ok()) << saved.errorDescription.toStdString();
    // An identifier is the list's folder name, a slash and the UID. Taking everything after the
    // first slash gives the UID, which for a task made here is also the file's base name.
    const QString uid = saved.identifier.section(u'/', 1);
    const QString path = root + "/tasks/" + uid + ".ics";
    const QByteArray created = TestSupport::readFile(path);
    EXPECT_EQ(modeOf(path), 0600);
    // In the DESCRIPTION line the doubled backslash stands for a literal backslash followed by n,
    // the iCalendar escape for a line break inside a text value.
    for (const char *line : {"UID:", "SUMMARY:开会", "DESCRIPTION:带上周报\\n#工作 #重要", "LOCATION:三楼会议室",
                             "DUE:20260709T013000Z", "STATUS:NEEDS-ACTION", "BEGIN:VALARM", "ACTION:DISPLAY",
                             "TRIGGER;RELATED=END:PT0S", "DTSTAMP:20260701T020000Z", "CREATED:20260701T020000Z",
                             "LAST-MODIFIED:20260701T020000Z", "SEQUENCE:0", "PRIORITY:5", "CATEGORIES:工作\r\n"})
        EXPECT_TRUE(created.contains(line)) << line << "\n" << created.toStdString();
    EXPECT_EQ(created.count("CATEGORIES"), 1);

    std::optional<ReminderRecord> read = find(saved.identifier);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "开会");
    EXPECT_EQ(read->notes, *timed.notes);
    EXPECT_EQ(read->location, *timed.location);
    EXPECT_EQ(read->due, timed.due);
    ASSERT_EQ(read->alarms.size(), 1);
    EXPECT_EQ(read->alarms[0].relation, ReminderAlarmTrigger::Relation::end);
    EXPECT_EQ(read->alarms[0].offsetSeconds, 0);
    EXPECT_FALSE(read->isCompleted);
    EXPECT_EQ(read->creationDate, clock.wallClock());
    EXPECT_EQ(read->categories, QStringList {"工作"});
    EXPECT_EQ(read->priority, 5);

    // One minute on, so the stamps of the completion (02:01:00) can be told from the creation's
    // (02:00:00), and CREATED can be seen to stay.
    clock.advance(60);
    ASSERT_TRUE(store.setCompleted(saved.identifier, true, clock.wallClock()).ok());
    const QByteArray completed = TestSupport::readFile(path);
    for (const char *line : {"STATUS:COMPLETED", "COMPLETED:20260701T020100Z", "PERCENT-COMPLETE:100", "SEQUENCE:1",
                             "LAST-MODIFIED:20260701T020100Z", "CREATED:20260701T020000Z"})
        EXPECT_TRUE(completed.contains(line)) << line << "\n" << completed.toStdString();
    read = find(saved.identifier);
    EXPECT_TRUE(read->isCompleted);
    EXPECT_EQ(read->completionDate, clock.wallClock());

    // Reopening is a further edit, so SEQUENCE goes from 1 to 2 and does not fall back to 0, while
    // the completion stamp and percentage are taken out.
    ASSERT_TRUE(store.setCompleted(saved.identifier, false, clock.wallClock()).ok());
    const QByteArray restored = TestSupport::readFile(path);
    EXPECT_TRUE(restored.contains("STATUS:NEEDS-ACTION"));
    EXPECT_FALSE(restored.contains("COMPLETED:"));
    EXPECT_FALSE(restored.contains("PERCENT-COMPLETE"));
    EXPECT_TRUE(restored.contains("SEQUENCE:2"));
    EXPECT_FALSE(find(saved.identifier)->isCompleted);

    NewReminder allDay;
    allDay.title = "全天";
    // A due date without a time is an all-day task: it is written with VALUE=DATE and without a
    // clock time, since midnight would mean something else to a reader.
    allDay.due = ReminderDateComponents {QDate(2026, 7, 10), std::nullopt, {}, {}};
    const ReminderWriteResult day = store.save(allDay, list, clock.wallClock());
    const QByteArray dayFile = TestSupport::readFile(root + "/tasks/" + day.identifier.section(u'/', 1) + ".ics");
    EXPECT_TRUE(dayFile.contains("DUE;VALUE=DATE:20260710")) << dayFile.toStdString();
    EXPECT_FALSE(dayFile.contains("VALARM"));

    ASSERT_TRUE(store.remove(saved.identifier).ok());
    EXPECT_FALSE(QFile::exists(path));
    // The identifier is gone from the store with the file, so a repeated removal or a late
    // completion is answered with notFound and not with failed.
    EXPECT_EQ(store.remove(saved.identifier).status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(store.setCompleted(saved.identifier, true, clock.wallClock()).status,
              ReminderWriteResult::Status::notFound);
    // Hidden entries are listed as well, because the temporary files of a write have names that
    // start with a dot.
    QStringList leftovers = QDir(root + "/tasks").entryList(QDir::Files | QDir::Hidden);
    QStringList expected {day.identifier.section(u'/', 1) + ".ics", "displayname"};
    leftovers.sort();
    expected.sort();
    EXPECT_EQ(leftovers, expected) << "no temporary files stay behind";
}

// Reads task files in the forms other programs write and checks how the dates, the title and the
// completed state are understood.
TEST_F(ICalReminderStoreTest, OtherToolsFilesConvert)
{
    // The four DUE rows cover the date forms: a bare date, a time with a named zone, a time in
    // UTC, and a floating time tied to no zone. The zone's name is kept with the record and the
    // time is not converted. For completion, a COMPLETED stamp without a STATUS counts as done, as
    // the done-date row shows.
    const struct {
        const char *file;
        QByteArray lines;
        std::optional<ReminderDateComponents> due;
        std::optional<ReminderDateComponents> start;
        const char *title;
        bool completed;
    } cases[] = {
        {"allday.ics", "UID:a\r\nSUMMARY:全天\r\nDUE;VALUE=DATE:20260709\r\n",
         ReminderDateComponents {QDate(2026, 7, 9), std::nullopt, Anchor::floating, {}}, std::nullopt, "全天", false},
        {"tzid.ics", "UID:b\r\nSUMMARY:柏林\r\nDUE;TZID=Europe/Berlin:20260709T080000\r\n",
         ReminderDateComponents {QDate(2026, 7, 9), QTime(8, 0), Anchor::zone, "Europe/Berlin"}, std::nullopt, "柏林",
         false},
        {"utc.ics", "UID:c\r\nSUMMARY:UTC\r\nDUE:20260709T080000Z\r\n",
         ReminderDateComponents {QDate(2026, 7, 9), QTime(8, 0), Anchor::utc, {}}, std::nullopt, "UTC", false},
        {"floating.ics", "UID:d\r\nSUMMARY:浮动\r\nDUE:20260709T080000\r\n",
         ReminderDateComponents {QDate(2026, 7, 9), QTime(8, 0), Anchor::floating, {}}, std::nullopt, "浮动", false},
        {"start.ics", "UID:e\r\nSUMMARY:开始\r\nDTSTART:20260711T070000Z\r\n", std::nullopt,
         ReminderDateComponents {QDate(2026, 7, 11), QTime(7, 0), Anchor::utc, {}}, "开始", false},
        {"untitled.ics", "UID:f\r\nSTATUS:COMPLETED\r\n", std::nullopt, std::nullopt, "", true},
        {"done-date.ics", "UID:g\r\nSUMMARY:x\r\nCOMPLETED:20260601T000000Z\r\n", std::nullopt, std::nullopt, "x", true},
        // Reopened elsewhere, its old stamp left behind: STATUS decides.
        {"stale-stamp.ics", "UID:h\r\nSUMMARY:y\r\nSTATUS:NEEDS-ACTION\r\nCOMPLETED:20260601T000000Z\r\n", std::nullopt,
         std::nullopt, "y", false},
        {"status-done.ics", "UID:i\r\nSUMMARY:z\r\nSTATUS:COMPLETED\r\n", std::nullopt, std::nullopt, "z", true},
    };
    for (const auto &c : cases)
        TestSupport::writeFile(root + "/tasks/" + c.file, ics(c.lines));
    // A valid calendar without a task, next to a file that is no calendar file: both are passed
    // over in silence and neither counts as unreadable.
    TestSupport::writeFile(root + "/tasks/event.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    TestSupport::writeFile(root + "/tasks/notes.txt", "not a task");
    const ReminderFetchResult result = fetch();
    EXPECT_EQ(result.reminders.size(), int(std::size(cases))) << "events and other files are skipped";
    EXPECT_TRUE(result.newlyUnreadableFiles.isEmpty());
    for (const auto &c : cases) {
        // Each row's text starts with "UID:" and a one-letter UID, so the character at index 4 is
        // the whole UID. A new row has to keep that form.
        const QString uid = QString::fromLatin1(c.lines.mid(4, 1));
        const std::optional<ReminderRecord> r = find("tasks/" + uid);
        ASSERT_TRUE(r) << c.file;
        EXPECT_EQ(r->due, c.due) << c.file;
        EXPECT_EQ(r->start, c.start) << c.file;
        EXPECT_EQ(r->title, QString::fromUtf8(c.title)) << c.file;
        EXPECT_EQ(r->isCompleted, c.completed) << c.file;
    }
}

// Completing a task edits the file as it is on disk at that moment. What the store does not use
// itself has to come through, and so does an edit made since the last fetch.
TEST_F(ICalReminderStoreTest, ForeignPropertiesAndModeSurviveACompletion)
{
    const QString path = root + "/tasks/foreign.ics";
    // Put before the task in the calendar, so the test also shows that components beside the task
    // are kept.
    const QByteArray timezone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    TestSupport::writeFile(path, ics("UID:foreign\r\nSUMMARY:每周\r\nRRULE:FREQ=WEEKLY\r\nCATEGORIES:家,工作\r\n"
                                     "PRIORITY:1\r\nX-TODOMAN-FLAG:yes\r\nSEQUENCE:4\r\n",
                                     timezone));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    fetch();
    // Another tool edits the file after our read.
    QByteArray edited = TestSupport::readFile(path);
    // The new title reaches the disk after the store has read the old one. Writing from the
    // remembered copy would bring the old title back and lose the other program's edit.
    edited.replace("SUMMARY:每周", "SUMMARY:每周例会");
    TestSupport::writeFile(path, edited);

    ASSERT_TRUE(store.setCompleted("tasks/foreign", true, clock.wallClock()).ok());
    const QByteArray after = TestSupport::readFile(path);
    // The task has a rule but neither a due nor a start date, and the rule stays in the completed
    // file. SEQUENCE goes on from the 4 the file came with.
    for (const char *line : {"RRULE:FREQ=WEEKLY", "CATEGORIES:家,工作\r\n", "PRIORITY:1", "X-TODOMAN-FLAG:yes",
                             "BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "SUMMARY:每周例会", "SEQUENCE:5",
                             "STATUS:COMPLETED"})
        EXPECT_TRUE(after.contains(line)) << line << "\n" << after.toStdString();
    EXPECT_EQ(after.count("CATEGORIES"), 1) << after.toStdString();
    // The rewrite keeps the mode the file had, so a group that could read it still can; the 0600
    // of newly created tasks is not forced on it.
    EXPECT_EQ(modeOf(path), 0640);
}

// Other clients read one CATEGORIES line only: whatever form a file has,
// a rewrite leaves one line with every value.
TEST_F(ICalReminderStoreTest, CategoriesAreRewrittenAsOneLine)
{
    // The mixed row shows which parameters win: the values are gathered into the first line, which
    // keeps its LANGUAGE parameter, and they stay in file order.
    const struct {
        const char *uid;
        QByteArray lines;
        QByteArray expected;
    } cases[] = {
        {"joined", "CATEGORIES:家,花园,工作\r\n", "CATEGORIES:家,花园,工作\r\n"},
        {"split", "CATEGORIES:家\r\nCATEGORIES:花园\r\nCATEGORIES:工作\r\n", "CATEGORIES:家,花园,工作\r\n"},
        {"mixed", "CATEGORIES;LANGUAGE=zh:家,花园\r\nCATEGORIES:工作\r\n", "CATEGORIES;LANGUAGE=zh:家,花园,工作\r\n"},
        {"single", "CATEGORIES:家\r\n", "CATEGORIES:家\r\n"},
    };
    for (const auto &c : cases) {
        TestSupport::writeFile(root + "/tasks/" + c.uid + ".ics",
                               ics("UID:" + QByteArray(c.uid) + "\r\nSUMMARY:x\r\n" + c.lines));
    }
    fetch();
    for (const auto &c : cases) {
        const QString id = QStringLiteral("tasks/") + QLatin1String(c.uid);
        ASSERT_TRUE(store.setCompleted(id, true, clock.wallClock()).ok()) << c.uid;
        // Reopening writes the file a second time, so the joined line also has to survive being
        // read back and written again.
        ASSERT_TRUE(store.setCompleted(id, false, clock.wallClock()).ok()) << c.uid;
        const QByteArray after = TestSupport::readFile(root + "/tasks/" + c.uid + ".ics");
        EXPECT_TRUE(after.contains(c.expected)) << c.uid << "\n" << after.toStdString();
        EXPECT_EQ(after.count("CATEGORIES"), 1) << c.uid << "\n" << after.toStdString();
    }
}

// Completing a repeating task completes this occurrence only: it keeps its
// file without the rule, and the next occurrence is a new pending task.
TEST_F(ICalReminderStoreTest, CompletingARepeatingTaskCompletesOneOccurrence)
{
    // The first occurrence starts at 08:00 and is due at 08:15 Shanghai time. One alarm is tied to
    // the due time; the other is fixed at 00:00 UTC, which is 08:00 in Shanghai, so only the fixed
    // one needs a new date in the next occurrence.
    TestSupport::writeFile(root + "/tasks/weekly.ics",
                           ics("UID:weekly\r\nSUMMARY:浇花\r\nDTSTART;TZID=Asia/Shanghai:20260706T080000\r\n"
                               "DUE;TZID=Asia/Shanghai:20260706T081500\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
                               "CATEGORIES:家,花园\r\nSEQUENCE:2\r\nCREATED:20260101T000000Z\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:PT0S\r\nEND:VALARM\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20260706T000000Z\r\n"
                               "END:VALARM\r\n"));
    // Due on 30 June, the day before the clock's date, so the next occurrence falls on 1 July.
    TestSupport::writeFile(root + "/tasks/daily.ics",
                           ics("UID:daily\r\nSUMMARY:吃药\r\nDUE;VALUE=DATE:20260630\r\nRRULE:FREQ=DAILY\r\n"));
    // UNTIL equals the due time, so this occurrence is the last one the rule allows.
    TestSupport::writeFile(root + "/tasks/ended.ics",
                           ics("UID:ended\r\nSUMMARY:最后一次\r\nDUE:20260706T000000Z\r\n"
                               "RRULE:FREQ=DAILY;UNTIL=20260706T000000Z\r\n"));
    fetch();

    for (const char *id : {"tasks/weekly", "tasks/daily", "tasks/ended"})
        ASSERT_TRUE(completeSeries(QString::fromLatin1(id)).ok()) << id;
    const ReminderFetchResult result = fetch();
    // Three completed occurrences, plus one new pending task each for the weekly and the daily
    // series.
    ASSERT_EQ(result.reminders.size(), 5);
    // The new occurrences have UIDs the test cannot know, so records are looked up by title and
    // state instead.
    QHash<QString, ReminderRecord> byKey; // "<title> <completed>"
    for (const ReminderRecord &r : result.reminders)
        byKey.insert(r.title + (r.isCompleted ? " done" : " pending"), r);

    const ReminderRecord weekly = byKey.value("浇花 done");
    EXPECT_EQ(weekly.identifier, "tasks/weekly");
    EXPECT_EQ(weekly.due->date, QDate(2026, 7, 6));
    const QByteArray completed = TestSupport::readFile(root + "/tasks/weekly.ics");
    // The leading newline limits the check to a line that begins with RRULE; the word inside some
    // other line would not count.
    EXPECT_FALSE(completed.contains("\nRRULE")) << completed.toStdString();

    const ReminderRecord next = byKey.value("浇花 pending");
    ASSERT_FALSE(next.identifier.isEmpty());
    EXPECT_NE(next.identifier, "tasks/weekly");
    // Start and due both move one week and keep the 15 minutes between them. The local time and
    // the zone name stay as they were.
    EXPECT_EQ(next.due, (ReminderDateComponents {QDate(2026, 7, 13), QTime(8, 15), Anchor::zone, "Asia/Shanghai"}));
    EXPECT_EQ(next.start, (ReminderDateComponents {QDate(2026, 7, 13), QTime(8, 0), Anchor::zone, "Asia/Shanghai"}));
    EXPECT_EQ(next.creationDate, clock.wallClock());
    ASSERT_EQ(next.alarms.size(), 2);
    EXPECT_EQ(next.alarms[0].relation, ReminderAlarmTrigger::Relation::end);
    // The fixed alarm moves by the same seven days, from 6 July to 13 July at 00:00 UTC; left
    // alone it would lie a week before the task it belongs to.
    EXPECT_EQ(next.alarms[1].absolute, QDateTime(QDate(2026, 7, 13), QTime(0, 0), QTimeZone::utc()));
    const QByteArray nextFile = TestSupport::readFile(root + "/tasks/" + next.identifier.section(u'/', 1) + ".ics");
    // COUNT drops from 3 to 2 because one occurrence is used up; copying the rule unchanged would
    // make the series endless. The new task starts its own SEQUENCE at 0.
    for (const char *line : {"RRULE:FREQ=WEEKLY;COUNT=2", "STATUS:NEEDS-ACTION", "SEQUENCE:0", "CATEGORIES:家,花园"})
        EXPECT_TRUE(nextFile.contains(line)) << line << "\n" << nextFile.toStdString();
    EXPECT_FALSE(nextFile.contains("COMPLETED")) << nextFile.toStdString();

    EXPECT_EQ(byKey.value("吃药 pending").due->date, QDate(2026, 7, 1));
    // The next occurrence of an all-day task is all-day too and does not pick up a time.
    EXPECT_FALSE(byKey.value("吃药 pending").due->hasTime());
    EXPECT_TRUE(byKey.contains("吃药 done"));
    EXPECT_TRUE(byKey.contains("最后一次 done"));
    EXPECT_FALSE(byKey.contains("最后一次 pending")) << "the series ended with it";

    // The last occurrence of a counted series makes no other.
    ASSERT_TRUE(completeSeries(next.identifier).ok());
    // Fetches again to find the third occurrence, which was made by completing the second. An
    // empty string means there was none.
    const QString third = [&] {
        for (const ReminderRecord &r : fetch().reminders) {
            if (r.title == "浇花" && !r.isCompleted)
                return r.identifier;
        }
        return QString();
    }();
    ASSERT_FALSE(third.isEmpty());
    // The count has gone 3, 2, 1, so completing this one uses the series up and no pending task
    // may follow.
    ASSERT_TRUE(completeSeries(third).ok());
    int pending = 0;
    for (const ReminderRecord &r : fetch().reminders)
        pending += r.title == "浇花" && !r.isCompleted;
    EXPECT_EQ(pending, 0);
}

// A file that cannot be understood is left exactly as it is, since rewriting it could destroy what
// another program might still recover. It is named in one fetch and does not keep the tasks beside
// it from working.
TEST_F(ICalReminderStoreTest, DamagedFilesStayByteIdenticalAndAreReportedOnce)
{
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the text cannot be decoded,
    // although the calendar around it is well formed.
    const QByteArray notUtf8 = ics("UID:bad\r\nSUMMARY:\xff\xfe\r\n");
    // A component that never ends (a property libical cannot read is no
    // reason: see PropertiesLibicalCannotReadLeaveTheTaskReadable).
    const QByteArray libicalError = ics("UID:err\r\nSUMMARY:x\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n");
    TestSupport::writeFile(root + "/tasks/not-utf8.ics", notUtf8);
    TestSupport::writeFile(root + "/tasks/error.ics", libicalError);
    TestSupport::writeFile(root + "/tasks/good.ics", ics("UID:good\r\nSUMMARY:好\r\n"));

    ReminderFetchResult first = fetch();
    // The order in which files are reported is not part of the check.
    first.newlyUnreadableFiles.sort();
    EXPECT_EQ(first.newlyUnreadableFiles,
              QStringList({root + "/tasks/error.ics", root + "/tasks/not-utf8.ics"}));
    ASSERT_EQ(first.reminders.size(), 1);
    EXPECT_TRUE(fetch().newlyUnreadableFiles.isEmpty()) << "reported once";

    ASSERT_TRUE(store.setCompleted("tasks/good", true, clock.wallClock()).ok());
    // These UIDs stand in the damaged files, but nothing from such a file becomes known to the
    // store, so there is no task to write to.
    EXPECT_EQ(store.remove("tasks/bad").status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(store.setCompleted("tasks/err", true, clock.wallClock()).status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/not-utf8.ics"), notUtf8);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/error.ics"), libicalError);

    // A file that breaks after our read is never rewritten.
    TestSupport::writeFile(root + "/tasks/good.ics", notUtf8);
    const ReminderWriteResult refused = store.setCompleted("tasks/good", false, clock.wallClock());
    // Here the answer is failed, not notFound: the store still knows the task from its last fetch,
    // but the file it finds at the time of the write can no longer be read.
    EXPECT_EQ(refused.status, ReminderWriteResult::Status::failed);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/good.ics"), notUtf8);
}

// A pipe where a list's name, colour or a task file should be is never
// opened: reading neither blocks a pool thread nor the main thread.
TEST_F(ICalReminderStoreTest, PipesInAListNeverBlockAReader)
{
    TestSupport::writeFile(root + "/tasks/good.ics", ics("UID:good\r\nSUMMARY:好\r\n"));
    QDir().mkpath(root + "/piped");
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does so
    // here, so a reader that opened one of these would hang.
    const QStringList pipes {root + "/piped/displayname", root + "/piped/color", root + "/tasks/pipe.ics"};
    for (const QString &pipe : pipes)
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Readers blocked by a failure are let go at the end (open for
    // writing, then closed), so a failing test still ends.
    auto release = qScopeGuard([&] {
        for (const QString &pipe : pipes) {
            // With O_NONBLOCK, opening for writing fails at once if no reader waits, so this
            // cleanup cannot hang itself. If a reader does wait, the open lets it go on and the
            // close then gives it an end of file.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });

    std::atomic<bool> done = false;
    QStringList titles;
    store.fetchReminders([&](std::optional<ReminderFetchResult> r) {
        for (const ReminderRecord &record : r.value_or(ReminderFetchResult()).reminders)
            titles.append(record.title);
        // Set after the titles are filled in, so a true value means the whole answer was handled.
        done = true;
    });
    // A bounded wait for the pool's work, not a timing check.
    ASSERT_TRUE(TestSupport::waitForBackgroundWork(TestSupport::eventBoundMs)) << "a reader is blocked on a pipe";
    EXPECT_TRUE(done);
    EXPECT_EQ(titles, QStringList {"好"});
    QStringList lists;
    for (const ReminderList &list : store.lists())
        lists << list.identifier + u'=' + list.title + u'=' + list.color;
    // With a pipe as its name file, the list falls back to its folder's name and has no colour.
    // The "tasks" list has a name file but no colour file, so its last part is empty as well.
    EXPECT_EQ(lists, QStringList({"piped=piped=", "tasks=提醒事项="}));
}

// A file that cannot be opened is reported like a damaged one.
TEST_F(ICalReminderStoreTest, FilesWeMayNotOpenAreReported)
{
    // Root may open a file whatever its mode says, so the open would succeed and there would be
    // nothing to report.
    if (::geteuid() == 0)
        GTEST_SKIP() << "mode bits deny nothing to root";
    const QString path = root + "/tasks/locked.ics";
    TestSupport::writeFile(path, ics("UID:locked\r\nSUMMARY:锁\r\n"));
    ::chmod(QFile::encodeName(path).constData(), 0);
    EXPECT_EQ(fetch().newlyUnreadableFiles, QStringList {path});
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

// A folder we may read but not write: its tasks are read, writes fail.
TEST_F(ICalReminderStoreTest, AReadOnlyFolderIsReadAndSaysSo)
{
    TestSupport::writeFile(root + "/tasks/a.ics", ics("UID:a\r\nSUMMARY:a\r\n"));
    // The probe answers in place of the folder's real mode bits, so the case also holds for root,
    // whom those bits would not stop.
    store.setPermissionProbe([](const QString &) { return ICalReminderStore::FolderPermissions {true, false}; });
    EXPECT_EQ(store.authorizationStatus(), ReminderAuthorizationStatus::readOnly);
    EXPECT_EQ(fetch().reminders.size(), 1);
    // Starts without a value, so the comparison with false below also proves that the callback
    // ran.
    std::optional<bool> granted;
    store.requestFullAccess([&](bool g, std::optional<QString>) { granted = g; });
    QCoreApplication::processEvents();
    EXPECT_EQ(granted, false);
}

// A write killed half-way leaves its hidden temporary file: the first read
// removes ours once they are stale, and nothing else.
TEST_F(ICalReminderStoreTest, StaleTemporaryFilesOfOursAreRemovedAtLoad)
{
    const QString list = root + "/tasks/";
    const auto age = [](const QString &path, qint64 seconds) {
        // Sets access and modification time alike. AT_SYMLINK_NOFOLLOW ages the link itself and
        // not its target, so the row with the link really is old enough to go, and being a link is
        // what saves it.
        const timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW);
    };
    // The target of the link row; its content is checked at the end to show that the cleanup did
    // not reach through the link.
    TestSupport::writeFile(dir.path() + "/outside", "keep");
    // A name goes only if it is hidden and ends in ".tmp-" with hexadecimal digits after it: "1f"
    // is enough, while "notours" is no such number. The file must also be a regular one and old,
    // so one hour qualifies and ten seconds do not.
    const struct {
        const char *name;
        qint64 ageSeconds;
        bool link;
        bool stays;
    } cases[] = {
        {".a.ics.tmp-0123456789abcdef", 3600, false, false}, // killed during a save
        {".displayname.tmp-1f", 3600, false, false},
        {".b.ics.tmp-0123456789abcdef", 10, false, true},     // a write may still be running
        {".c.ics.tmp-0123456789abcdef", 3600, true, true},    // a link: never ours
        {".d.ics.tmp-notours", 3600, false, true},
        {".keep", 3600, false, true},
        {"e.ics.tmp-0123456789abcdef", 3600, false, true},    // not hidden
    };
    for (const auto &c : cases) {
        const QString path = list + QLatin1String(c.name);
        if (c.link)
            QFile::link(dir.path() + "/outside", path);
        else
            TestSupport::writeFile(path, "partial");
        age(path, c.ageSeconds);
    }
    fetch();
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo(list + QLatin1String(c.name)).exists() || QFileInfo(list + QLatin1String(c.name)).isSymLink(),
                  c.stays)
            << c.name;
    EXPECT_EQ(TestSupport::readFile(dir.path() + "/outside"), "keep");
}

// An identifier is a key into what the last fetch found and is not turned into a path. UIDs come
// from files others write, so one may be missing, repeated, or shaped like a path.
TEST_F(ICalReminderStoreTest, IdentifiersComeOnlyFromTheIndex)
{
    QDir().mkpath(root + "/office");
    // Two files of one list with the same UID: one.ics takes "tasks/same", and two.ics goes by its
    // file name so that both can be addressed. The same UID in another list is no clash, because
    // the list's name is part of the identifier.
    TestSupport::writeFile(root + "/tasks/one.ics", ics("UID:same\r\nSUMMARY:a\r\n"));
    TestSupport::writeFile(root + "/tasks/two.ics", ics("UID:same\r\nSUMMARY:b\r\n"));
    TestSupport::writeFile(root + "/tasks/none.ics", ics("SUMMARY:no uid\r\n"));
    TestSupport::writeFile(root + "/office/three.ics", ics("UID:same\r\nSUMMARY:c\r\n"));
    // Used as a path, "tasks/../../x" with ".ics" added would lead out of the folder to the x.ics
    // written below. That file is there to show whether this happens.
    TestSupport::writeFile(root + "/tasks/evil.ics", ics("UID:../../x\r\nSUMMARY:evil\r\n"));
    TestSupport::writeFile(dir.path() + "/x.ics", ics("UID:outside\r\nSUMMARY:outside\r\n"));
    QStringList ids;
    for (const ReminderRecord &r : fetch().reminders)
        ids << r.identifier;
    ids.sort();
    EXPECT_EQ(ids, QStringList({"office/same", "tasks/../../x", "tasks/none.ics", "tasks/same", "tasks/two.ics"}));

    // Succeeds because the identifier is in the index, where it leads to evil.ics; the file
    // outside has to stay.
    ASSERT_TRUE(store.remove("tasks/../../x").ok());
    EXPECT_FALSE(QFile::exists(root + "/tasks/evil.ics"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/x.ics"));
    // Spellings that would reach a file if joined to the folder, and the UID of the file outside:
    // the last fetch gave none of them, so none is found.
    for (const char *outside : {"../x.ics", "tasks/../../x.ics", "/etc/passwd", "tasks/outside"})
        EXPECT_EQ(store.remove(QString::fromLatin1(outside)).status, ReminderWriteResult::Status::notFound) << outside;
    EXPECT_TRUE(QFile::exists(dir.path() + "/x.ics"));
    // A list is checked in the same way: an identifier that names no list of the folder is refused
    // when a task is saved to it.
    ReminderList foreign {"../..", "x", {}};
    EXPECT_FALSE(store.save(NewReminder {"t", {}, {}, {}, false}, foreign, clock.wallClock()).ok());
}

// The default list is worked out again at each call from the folder and the key, so the changes
// below take effect without a fetch in between.
TEST_F(ICalReminderStoreTest, DefaultListFollowsTheKeyElseTheFirstByName)
{
    QDir().mkpath(root + "/b-list");
    // The display name decides the order, not the folder name: "Alpha" sorts before the other
    // list's Chinese title.
    TestSupport::writeFile(root + "/b-list/displayname", "Alpha");
    TestSupport::writeFile(root + "/b-list/color", "#11aa22ff");
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "b-list");
    // The colour file holds eight digits; the last two, the opacity, are dropped and the rest is
    // given in capitals, so "#11aa22ff" becomes "#11AA22".
    EXPECT_EQ(store.lists().first().color, "#11AA22");
    UserDefaults::standard().setString(ICalReminderStore::defaultListKey, "tasks");
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "tasks");
    UserDefaults::standard().setString(ICalReminderStore::defaultListKey, "gone");
    // A key that names a list no longer there is passed over and the first list by name is used,
    // so new tasks still have somewhere to go.
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "b-list");
    QDir(root + "/b-list").removeRecursively();
    QDir(root + "/tasks").removeRecursively();
    // With no list left there is nothing to fall back on, and the answer is empty.
    EXPECT_EQ(store.defaultListForNewReminders(), std::nullopt);
}

// A change is announced once the folder has been quiet for the settle time. Each step is followed
// by settle() and a count; the second settle() shows that no late repeat comes.
TEST_F(ICalReminderStoreTest, ChangesAreAnnouncedOnceSettledOurOwnWritesToo)
{
    TestSupport::writeFile(root + "/tasks/a.ics", ics("UID:a\r\nSUMMARY:a\r\n"));
    fetch();
    QSignalSpy changed(&store, &ReminderStore::changed);

    // Our own writes are announced too (the alarms follow them), once
    // for a burst, after settling.
    const ReminderList list = store.defaultListForNewReminders().value();
    const ReminderWriteResult saved = store.save(NewReminder {"ours", {}, {}, {}, false}, list, clock.wallClock());
    EXPECT_EQ(changed.count(), 0) << "never inside the write";
    store.setCompleted(saved.identifier, true, clock.wallClock());
    // Saving, completing and removing are three writes in a row, and the settle time runs out once
    // for them together, so one signal is expected and not three.
    store.remove(saved.identifier);
    settle();
    EXPECT_EQ(changed.count(), 1);
    settle();
    EXPECT_EQ(changed.count(), 1);
    // Counting starts again at zero, so the numbers below run 1 for the rename, 2 for the new list
    // and 3 for the file in it.
    changed.clear();

    // A rename shows up as one name going and another coming; both belong to one change and give
    // one signal.
    QFile::rename(root + "/tasks/a.ics", root + "/tasks/renamed.ics");
    settle();
    EXPECT_EQ(changed.count(), 1);
    settle();
    EXPECT_EQ(changed.count(), 1);

    // A new list is watched too.
    QDir().mkpath(root + "/new-list");
    // This settle() is also what lets the store begin to watch the new folder; the file written
    // into it afterwards would go unnoticed otherwise.
    settle();
    EXPECT_EQ(changed.count(), 2);
    TestSupport::writeFile(root + "/new-list/b.ics", ics("UID:b\r\nSUMMARY:b\r\n"));
    settle();
    EXPECT_EQ(changed.count(), 3);
}

// Steps through the access states in order: what the permissions allow, a chosen folder that is
// missing or is a file, and the default folder before and after it is created. The later steps
// build on the settings of the earlier ones.
TEST_F(ICalReminderStoreTest, AccessStates)
{
    using S = ReminderAuthorizationStatus;
    EXPECT_EQ(store.authorizationStatus(), S::fullAccess);
    const struct {
        bool readable, writable;
        S status;
    } probes[] = {{true, true, S::fullAccess}, {false, true, S::writeOnly}, {true, false, S::readOnly},
                  {false, false, S::denied}};
    for (const auto &p : probes) {
        // The probe refers to a row of the local table, so it may be called only while this test's
        // body runs.
        store.setPermissionProbe([&](const QString &) { return ICalReminderStore::FolderPermissions {p.readable, p.writable}; });
        EXPECT_EQ(store.authorizationStatus(), p.status) << p.readable << p.writable;
    }
    // Replaced by a probe that refers to nothing local, because the store outlives the table. It
    // grants everything, so the states below come from the folder itself.
    store.setPermissionProbe([](const QString &) { return ICalReminderStore::FolderPermissions {true, true}; });

    UserDefaults::standard().setString(ICalReminderStore::folderKey, dir.path() + "/missing");
    EXPECT_EQ(store.authorizationStatus(), S::unavailable);
    std::optional<bool> granted;
    store.requestFullAccess([&](bool g, std::optional<QString>) { granted = g; });
    QCoreApplication::processEvents();
    // Asking for access does not help with a folder the user chose: the request is refused and the
    // folder is not made, since a missing one may simply not be mounted.
    EXPECT_EQ(granted, false);
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing")) << "a chosen folder is never created";

    TestSupport::writeFile(dir.path() + "/file", "x");
    UserDefaults::standard().setString(ICalReminderStore::folderKey, dir.path() + "/file");
    EXPECT_EQ(store.authorizationStatus(), S::unavailable);

    UserDefaults::standard().remove(ICalReminderStore::folderKey);
    const QString defaultRoot = ICalReminderStore::defaultRootPath();
    // Without a chosen folder the default one applies, and while that does not exist access counts
    // as not yet asked for. It is really deleted here and at the end, so the test process needs a
    // data folder of its own.
    QDir(defaultRoot).removeRecursively();
    EXPECT_EQ(store.authorizationStatus(), S::notDetermined);
    granted.reset();
    // Becomes true only if access was granted and no error text came with it, so one comparison
    // below covers both.
    store.requestFullAccess([&](bool g, std::optional<QString> error) { granted = g && !error; });
    // Still without a value: the callback must not run inside the call, so callers can rely on it
    // coming later through the event loop.
    EXPECT_FALSE(granted) << "answered later";
    QCoreApplication::processEvents();
    EXPECT_EQ(granted, true);
    // The new folder is open to its owner alone, and it comes with a first list that has a name
    // and a colour, so a task can be saved straight away.
    EXPECT_EQ(modeOf(defaultRoot), 0700);
    EXPECT_EQ(TestSupport::readFile(defaultRoot + "/tasks/displayname"), "提醒事项");
    EXPECT_EQ(TestSupport::readFile(defaultRoot + "/tasks/color"), "#F58F29");
    EXPECT_EQ(store.authorizationStatus(), S::fullAccess);
    QDir(defaultRoot).removeRecursively();

    // Creation fails: the data folder is a file.
    const QString data = AppIdentity::dataDirectory();
    const QString aside = data + ".aside";
    // The real data folder is moved out of the way and put back below. The checks in between are
    // EXPECTs, which do not leave the test, so the folder is restored even if one fails.
    QDir().rename(data, aside);
    TestSupport::writeFile(data, "in the way");
    std::optional<QString> error;
    store.requestFullAccess([&](bool, std::optional<QString> e) { error = e; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(error);
    EXPECT_FALSE(QFileInfo(data).isDir());
    QFile::remove(data);
    QDir().rename(aside, data);
}

// The lines of a file, unfolded, without those every write stamps.
QByteArrayList contentLines(QByteArray bytes)
{
    // Joins folded lines again: "DESCRIPTION:ab\r\n c" becomes "DESCRIPTION:abc". A rewrite may
    // fold at another place, which would otherwise look like a change.
    bytes.replace("\r\n ", "").replace("\n ", "");
    QByteArrayList lines;
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // The three stamps differ after each write by design. The empty piece after the last
        // newline stays in the list, which does no harm because both sides of a comparison have
        // it.
        if (!l.startsWith("DTSTAMP") && !l.startsWith("LAST-MODIFIED") && !l.startsWith("SEQUENCE"))
            lines.append(l);
    }
    return lines;
}

// A file as other producers write it: completing and reopening it leaves
// every line Tarrowin has no business with as it was, including lines
// libical cannot read, escapes, the status and percentage it had.
TEST_F(ICalReminderStoreTest, CompletingAndReopeningKeepsEveryOtherLineAndTheStatusBefore)
{
    // The rows hold what a plain rewrite would most likely lose: a status and percentage other
    // than the usual ones, escaped separators inside values, lines libical leaves out when it
    // reads the file, and a folded line with a quoted parameter.
    const struct {
        const char *uid;
        QByteArray lines;
    } cases[] = {
        {"in-process", "STATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\n"},
        {"escapes", "X-OTHER-APP-PATH:C:\\\\共享\\,文档\\;草稿\r\nCATEGORIES:家\\,花园,工作\r\n"
                    "X-APPLE-SORT-ORDER;X-PARAM=\"a:b\":12\r\n"},
        {"unreadable-lines", "DESCRIPTION:\r\nDUE:2026-07-09 nonsense\r\nSTATUS:NEEDS-ACTION\r\n"},
        {"folded", "DESCRIPTION:很长的一段说明，很长的一段说明，很长的一段说明，很长的\r\n 一段说明\r\n"
                   "ATTENDEE;CN=\"Zhang, San\":mailto:zs@example.org\r\n"},
    };
    for (const auto &c : cases) {
        const QByteArray original = ics("UID:" + QByteArray(c.uid) + "\r\nSUMMARY:任务\r\nSEQUENCE:3\r\n" + c.lines);
        TestSupport::writeFile(root + "/tasks/" + c.uid + ".ics", original);
        const QString id = QStringLiteral("tasks/") + QLatin1String(c.uid);
        // The fetch inside find() makes the task known to the store; the completion below would
        // not find it otherwise.
        ASSERT_TRUE(find(id)) << c.uid;
        ASSERT_TRUE(store.setCompleted(id, true, clock.wallClock()).ok()) << c.uid;
        const QByteArray completed = TestSupport::readFile(root + "/tasks/" + c.uid + ".ics");
        EXPECT_TRUE(completed.contains("STATUS:COMPLETED\r\n")) << completed.toStdString();
        EXPECT_TRUE(find(id)->isCompleted) << c.uid;
        ASSERT_TRUE(store.setCompleted(id, false, clock.wallClock()).ok()) << c.uid;
        const QByteArray reopened = TestSupport::readFile(root + "/tasks/" + c.uid + ".ics");
        // The lists are compared unsorted, so the order of the lines has to survive as well. For
        // the first row this means IN-PROCESS and 40 percent come back, not a plain NEEDS-ACTION.
        EXPECT_EQ(contentLines(reopened), contentLines(original)) << c.uid << "\n" << reopened.toStdString();
        // Two writes on top of the 3 the file started with.
        EXPECT_TRUE(reopened.contains("SEQUENCE:5\r\n")) << reopened.toStdString();
        EXPECT_FALSE(find(id)->isCompleted) << c.uid;
    }
}

// A task without CREATED counts as made when it was written (DTSTAMP):
// our writes move DTSTAMP on but keep that time (as CREATED), so the task
// keeps its place among tasks sorted by when they were made. Without either
// it stays unknown.
TEST_F(ICalReminderStoreTest, WritesKeepTheTimeATaskCountsAsMade)
{
    TestSupport::writeFile(root + "/tasks/stamped.ics",
                           ics("UID:stamped\r\nSUMMARY:盖章\r\nDTSTAMP:20260601T080000Z\r\n"));
    TestSupport::writeFile(root + "/tasks/bare.ics", ics("UID:bare\r\nSUMMARY:无章\r\n"));
    const QDateTime made(QDate(2026, 6, 1), QTime(8, 0), QTimeZone::utc());
    ASSERT_EQ(find("tasks/stamped")->creationDate, made);
    ASSERT_EQ(find("tasks/bare")->creationDate, std::nullopt);
    for (const bool completed : {true, false}) {
        // Moves an hour on before each round, so a creation time wrongly taken from the write
        // would differ from the expected one.
        clock.advance(3600);
        ASSERT_TRUE(store.setCompleted("tasks/stamped", completed, clock.wallClock()).ok());
        ASSERT_TRUE(store.setCompleted("tasks/bare", completed, clock.wallClock()).ok());
        EXPECT_EQ(find("tasks/stamped")->creationDate, made) << completed;
        // A task that came without a time must not gain one from our DTSTAMP. Otherwise it would
        // seem to have been made at the moment it was completed.
        EXPECT_EQ(find("tasks/bare")->creationDate, std::nullopt) << completed;
    }
    const QByteArray written = TestSupport::readFile(root + "/tasks/stamped.ics");
    EXPECT_TRUE(written.contains("CREATED:20260601T080000Z\r\n")) << written.toStdString();
    EXPECT_FALSE(written.contains("DTSTAMP:20260601T080000Z")) << "DTSTAMP says when it was written";
}

// libical leaves out a property it cannot read (an empty DESCRIPTION:, a
// date it cannot parse); the task is still read, and a file whose
// components do not pair up still is not.
TEST_F(ICalReminderStoreTest, PropertiesLibicalCannotReadLeaveTheTaskReadable)
{
    TestSupport::writeFile(root + "/tasks/empty.ics", ics("UID:empty\r\nSUMMARY:空说明\r\nDESCRIPTION:\r\n"));
    // LOCATION comes after the date that cannot be read, so the test shows that reading goes on
    // past the bad line.
    TestSupport::writeFile(root + "/tasks/bad-due.ics",
                           ics("UID:bad-due\r\nSUMMARY:坏日期\r\nDUE:2026-07-09 nonsense\r\nLOCATION:家\r\n"));
    TestSupport::writeFile(root + "/tasks/bad-rule.ics",
                           ics("UID:bad-rule\r\nSUMMARY:坏规则\r\nRRULE:FREQ=SOMETIMES\r\nDUE:20260709T010000Z\r\n"));
    const ReminderFetchResult result = fetch();
    EXPECT_TRUE(result.newlyUnreadableFiles.isEmpty()) << result.newlyUnreadableFiles.join(u' ').toStdString();
    ASSERT_EQ(result.reminders.size(), 3);
    EXPECT_EQ(find("tasks/empty")->notes, QString());
    EXPECT_EQ(find("tasks/bad-due")->due, std::nullopt);
    EXPECT_EQ(find("tasks/bad-due")->location, QStringLiteral("家"));
    // Completing the task with a rule libical cannot read makes no next
    // occurrence and keeps the rule's line.
    ASSERT_TRUE(store.setCompleted("tasks/bad-rule", true, clock.wallClock()).ok());
    EXPECT_TRUE(TestSupport::readFile(root + "/tasks/bad-rule.ics").contains("RRULE:FREQ=SOMETIMES\r\n"));
    // Still three tasks: the completed one stays and no occurrence was added beside it.
    EXPECT_EQ(fetch().reminders.size(), 3);
}

// Reopening a completed occurrence of a repeating task takes back the
// occurrence completing it made, unless someone changed that one since:
// then both stay, and the user is told nothing is lost.
TEST_F(ICalReminderStoreTest, ReopeningAnOccurrenceTakesBackTheOneItMadeUnlessChanged)
{
    // In the changed case two tasks are pending afterwards: the reopened occurrence and the edited
    // one that followed it.
    const struct {
        const char *uid;
        bool changeNext;
        int pendingAfter;
    } cases[] = {{"untouched", false, 1}, {"changed", true, 2}};
    for (const auto &c : cases) {
        // The UID is also the title, so the records of the two rows can be told apart in the
        // shared folder; the next occurrence has a new UID but keeps the title.
        const QByteArray original =
            ics("UID:" + QByteArray(c.uid) + "\r\nSUMMARY:" + c.uid
                + "\r\nDUE;TZID=Asia/Shanghai:20260706T081500\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
                  "STATUS:IN-PROCESS\r\nPERCENT-COMPLETE:10\r\n");
        const QString path = root + "/tasks/" + c.uid + ".ics";
        TestSupport::writeFile(path, original);
        const QString id = QStringLiteral("tasks/") + QLatin1String(c.uid);
        ASSERT_TRUE(find(id));
        ASSERT_TRUE(completeSeries(id).ok());
        QString next;
        for (const ReminderRecord &r : fetch().reminders) {
            if (r.title == QLatin1String(c.uid) && !r.isCompleted)
                next = r.identifier;
        }
        ASSERT_FALSE(next.isEmpty()) << c.uid;
        const QString nextPath = root + "/tasks/" + next.section(u'/', 1) + ".ics";
        if (c.changeNext) {
            QByteArray edited = TestSupport::readFile(nextPath);
            // Adds a line to the next occurrence behind the store's back. This relies on the row's
            // UID "changed" being its title.
            edited.replace("SUMMARY:changed", "SUMMARY:changed\r\nLOCATION:改过");
            TestSupport::writeFile(nextPath, edited);
        }
        const ReminderWriteResult reopened = store.setCompleted(id, false, clock.wallClock());
        ASSERT_TRUE(reopened.ok());
        // The notice is there exactly when both occurrences stay; a plain undo needs no
        // explanation.
        EXPECT_EQ(reopened.notice.isEmpty(), !c.changeNext) << reopened.notice.toStdString();
        int pending = 0;
        for (const ReminderRecord &r : fetch().reminders)
            pending += r.title == QLatin1String(c.uid) && !r.isCompleted;
        EXPECT_EQ(pending, c.pendingAfter) << c.uid;
        EXPECT_EQ(QFile::exists(nextPath), c.changeNext) << c.uid;
        const QByteArray after = TestSupport::readFile(path);
        if (!c.changeNext) {
            // (The rule comes back, after the lines it stood before.)
            QByteArrayList lines = contentLines(after);
            QByteArrayList expected = contentLines(original);
            std::sort(lines.begin(), lines.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(lines, expected) << after.toStdString();
            // And the series goes on from it as before.
            ASSERT_TRUE(completeSeries(id).ok());
            int made = 0;
            for (const ReminderRecord &r : fetch().reminders)
                made += r.title == QLatin1String(c.uid) && !r.isCompleted;
            // One new occurrence shows that the restored rule works and that the one taken back
            // did not return beside it.
            EXPECT_EQ(made, 1);
        } else {
            // If the rule came back here too, both pending tasks would carry the series and
            // completing them would give two chains of occurrences. The status from before the
            // completion is restored all the same.
            EXPECT_FALSE(after.contains("RRULE")) << "the series goes on in the changed occurrence";
            EXPECT_TRUE(after.contains("STATUS:IN-PROCESS\r\n")) << after.toStdString();
        }
    }
}

// A repeating task reopened before the search for its next occurrence
// answered: the answer is stale and dropped.
TEST_F(ICalReminderStoreTest, AnOccurrenceSearchAnsweringAfterAReopeningIsDropped)
{
    TestSupport::writeFile(root + "/tasks/daily.ics",
                           ics("UID:daily\r\nSUMMARY:吃药\r\nDUE;VALUE=DATE:20260701\r\nRRULE:FREQ=DAILY\r\n"));
    fetch();
    QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
    // Calls the store directly, because completeSeries() would wait for the search and leave no
    // gap in which to reopen the task.
    ASSERT_TRUE(store.setCompleted("tasks/daily", true, clock.wallClock()).ok());
    // The answer comes back queued: nothing of it can be there yet.
    ASSERT_TRUE(store.setCompleted("tasks/daily", false, clock.wallClock()).ok());
    // The signal also comes for an answer that is dropped, so after it nothing of this search is
    // still to come.
    ASSERT_TRUE(finished.wait(TestSupport::eventBoundMs));
    const ReminderFetchResult result = fetch();
    // A stale answer that was used would show up as a second task for 2 July.
    ASSERT_EQ(result.reminders.size(), 1);
    EXPECT_FALSE(result.reminders[0].isCompleted);
    EXPECT_TRUE(TestSupport::readFile(root + "/tasks/daily.ics").contains("RRULE:FREQ=DAILY"));
}

// A store destroyed while the search for a next occurrence runs (a rule
// libical walks for long: every second until the next 29 February) cancels
// the search and joins its thread before it goes: nothing of the search
// runs, or reaches the files, after the store.
TEST_F(ICalReminderStoreTest, DestroyingTheStoreEndsItsOccurrenceSearch)
{
    const QByteArray rule = "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29";
    TestSupport::writeFile(root + "/tasks/leap.ics",
                           ics("UID:leap\r\nSUMMARY:闰日\r\nDUE:20260701T020000\r\nRRULE:" + rule + "\r\n"));
    // A store of its own, so that it can be destroyed in the middle of the test while the
    // fixture's store lives on.
    auto own = std::make_unique<ICalReminderStore>();
    ASSERT_TRUE(fetchAndWait(*own));
    // Taken after the fetch and before the completion, so threads the fetch started are already
    // listed and the search's thread would stand out as new.
    const QStringList threadsBefore = TestSupport::threadIds();
    ASSERT_TRUE(own->setCompleted("tasks/leap", true, clock.wallClock()).ok());
    own.reset();
    // No thread started since is left (pool threads may end meanwhile).
    for (const QString &thread : TestSupport::threadIds())
        EXPECT_TRUE(threadsBefore.contains(thread)) << "thread " << thread.toStdString() << " is left";
    // Gives anything still queued a chance to run; a next occurrence written late would appear as
    // a second file below.
    settle();
    EXPECT_EQ(QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files), QStringList{"leap.ics"});
    // The completion is written before the search begins, so cancelling the search does not undo
    // it.
    EXPECT_TRUE(TestSupport::readFile(root + "/tasks/leap.ics").contains("STATUS:COMPLETED"));
}

// A file changed behind our back is read again; one that only had its
// folder touched is not parsed again (its stamp is unchanged).
TEST_F(ICalReminderStoreTest, UnchangedFilesAreNotParsedAgain)
{
    // Changes the title on disk without changing the file's size or modification time. The old
    // title in the next fetch then proves that the store used what it had parsed before.
    const QString path = root + "/tasks/a.ics";
    TestSupport::writeFile(path, ics("UID:a\r\nSUMMARY:一号\r\n"));
    EXPECT_EQ(find("tasks/a")->title, QStringLiteral("一号"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    // The same size, in place, with its old modification time: no reader
    // can tell it changed without reading it.
    {
        // Written in place, so it stays the same file, and both titles take six bytes in UTF-8, so
        // the size stays too. The block closes the file before the times are set back; a write
        // flushed later would move the modification time again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        bytes.replace("一号", "二号");
        f.seek(0);
        f.write(bytes);
    }
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    // A new file changes the folder itself, so this fetch has to go through the list again and is
    // not answered as if nothing had happened.
    TestSupport::writeFile(root + "/tasks/b.ics", ics("UID:b\r\nSUMMARY:新的\r\n"));
    EXPECT_EQ(find("tasks/a")->title, QStringLiteral("一号")) << "parsed again";
    EXPECT_EQ(find("tasks/b")->title, QStringLiteral("新的"));
    // A real change (a new modification time) is read.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    // The null argument above sets both times to now, so the stamp no longer matches and the file
    // is parsed, which brings up the title written earlier.
    EXPECT_EQ(find("tasks/a")->title, QStringLiteral("二号"));
}

} // namespace
