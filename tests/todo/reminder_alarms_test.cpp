/*
 * Checks when alarms ring, how often, and what a restart remembers. The fixture joins a virtual
 * clock and a fake store to a real notifier, whose calls cross the session bus to a fake daemon on
 * a second connection. A test sets the reminders, starts the alarms, pumps events so that the read
 * lands, moves the clock, and compares the lines the daemon collected. The pump has to come before
 * the clock moves, because an alarm can be planned only once the read has delivered its reminders.
 * One test uses a real folder store instead, and the last one looks only at the file of rung
 * alarms.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <QDir>
#include <QScopeGuard>
#include <QThreadPool>

#include "support/TestSupport.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "platform/DesktopNotifier.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/ReminderAlarms.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

// A notification daemon on the private test bus, under a name of its own.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One "app|summary|body" line for each call, in order of arrival; its size doubles as the
    // count of rings.
    QStringList shown;

public slots:
    // The parameter types make up the D-Bus signature the slot is exported under, so changing one
    // of them would stop the notifier's call from matching.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        shown << appName + u'|' + summary + u'|' + body;
        // Taken after the append, so the first notification gets 1 and 0 is never handed out.
        return uint(shown.size());
    }
};

namespace {

class ReminderAlarmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (scripts/test provides a private one)";
        // A connection and a name of its own for every test.
        static int round = 0;
        // `round` is static and counts on across the tests of the process. Qt hands back an
        // existing connection when a name is reused, so a fixed name could return an earlier
        // test's connection.
        connectionName = QStringLiteral("fake-notifications-%1").arg(++round);
        server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
        // The process id keeps parallel runs on one bus apart, and the round keeps the tests of
        // one run apart: process 4711 in its second test ends in Notifications4711.N2. The N is
        // there because a part of a bus name may not begin with a digit.
        serviceName = QStringLiteral("com.personal.Tarrowin.Test.Notifications%1.N%2")
                          .arg(QCoreApplication::applicationPid())
                          .arg(round);
        ASSERT_TRUE(server->registerService(serviceName));
        ASSERT_TRUE(server->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                           QDBusConnection::ExportAllSlots));
        notifier = std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), serviceName);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp skipped, and then no connection was made.
        if (server) {
            server->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            server->unregisterService(serviceName);
            QDBusConnection::disconnectFromBus(connectionName);
        }
    }

    // Lets queued reads and bus messages arrive.
    void pump()
    {
        // A turn may last up to 20 ms but ends as soon as nothing is pending, so this does not
        // wait for messages still on the bus; shownOnceDelivered does.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The notification travels over the test bus: wait for it to arrive
    // (a bounded wait for delivery, not a timing check).
    QStringList shownOnceDelivered(qsizetype count)
    {
        QDeadlineTimer deadline(TestSupport::eventBoundMs);
        while (daemon.shown.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Returned even when the deadline passed, so a missing notification shows up as a failed
        // comparison in the test.
        return daemon.shown;
    }

    std::unique_ptr<ReminderAlarms> makeAlarms()
    {
        // Within one test the path is the same at each call, so a second ReminderAlarms finds the
        // list the first one wrote.
        return std::make_unique<ReminderAlarms>(store, *notifier, shanghaiCalendar(), dir.filePath("fired.json"));
    }

    static ReminderRecord dueAt(const QString &id, const QString &title, int hour, int minute, bool alarm = true)
    {
        ReminderRecord r;
        r.identifier = id;
        r.title = title;
        r.due = ReminderDateComponents {QDate(2026, 7, 1), QTime(hour, minute), {}, {}};
        // Without this the task still has a due time but nothing that rings.
        if (alarm)
            r.alarms = {ReminderAlarmTrigger()};
        return r;
    }

    // An hour before the 09:00 that many tests use. The alarms a test makes are its locals and end
    // before these members, so the store and notifier they were given outlive them.
    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 8, 0)};
    QTemporaryDir dir;
    FakeReminderStore store;
    FakeNotificationServer daemon;
    std::unique_ptr<QDBusConnection> server;
    QString serviceName;
    QString connectionName;
    std::unique_ptr<FreedesktopNotifier> notifier;
};

TEST_F(ReminderAlarmsTest, AnAlarmRingsOnceAtItsTimeAndNotAgainAfterARestart)
{
    ReminderRecord done = dueAt("tasks/done", "已完成", 9, 0);
    done.isCompleted = true;
    // Three tasks share 09:00, but only the first may ring: one is completed and one has no alarm.
    store.reminders = {dueAt("tasks/1", "交报告", 9, 0), done, dueAt("tasks/quiet", "无提醒", 9, 0, false)};
    auto alarms = makeAlarms();
    alarms->start();
    pump();
    EXPECT_EQ(alarms->nextAlarm(), shanghaiTime(2026, 7, 1, 9, 0));
    // 08:00 plus 3599 s is 08:59:59, one second early; the next advance lands exactly on 09:00.
    clock.advance(3599);
    pump();
    EXPECT_TRUE(daemon.shown.isEmpty());
    clock.advance(1);
    pump();
    EXPECT_EQ(shownOnceDelivered(1), QStringList({"Tarrowin|交报告|09:00"}));

    alarms.reset(); // a restart five minutes later
    clock.advance(300);
    // The new object knows of the earlier ring only through fired.json. At 09:05 the 09:00 alarm
    // is minutes old, so without that list it would ring again as a missed one.
    auto again = makeAlarms();
    again->start();
    pump();
    clock.advance(3600);
    pump();
    EXPECT_EQ(daemon.shown.size(), 1);
}

TEST_F(ReminderAlarmsTest, MovingTheDueTimeReplansIt)
{
    store.reminders = {dueAt("tasks/1", "开会", 9, 0)};
    auto alarms = makeAlarms();
    alarms->start();
    pump();
    store.reminders = {dueAt("tasks/1", "开会", 10, 30)};
    // Assigning to the fake's list tells nobody; this call is what makes the alarms read again.
    store.announceChange();
    pump();
    EXPECT_EQ(alarms->nextAlarm(), shanghaiTime(2026, 7, 1, 10, 30));
    // Reaches 09:00, the old due time, which must now pass in silence.
    clock.advance(3600);
    pump();
    EXPECT_TRUE(daemon.shown.isEmpty());
    // 09:00 plus 5400 s is 10:30, the new due time.
    clock.advance(5400);
    pump();
    EXPECT_EQ(shownOnceDelivered(1), QStringList({"Tarrowin|开会|10:30"}));
}

TEST_F(ReminderAlarmsTest, MissedAlarmsRingAtStartOnlyWhenUnderADayOld)
{
    ReminderRecord yesterday = dueAt("tasks/old", "昨天早上", 8, 30);
    // Seen from 08:00 on 1 July, 08:30 on 30 June is 23.5 hours ago and still rings, while 07:00
    // on 29 June is 49 hours ago and does not.
    yesterday.due->date = QDate(2026, 6, 30);
    ReminderRecord twoDays = dueAt("tasks/older", "前天", 7, 0);
    twoDays.due->date = QDate(2026, 6, 29);
    store.reminders = {yesterday, twoDays, dueAt("tasks/early", "今天早上", 7, 30)};
    auto alarms = makeAlarms();
    alarms->start();
    pump();
    // Both notifications travel over the bus: wait until they arrived.
    QStringList shown = shownOnceDelivered(2);
    // Sorting takes the order of arrival out of the comparison.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"Tarrowin|今天早上|07:30", "Tarrowin|昨天早上|逾期"}));
    // Every due time lies in the past, so nothing is left to plan.
    EXPECT_EQ(alarms->nextAlarm(), std::nullopt);
}

// A task with thousands of alarms due together rings once; many tasks due
// together ring a bounded number of notifications, the rest in one.
TEST_F(ReminderAlarmsTest, AlarmsDueTogetherRingOncePerTaskAndBoundedPerPass)
{
    // Five tasks still ring one by one. With twelve, four ring alone and the other eight share a
    // fifth notification, which names five of them and ends in dots, so a pass shows five at the
    // most here.
    const struct {
        const char *name;
        int tasks;
        int alarmsPerTask;
        QStringList expected;
    } cases[] = {
        {"one task, 10,000 alarms", 1, 10000, {"Tarrowin|任务 0|09:00"}},
        {"five tasks", 5, 3,
         {"Tarrowin|任务 0|09:00", "Tarrowin|任务 1|09:00", "Tarrowin|任务 2|09:00", "Tarrowin|任务 3|09:00",
          "Tarrowin|任务 4|09:00"}},
        {"twelve tasks", 12, 2,
         {"Tarrowin|任务 0|09:00", "Tarrowin|任务 1|09:00", "Tarrowin|任务 2|09:00", "Tarrowin|任务 3|09:00",
          "Tarrowin|8 个提醒|任务 4、任务 5、任务 6、任务 7、任务 8……"}},
    };
    for (const auto &c : cases) {
        daemon.shown.clear();
        store.reminders.clear();
        for (int t = 0; t < c.tasks; ++t) {
            // The case's name is part of the identifier, so no case shares a reminder with
            // another.
            ReminderRecord r = dueAt(QStringLiteral("tasks/%1-%2").arg(QLatin1String(c.name)).arg(t),
                                     QStringLiteral("任务 %1").arg(t), 9, 0);
            r.alarms.clear();
            for (int a = 0; a < c.alarmsPerTask; ++a) {
                ReminderAlarmTrigger trigger;
                // Offsets run from 0 to -59 s, so 10,000 alarms fall on 60 moments from 08:59:01
                // to 09:00:00. The notification is still expected to say 09:00, the due time.
                trigger.offsetSeconds = -(a % 60); // all within the minute before the due time
                r.alarms.append(trigger);
            }
            store.reminders.append(r);
        }
        // Each case begins with no list of rung alarms.
        QFile::remove(dir.filePath("fired.json"));
        auto alarms = makeAlarms();
        alarms->start();
        pump();
        clock.advance(3600);
        pump();
        EXPECT_EQ(shownOnceDelivered(c.expected.size()), c.expected) << c.name;
        // And not again on the next pass.
        alarms->replan();
        pump();
        EXPECT_EQ(daemon.shown.size(), c.expected.size()) << c.name;
        // Back to 08:00, so that the next case has its 09:00 ahead of it again.
        clock.setWallClock(shanghaiTime(2026, 7, 1, 8, 0));
    }
}

TEST_F(ReminderAlarmsTest, NothingIsReadWithoutAccess)
{
    store.status = ReminderAuthorizationStatus::notDetermined;
    // Due at 07:00, an hour ago, so with access it would ring at start; the silence comes from the
    // missing access. The alarms must not ask for access either.
    store.reminders = {dueAt("tasks/1", "交报告", 7, 0)};
    auto alarms = makeAlarms();
    alarms->start();
    pump();
    EXPECT_TRUE(store.pendingFetches().isEmpty());
    EXPECT_TRUE(daemon.shown.isEmpty());
    EXPECT_EQ(store.accessRequests, 0);
}

// Every read names the unreadable files it finds: the store names each
// once, to whichever read comes first (the alarms' at start, usually).
TEST_F(ReminderAlarmsTest, UnreadableFilesFoundByTheAlarmsAreNamedInTheDiagnostics)
{
    // The diagnostics are shared by the whole process; a path used by this test alone cannot be
    // mistaken for another test's error.
    store.unreadableFiles = {QStringLiteral("/r/tasks/found-by-the-alarms.ics")};
    auto alarms = makeAlarms();
    alarms->start();
    pump();
    const auto e = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->module, "待办");
    EXPECT_EQ(e->summary, "无法读取提醒事项文件");
    EXPECT_EQ(e->detail, "/r/tasks/found-by-the-alarms.ics");
}

// A task made here (the to-do page and the card's create sheet save with
// createTodoReminder, the new-reminder panel with addReminder) rings on
// time: the store announces its own writes and the alarms follow.
TEST_F(ReminderAlarmsTest, TasksMadeHereRingOnTime)
{
    const QString root = dir.path() + "/reminders";
    QDir().mkpath(root + "/tasks");
    UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    // Declared before the store, so the setting is removed only after the store, provider and
    // alarms are gone. Later tests then do not inherit a folder that was deleted with `dir`.
    auto restore = qScopeGuard([] { UserDefaults::standard().remove(ICalReminderStore::folderKey); });
    ICalReminderStore folder;
    ReminderProvider provider(folder, shanghaiCalendar());
    // Provider and alarms are given the same store but not each other, so a new task has to reach
    // the alarms by way of the store.
    ReminderAlarms alarms(folder, *notifier, shanghaiCalendar(), dir.filePath("fired.json"));
    // Reads run on the pool: let them end and their results arrive.
    const auto settleReads = [&] {
        // Waiting ends the reads and pumping delivers them; repeating both also covers a read that
        // a delivered result begins.
        for (int i = 0; i < 5; ++i) {
            TestSupport::waitForBackgroundWork();
            pump();
        }
    };
    alarms.start();
    settleReads();
    EXPECT_EQ(alarms.nextAlarm(), std::nullopt);

    const struct {
        const char *path;
        std::function<void(const ReminderCreationRequest &)> create;
    } paths[] = {
        {"to-do page", [&](const ReminderCreationRequest &r) { provider.createTodoReminder(r, nullptr, [](auto) {}); }},
        {"new-reminder panel", [&](const ReminderCreationRequest &r) { provider.addReminder(r); }},
    };
    // Counts over both paths, because the daemon's list is not cleared between them.
    int rung = 0;
    for (const auto &p : paths) {
        // Due at the start of the minute after the next one (a time of day
        // is kept to the minute).
        QDateTime due = clock.wallClock().addSecs(120);
        // Cutting the seconds takes less than 60 off the 120, so the due time stays more than a
        // minute ahead: 08:00:30 gives 08:02:00.
        due.setTime(QTime(due.time().hour(), due.time().minute()));
        ReminderCreationRequest request;
        request.title = QString::fromUtf8(p.path);
        request.hasDueDate = true;
        request.dueDate = due;
        request.hasDueTime = true;
        request.dueTime = due;
        request.hasAlarm = true;
        p.create(request);
        settleReads();
        // Lets the store's own settle time pass on the virtual clock before the alarms are asked
        // for the new task.
        clock.advance(ICalReminderStore::settleSeconds);
        settleReads();
        EXPECT_EQ(alarms.nextAlarm(), due) << p.path;
        // Measured from the clock as it stands now, since settling has already used part of the
        // 120 s.
        clock.advance(double(clock.wallClock().msecsTo(due)) / 1000.0);
        settleReads();
        const QStringList shown = shownOnceDelivered(++rung);
        ASSERT_EQ(shown.size(), rung) << p.path;
        EXPECT_TRUE(shown.last().startsWith("Tarrowin|" + request.title + u'|')) << shown.last().toStdString();
    }
}

} // namespace

#include "reminder_alarms_test.moc"

// The list of alarms already rung, as someone else may have left it.
namespace {
// Drops the notifications; the test below looks only at the files.
class SilentAlarmNotifier final : public DesktopNotifier {
public:
    void notify(const QString &, const QString &) override {}
};
} // namespace

TEST(ReminderAlarmsFiles, APipeOrAnEndlessDeviceInPlaceOfTheFiredListIsKeptAsideWithoutBlocking)
{
    const struct {
        const char *name;
        void (*make)(const QByteArray &path);
        // The file type of the entry itself, before any link is followed.
        mode_t keptType;
    } cases[] = {
        {"named pipe", [](const QByteArray &p) { ASSERT_EQ(::mkfifo(p.constData(), 0600), 0); }, S_IFIFO},
        {"link to /dev/zero", [](const QByteArray &p) { ASSERT_EQ(::symlink("/dev/zero", p.constData()), 0); }, S_IFLNK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        QTemporaryDir dir;
        const QString path = dir.filePath("reminder-alarms.json");
        c.make(QFile::encodeName(path));
        FakeReminderStore store;
        SilentAlarmNotifier notifier;
        ReminderAlarms alarms(store, notifier, Calendar(), path);
        // Opening a pipe that has no writer can block, and /dev/zero never ends, so a plain read
        // would hang here and not merely fail.
        alarms.start();
        // No events are pumped first, so the entry must have been moved aside by the time start()
        // returns. QDir::System is needed because pipes and links to devices are left out of a
        // listing without it.
        const QStringList kept = QDir(dir.path()).entryList({"reminder-alarms.json.damaged-*"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(kept.size(), 1);
        struct stat st {};
        // stat would follow the link and report the device behind it, not S_IFLNK.
        ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(kept.first())).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.keptType);
    }
}
