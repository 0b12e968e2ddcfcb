#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "platform/DesktopNotifier.h"
#include "support/TestSupport.h"
#include "todo/ReminderAlarms.h"
#include "todo/ReminderProvider.h"
#include "todo/todoman_interop_support.h"

#include <ctime>

// Times in the zones other clients name, and a status other clients leave
// beside a stale stamp, read alike here and by todoman as installed (the
// set-up of todoman_interop_support.h).
namespace {

// This machine's zone for one test (TZ), as it was after.
class MachineZone {
public:
    explicit MachineZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~MachineZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_before;
};

class SilentNotifier final : public DesktopNotifier {
public:
    void notify(const QString &, const QString &) override {}
};

// Tasks as Outlook, Exchange and calendar servers write their zones, on a
// machine in Berlin: a Windows zone name alone, the same with Outlook's
// VTIMEZONE of it, an IANA name without VTIMEZONE, a zone of the file's own
// making (its VTIMEZONE alone knows it) and a name nobody knows (read as
// this machine's time, and said once in the diagnostics). Each shows on the
// day and at the time todoman lists it, and its alarm at its due moment is
// planned for that moment.
TEST_F(TodomanInteropTest, TasksInEveryKindOfTimeZoneShowAndRingWhenTodomanHasThem)
{
    MachineZone berlinMachine("Europe/Berlin");
    todomanZone = "Europe/Berlin";
    const QTimeZone berlin("Europe/Berlin");
    const Calendar calendar(berlin);
    clock.setWallClock(QDateTime(QDate(2026, 12, 17), QTime(12, 0), berlin));
    const struct {
        const char *file;
        const char *title;
        QDateTime due; // in Berlin
        const char *dueText; // as the summary says it
        bool unknownZone;
    } cases[] = {
        {"outlook-windows-zone.ics", "Call Tokyo office", inBerlin(2026, 12, 17, 23, 0), "23:00", false},
        {"outlook-windows-zone-vtimezone.ics", "Send Tokyo report", inBerlin(2026, 12, 17, 22, 30), "22:30", false},
        {"iana-zone.ics", "Book Tokyo hotel", inBerlin(2026, 12, 17, 23, 0), "23:00", false},
        {"outlook-custom-zone.ics", "Review Mumbai figures", inBerlin(2026, 12, 18, 2, 30), "明天", false},
        {"unknown-zone.ics", "Water the station plants", inBerlin(2026, 12, 18, 7, 0), "明天", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QDir tasks(root + "/tasks");
        for (const QString &name : tasks.entryList({"*.ics"}, QDir::Files))
            tasks.remove(name);
        TestSupport::writeFile(root + "/tasks/" + c.file, sharedFolderFixture(QString::fromLatin1(c.file)));

        // todoman, as installed.
        const QJsonArray listed = list();
        ASSERT_EQ(listed.size(), 1) << QJsonDocument(listed).toJson().toStdString();
        EXPECT_EQ(qint64(listed.first().toObject().value("due").toDouble()), c.due.toSecsSinceEpoch());

        // The app: the task's day and time, and what its summary says.
        ReminderProvider berlinProvider(store, calendar);
        std::optional<QList<TodoTask>> read;
        berlinProvider.loadTodoTasksForSync(true, nullptr, [&](QList<TodoTask> t) { read = t; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return read.has_value(); }));
        ASSERT_EQ(read->size(), 1);
        const TodoTask task = read->first();
        EXPECT_EQ(task.title, QString::fromUtf8(c.title));
        EXPECT_EQ(task.date, calendar.startOfDay(c.due));
        ASSERT_TRUE(task.dueTime);
        EXPECT_EQ(*task.dueTime, c.due);
        berlinProvider.loadIncompleteReminders();
        ASSERT_TRUE(TestSupport::waitFor([&] { return berlinProvider.snapshot().items.size() == 1; }));
        EXPECT_EQ(berlinProvider.snapshot().items.first().dueText, QString::fromUtf8(c.dueText));

        // Its alarm, at the due moment, on the virtual clock.
        SilentNotifier notifier;
        ReminderAlarms alarms(store, notifier, calendar, dir.filePath("fired.json"));
        alarms.start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return alarms.nextAlarm().has_value(); }));
        EXPECT_EQ(*alarms.nextAlarm(), c.due);

        if (c.unknownZone) {
            EXPECT_TRUE(TestSupport::waitFor([&] {
                const auto e = AppDiagnosticStore::shared().lastError();
                return e && e->module == "待办" && e->detail.value_or(QString()).startsWith("Olympus Mons Time");
            })) << "the unknown zone is named in the diagnostics";
        }
    }
}

class CountingNotifier final : public DesktopNotifier {
public:
    QStringList rung;
    void notify(const QString &summary, const QString &) override { rung.append(summary); }
};

