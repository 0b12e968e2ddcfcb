#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"

namespace {

using Anchor = ReminderDateComponents::Anchor;

QByteArray ics(const QByteArray &todoLines, const QByteArray &extra = {})
{
    QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other tool//EN\r\n" + extra
        + "BEGIN:VTODO\r\n" + todoLines + "END:VTODO\r\nEND:VCALENDAR\r\n";
    return body.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class ICalReminderStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        TestSupport::writeFile(root + "/tasks/displayname", "提醒事项");
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override
    {
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
        UserDefaults::standard().remove(ICalReminderStore::defaultListKey);
    }

    ReminderFetchResult fetch()
    {
        std::optional<ReminderFetchResult> result;
        QMutex mutex;
        store.fetchReminders([&](std::optional<ReminderFetchResult> r) {
            QMutexLocker lock(&mutex);
            result = r;
        });
        QThreadPool::globalInstance()->waitForDone();
        QMutexLocker lock(&mutex);
        EXPECT_TRUE(result);
        return result.value_or(ReminderFetchResult());
    }

    std::optional<ReminderRecord> find(const QString &identifier)
    {
        for (const ReminderRecord &r : fetch().reminders) {
            if (r.identifier == identifier)
                return r;
        }
        return std::nullopt;
    }

    // Lets inotify's notices arrive, then the settle time pass.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.advance(ICalReminderStore::settleSeconds);
    }

    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

TEST_F(ICalReminderStoreTest, CreateCompleteRestoreDeleteRoundTripTheStoredForm)
{
    const ReminderList list = store.defaultListForNewReminders().value();
    EXPECT_EQ(list.identifier, "tasks");
    EXPECT_EQ(list.title, "提醒事项");

    NewReminder timed;
    timed.title = "开会";
    timed.notes = QStringLiteral("带上周报\n#工作 #重要");
    timed.location = QStringLiteral("三楼会议室");
    timed.due = ReminderDateComponents {QDate(2026, 7, 9), QTime(1, 30), Anchor::utc, {}};
    timed.addsAlarmAtDue = true;
    const ReminderWriteResult saved = store.save(timed, list, clock.wallClock());
    ASSERT_TRUE(saved.ok()) << saved.errorDescription.toStdString();
    const QString uid = saved.identifier.section(u'/', 1);
    const QString path = root + "/tasks/" + uid + ".ics";
    const QByteArray created = TestSupport::readFile(path);
    EXPECT_EQ(modeOf(path), 0600);
    for (const char *line : {"UID:", "SUMMARY:开会", "DESCRIPTION:带上周报\\n#工作 #重要", "LOCATION:三楼会议室",
                             "DUE:20260709T013000Z", "STATUS:NEEDS-ACTION", "BEGIN:VALARM", "ACTION:DISPLAY",
                             "TRIGGER;RELATED=END:PT0S", "DTSTAMP:20260701T020000Z", "CREATED:20260701T020000Z",
                             "LAST-MODIFIED:20260701T020000Z", "SEQUENCE:0"})
        EXPECT_TRUE(created.contains(line)) << line << "\n" << created.toStdString();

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

    clock.advance(60);
    ASSERT_TRUE(store.setCompleted(saved.identifier, true, clock.wallClock()).ok());
    const QByteArray completed = TestSupport::readFile(path);
    for (const char *line : {"STATUS:COMPLETED", "COMPLETED:20260701T020100Z", "PERCENT-COMPLETE:100", "SEQUENCE:1",
                             "LAST-MODIFIED:20260701T020100Z", "CREATED:20260701T020000Z"})
        EXPECT_TRUE(completed.contains(line)) << line << "\n" << completed.toStdString();
    read = find(saved.identifier);
    EXPECT_TRUE(read->isCompleted);
    EXPECT_EQ(read->completionDate, clock.wallClock());

    ASSERT_TRUE(store.setCompleted(saved.identifier, false, clock.wallClock()).ok());
    const QByteArray restored = TestSupport::readFile(path);
    EXPECT_TRUE(restored.contains("STATUS:NEEDS-ACTION"));
    EXPECT_FALSE(restored.contains("COMPLETED:"));
    EXPECT_FALSE(restored.contains("PERCENT-COMPLETE"));
    EXPECT_TRUE(restored.contains("SEQUENCE:2"));
    EXPECT_FALSE(find(saved.identifier)->isCompleted);

    NewReminder allDay;
    allDay.title = "全天";
    allDay.due = ReminderDateComponents {QDate(2026, 7, 10), std::nullopt, {}, {}};
    const ReminderWriteResult day = store.save(allDay, list, clock.wallClock());
    const QByteArray dayFile = TestSupport::readFile(root + "/tasks/" + day.identifier.section(u'/', 1) + ".ics");
    EXPECT_TRUE(dayFile.contains("DUE;VALUE=DATE:20260710")) << dayFile.toStdString();
    EXPECT_FALSE(dayFile.contains("VALARM"));

    ASSERT_TRUE(store.remove(saved.identifier).ok());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store.remove(saved.identifier).status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(store.setCompleted(saved.identifier, true, clock.wallClock()).status,
              ReminderWriteResult::Status::notFound);
    QStringList leftovers = QDir(root + "/tasks").entryList(QDir::Files | QDir::Hidden);
    QStringList expected {day.identifier.section(u'/', 1) + ".ics", "displayname"};
    leftovers.sort();
    expected.sort();
    EXPECT_EQ(leftovers, expected) << "no temporary files stay behind";
}

TEST_F(ICalReminderStoreTest, OtherToolsFilesConvert)
{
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
    };
    for (const auto &c : cases)
        TestSupport::writeFile(root + "/tasks/" + c.file, ics(c.lines));
    TestSupport::writeFile(root + "/tasks/event.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    TestSupport::writeFile(root + "/tasks/notes.txt", "not a task");
    const ReminderFetchResult result = fetch();
    EXPECT_EQ(result.reminders.size(), int(std::size(cases))) << "events and other files are skipped";
    EXPECT_TRUE(result.newlyUnreadableFiles.isEmpty());
    for (const auto &c : cases) {
        const QString uid = QString::fromLatin1(c.lines.mid(4, 1));
        const std::optional<ReminderRecord> r = find("tasks/" + uid);
        ASSERT_TRUE(r) << c.file;
        EXPECT_EQ(r->due, c.due) << c.file;
        EXPECT_EQ(r->start, c.start) << c.file;
        EXPECT_EQ(r->title, QString::fromUtf8(c.title)) << c.file;
        EXPECT_EQ(r->isCompleted, c.completed) << c.file;
    }
}

TEST_F(ICalReminderStoreTest, ForeignPropertiesAndModeSurviveACompletion)
{
    const QString path = root + "/tasks/foreign.ics";
    const QByteArray timezone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    TestSupport::writeFile(path, ics("UID:foreign\r\nSUMMARY:每周\r\nRRULE:FREQ=WEEKLY\r\nCATEGORIES:家,工作\r\n"
                                     "PRIORITY:1\r\nX-TODOMAN-FLAG:yes\r\nSEQUENCE:4\r\n",
                                     timezone));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    fetch();
    // Another tool edits the file after our read.
    QByteArray edited = TestSupport::readFile(path);
    edited.replace("SUMMARY:每周", "SUMMARY:每周例会");
    TestSupport::writeFile(path, edited);

    ASSERT_TRUE(store.setCompleted("tasks/foreign", true, clock.wallClock()).ok());
    const QByteArray after = TestSupport::readFile(path);
    // libical writes a list of categories as one line per category.
    for (const char *line : {"RRULE:FREQ=WEEKLY", "CATEGORIES:家", "CATEGORIES:工作", "PRIORITY:1", "X-TODOMAN-FLAG:yes",
                             "BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "SUMMARY:每周例会", "SEQUENCE:5",
                             "STATUS:COMPLETED"})
        EXPECT_TRUE(after.contains(line)) << line << "\n" << after.toStdString();
    EXPECT_EQ(modeOf(path), 0640);
}

TEST_F(ICalReminderStoreTest, DamagedFilesStayByteIdenticalAndAreReportedOnce)
{
    const QByteArray notUtf8 = ics("UID:bad\r\nSUMMARY:\xff\xfe\r\n");
    const QByteArray libicalError = ics("UID:err\r\nSUMMARY:x\r\nDUE:2026-07-09 nonsense\r\n");
    TestSupport::writeFile(root + "/tasks/not-utf8.ics", notUtf8);
    TestSupport::writeFile(root + "/tasks/error.ics", libicalError);
    TestSupport::writeFile(root + "/tasks/good.ics", ics("UID:good\r\nSUMMARY:好\r\n"));

    ReminderFetchResult first = fetch();
    first.newlyUnreadableFiles.sort();
    EXPECT_EQ(first.newlyUnreadableFiles,
              QStringList({root + "/tasks/error.ics", root + "/tasks/not-utf8.ics"}));
    ASSERT_EQ(first.reminders.size(), 1);
    EXPECT_TRUE(fetch().newlyUnreadableFiles.isEmpty()) << "reported once";

    ASSERT_TRUE(store.setCompleted("tasks/good", true, clock.wallClock()).ok());
    EXPECT_EQ(store.remove("tasks/bad").status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(store.setCompleted("tasks/err", true, clock.wallClock()).status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/not-utf8.ics"), notUtf8);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/error.ics"), libicalError);

    // A file that breaks after our read is never rewritten.
    TestSupport::writeFile(root + "/tasks/good.ics", notUtf8);
    const ReminderWriteResult refused = store.setCompleted("tasks/good", false, clock.wallClock());
    EXPECT_EQ(refused.status, ReminderWriteResult::Status::failed);
    EXPECT_EQ(TestSupport::readFile(root + "/tasks/good.ics"), notUtf8);
}

TEST_F(ICalReminderStoreTest, IdentifiersComeOnlyFromTheIndex)
{
    QDir().mkpath(root + "/office");
    TestSupport::writeFile(root + "/tasks/one.ics", ics("UID:same\r\nSUMMARY:a\r\n"));
    TestSupport::writeFile(root + "/tasks/two.ics", ics("UID:same\r\nSUMMARY:b\r\n"));
    TestSupport::writeFile(root + "/tasks/none.ics", ics("SUMMARY:no uid\r\n"));
    TestSupport::writeFile(root + "/office/three.ics", ics("UID:same\r\nSUMMARY:c\r\n"));
    TestSupport::writeFile(root + "/tasks/evil.ics", ics("UID:../../x\r\nSUMMARY:evil\r\n"));
    TestSupport::writeFile(dir.path() + "/x.ics", ics("UID:outside\r\nSUMMARY:outside\r\n"));
    QStringList ids;
    for (const ReminderRecord &r : fetch().reminders)
        ids << r.identifier;
    ids.sort();
    EXPECT_EQ(ids, QStringList({"office/same", "tasks/../../x", "tasks/none.ics", "tasks/same", "tasks/two.ics"}));

    ASSERT_TRUE(store.remove("tasks/../../x").ok());
    EXPECT_FALSE(QFile::exists(root + "/tasks/evil.ics"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/x.ics"));
    for (const char *outside : {"../x.ics", "tasks/../../x.ics", "/etc/passwd", "tasks/outside"})
        EXPECT_EQ(store.remove(QString::fromLatin1(outside)).status, ReminderWriteResult::Status::notFound) << outside;
    EXPECT_TRUE(QFile::exists(dir.path() + "/x.ics"));
    ReminderList foreign {"../..", "x", {}};
    EXPECT_FALSE(store.save(NewReminder {"t", {}, {}, {}, false}, foreign, clock.wallClock()).ok());
}

TEST_F(ICalReminderStoreTest, DefaultListFollowsTheKeyElseTheFirstByName)
{
    QDir().mkpath(root + "/b-list");
    TestSupport::writeFile(root + "/b-list/displayname", "Alpha");
    TestSupport::writeFile(root + "/b-list/color", "#11aa22ff");
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "b-list");
    EXPECT_EQ(store.lists().first().color, "#11AA22");
    UserDefaults::standard().setString(ICalReminderStore::defaultListKey, "tasks");
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "tasks");
    UserDefaults::standard().setString(ICalReminderStore::defaultListKey, "gone");
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, "b-list");
    QDir(root + "/b-list").removeRecursively();
    QDir(root + "/tasks").removeRecursively();
    EXPECT_EQ(store.defaultListForNewReminders(), std::nullopt);
}

