// The list of rung alarms on a disk that refuses writes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "platform/DesktopNotifier.h"
#include "platform/testing/FakeReminderStore.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"
#include "todo/ReminderAlarms.h"
#include "todo/todo_support.h"

namespace {

// Keeps only each summary, so the size of `rung` is the number of notifications sent, which is
// what the waits below count.
class CountingAlarmNotifier final : public DesktopNotifier {
public:
    QStringList rung;
    void notify(const QString &summary, const QString &) override { rung.append(summary); }
};

ReminderRecord alarmDueAt(const QString &id, const QString &title, int hour)
{
    ReminderRecord r;
    r.identifier = id;
    r.title = title;
    r.due = ReminderDateComponents {QDate(2026, 7, 1), QTime(hour, 0), {}, {}};
    r.alarms = {ReminderAlarmTrigger()};
    return r;
}

// Lets the reminders' read (off the main thread) come back until `count`
// alarms rang; bounded only against a real fault.
bool rungOnceRead(CountingAlarmNotifier &notifier, qsizetype count)
{
    QDeadlineTimer deadline(60000);
    while (notifier.rung.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Equality, so a ring too many fails like a missing one.
    return notifier.rung.size() == count;
}

} // namespace

TEST(ReminderAlarmsFiles, AFiredListTheDiskRefusesKeepsTheOldFileAndIsReported)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 8, 0)};
    QTemporaryDir dir;
    const QString path = dir.filePath("reminder-alarms.json");
    FakeReminderStore store;
    store.reminders = {alarmDueAt("tasks/1", "交报告", 9), alarmDueAt("tasks/2", "开会", 10)};
    CountingAlarmNotifier notifier;
    ReminderAlarms alarms(store, notifier, shanghaiCalendar(), path);
    QStringList failures;
    QObject::connect(&alarms, &ReminderAlarms::firedFileWriteFailed,
                     [&failures](const QString &message) { failures.append(message); });
    alarms.start();
    // 08:00 plus 3600 s is 09:00: the first task is due, the second (10:00) is not.
    clock.advance(3600);
    ASSERT_TRUE(rungOnceRead(notifier, 1));
    // The file as the first ring left it; it must name tasks/1 already, or finding it unchanged
    // later would prove nothing.
    const QByteArray before = TestSupport::readFile(path);
    ASSERT_TRUE(before.contains("tasks/1"));

    {
        // Lives for this block only, so it is gone before the file is read back.
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        clock.advance(3600);
        // The second alarm has to ring although its record cannot be saved.
        ASSERT_TRUE(rungOnceRead(notifier, 2));
    }
    EXPECT_EQ(TestSupport::readFile(path), before) << "the list of rung alarms is kept whole";
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(path)) << failures.first().toStdString();
    // Hidden files are listed too, so a temporary file left by the failed write would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"reminder-alarms.json"});
}