// The nights the clocks change in Berlin, in each way a zone is named (an
// IANA name, a Windows name alone, the same with Outlook's VTIMEZONE of
// it): 02:30 on the night the clocks go forward does not exist and is read
// with the offset from before the change, 03:30 (as todoman reads it); its
// alarm rings at that moment, not a second before. 02:30 on the night they
// go back happens twice: the app takes the first (RFC 5545), todoman the
// second.
TEST_F(TodomanInteropTest, TimesOnTheNightsTheClocksChangeAreReadAsTheStandardHasThem)
{
    MachineZone berlinMachine("Europe/Berlin");
    todomanZone = "Europe/Berlin";
    const QTimeZone berlin("Europe/Berlin");
    const Calendar calendar(berlin);
    const QDateTime utc = QDateTime(QDate(2027, 3, 28), QTime(1, 30), QTimeZone::utc());
    const struct {
        const char *title;
        QDateTime app;     // the moment the app reads
        QDateTime todoman; // the moment todoman reads
        const char *dueText;
    } times[] = {
        {"Water the seedlings", utc, utc, "03:30"},
        {"Bring in the chairs", QDateTime(QDate(2027, 10, 31), QTime(0, 30), QTimeZone::utc()),
         QDateTime(QDate(2027, 10, 31), QTime(1, 30), QTimeZone::utc()), nullptr},
    };
    ASSERT_EQ(utc.toTimeZone(berlin).time(), QTime(3, 30));
    for (const char *file : {"iana-zone-clock-changes.ics", "outlook-windows-zone-clock-changes.ics",
                             "outlook-windows-zone-vtimezone-clock-changes.ics"}) {
        SCOPED_TRACE(file);
        QDir tasks(root + "/tasks");
        for (const QString &name : tasks.entryList({"*.ics"}, QDir::Files))
            tasks.remove(name);
        TestSupport::writeFile(root + "/tasks/" + file, sharedFolderFixture(QString::fromLatin1(file)));
        clock.setWallClock(QDateTime(QDate(2027, 3, 28), QTime(0, 0), berlin));

        ReminderProvider berlinProvider(store, calendar);
        std::optional<QList<TodoTask>> read;
        berlinProvider.loadTodoTasksForSync(true, nullptr, [&](QList<TodoTask> t) { read = t; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return read.has_value(); }));
        berlinProvider.loadIncompleteReminders();
        ASSERT_TRUE(TestSupport::waitFor([&] { return berlinProvider.snapshot().items.size() == 2; }));
        const QJsonArray listed = list();
        for (const auto &c : times) {
            SCOPED_TRACE(c.title);
            std::optional<qint64> todomanDue;
            for (const QJsonValue &v : listed) {
                if (v.toObject().value("summary").toString() == QLatin1String(c.title))
                    todomanDue = qint64(v.toObject().value("due").toDouble());
            }
            EXPECT_EQ(todomanDue, c.todoman.toSecsSinceEpoch()) << QJsonDocument(listed).toJson().toStdString();
            std::optional<QDateTime> appDue;
            for (const TodoTask &task : *read) {
                if (task.title == QLatin1String(c.title))
                    appDue = task.dueTime;
            }
            EXPECT_EQ(appDue, c.app);
            if (c.dueText) {
                for (const ReminderItemSummary &item : berlinProvider.snapshot().items) {
                    if (item.title == QLatin1String(c.title)) {
                        EXPECT_EQ(item.dueText, QString::fromLatin1(c.dueText));
                    }
                }
            }
        }

        // The alarm of the time that does not exist, on the virtual clock.
        CountingNotifier notifier;
        ReminderAlarms alarms(store, notifier, calendar, dir.filePath(QString::fromLatin1(file) + ".json"));
        alarms.start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return alarms.nextAlarm().has_value(); }));
        EXPECT_EQ(*alarms.nextAlarm(), utc);
        clock.advance(double(clock.wallClock().secsTo(utc)) - 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(notifier.rung.isEmpty()) << "rang before its moment";
        clock.advance(1);
        EXPECT_TRUE(TestSupport::waitFor([&] { return !notifier.rung.isEmpty(); }));
        EXPECT_EQ(notifier.rung, QStringList {"Water the seedlings"});
    }
}

// A task another client reopened without taking its COMPLETED stamp away
// (STATUS:NEEDS-ACTION beside it) is pending in both; then completed in
// todoman, reopened in the app and completed in the app, each client reads
// what the other wrote.
TEST_F(TodomanInteropTest, AStaleCompletionStampLeavesATaskPendingInBoth)
{
    TestSupport::writeFile(root + "/tasks/reopened.ics", sharedFolderFixture(QStringLiteral("server-reopened-stale-stamp.ics")));
    const QString title = QStringLiteral("续办护照");
    const auto appCompleted = [&]() -> std::optional<bool> {
        for (const TodoTask &t : appTasks()) {
            if (t.title == title)
                return t.isCompleted;
        }
        return std::nullopt;
    };
    const auto todomanPending = [&] {
        for (const QJsonValue &v : list()) {
            if (v.toObject().value("summary").toString() == title)
                return true;
        }
        return false;
    };
    EXPECT_EQ(appCompleted(), false) << "its STATUS decides";
    EXPECT_TRUE(todomanPending());

    runTodoman({"done", QString::number(todomanId(title))});
    EXPECT_EQ(appCompleted(), true) << "completed in todoman";
    ASSERT_TRUE(reopenInApp(title));
    EXPECT_TRUE(todomanPending()) << "reopened in the app";
    EXPECT_EQ(appCompleted(), false);
    ASSERT_TRUE(completeInApp(title));
    EXPECT_FALSE(todomanPending()) << "completed in the app";
    EXPECT_EQ(todomanStates(title), (QList<QPair<int, bool>> {{100, true}}));
    EXPECT_EQ(appCompleted(), true);
}

} // namespace
