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