TEST_F(ICalReminderStoreTest, OutsideChangesAreAnnouncedOnceAndOwnWritesNever)
{
    TestSupport::writeFile(root + "/tasks/a.ics", ics("UID:a\r\nSUMMARY:a\r\n"));
    fetch();
    QSignalSpy changed(&store, &ReminderStore::changed);

    const ReminderList list = store.defaultListForNewReminders().value();
    const ReminderWriteResult saved = store.save(NewReminder {"ours", {}, {}, {}, false}, list, clock.wallClock());
    store.setCompleted(saved.identifier, true, clock.wallClock());
    store.remove(saved.identifier);
    settle();
    EXPECT_EQ(changed.count(), 0);

    QFile::rename(root + "/tasks/a.ics", root + "/tasks/renamed.ics");
    settle();
    EXPECT_EQ(changed.count(), 1);
    settle();
    EXPECT_EQ(changed.count(), 1);

    // A new list is watched too.
    QDir().mkpath(root + "/new-list");
    settle();
    EXPECT_EQ(changed.count(), 2);
    TestSupport::writeFile(root + "/new-list/b.ics", ics("UID:b\r\nSUMMARY:b\r\n"));
    settle();
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ICalReminderStoreTest, AccessStates)
{
    using S = ReminderAuthorizationStatus;
    EXPECT_EQ(store.authorizationStatus(), S::fullAccess);
    const struct {
        bool readable, writable;
        S status;
    } probes[] = {{true, true, S::fullAccess}, {false, true, S::writeOnly}, {true, false, S::denied},
                  {false, false, S::denied}};
    for (const auto &p : probes) {
        store.setPermissionProbe([&](const QString &) { return ICalReminderStore::FolderPermissions {p.readable, p.writable}; });
        EXPECT_EQ(store.authorizationStatus(), p.status) << p.readable << p.writable;
    }
    store.setPermissionProbe([](const QString &) { return ICalReminderStore::FolderPermissions {true, true}; });

    UserDefaults::standard().setString(ICalReminderStore::folderKey, dir.path() + "/missing");
    EXPECT_EQ(store.authorizationStatus(), S::unavailable);
    std::optional<bool> granted;
    store.requestFullAccess([&](bool g, std::optional<QString>) { granted = g; });
    QCoreApplication::processEvents();
    EXPECT_EQ(granted, false);
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing")) << "a chosen folder is never created";

    TestSupport::writeFile(dir.path() + "/file", "x");
    UserDefaults::standard().setString(ICalReminderStore::folderKey, dir.path() + "/file");
    EXPECT_EQ(store.authorizationStatus(), S::unavailable);

    UserDefaults::standard().remove(ICalReminderStore::folderKey);
    const QString defaultRoot = ICalReminderStore::defaultRootPath();
    QDir(defaultRoot).removeRecursively();
    EXPECT_EQ(store.authorizationStatus(), S::notDetermined);
    granted.reset();
    store.requestFullAccess([&](bool g, std::optional<QString> error) { granted = g && !error; });
    EXPECT_FALSE(granted) << "answered later";
    QCoreApplication::processEvents();
    EXPECT_EQ(granted, true);
    EXPECT_EQ(modeOf(defaultRoot), 0700);
    EXPECT_EQ(TestSupport::readFile(defaultRoot + "/tasks/displayname"), "提醒事项");
    EXPECT_EQ(TestSupport::readFile(defaultRoot + "/tasks/color"), "#F58F29");
    EXPECT_EQ(store.authorizationStatus(), S::fullAccess);
    QDir(defaultRoot).removeRecursively();

    // Creation fails: the data folder is a file.
    const QString data = AppIdentity::dataDirectory();
    const QString aside = data + ".aside";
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

} // namespace
