#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

// The reminders folder shared with todoman: what one side writes, the other
// reads. todoman runs with its own configuration and cache folders and a
// fixed time zone.
namespace {

class TodomanInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        todoman = QStandardPaths::findExecutable(QStringLiteral("todo"));
        if (todoman.isEmpty())
            todoman = QStandardPaths::findExecutable(QStringLiteral("todoman"));
        if (todoman.isEmpty())
            GTEST_SKIP() << "todoman is not installed (Debian package todoman): interop not tested";
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        QDir().mkpath(dir.path() + "/config/todoman");
        QDir().mkpath(dir.path() + "/cache");
        TestSupport::writeFile(dir.path() + "/config/todoman/config.py",
                               QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                                              "default_list = \"tasks\"\ncache_path = \"%2/cache.sqlite3\"\n")
                                   .arg(root, dir.path() + "/cache")
                                   .toUtf8());
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    QByteArray runTodoman(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
        env.insert("TZ", "Asia/Shanghai");
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(env);
        process.start(todoman, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QJsonArray list() { return QJsonDocument::fromJson(runTodoman({"--porcelain", "list"})).array(); }

    QList<TodoTask> appTasks()
    {
        std::optional<QList<TodoTask>> tasks;
        provider.loadTodoTasksForSync(true, nullptr, [&](QList<TodoTask> t) { tasks = t; });
        for (int i = 0; i < 200 && !tasks; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        return tasks.value_or(QList<TodoTask>());
    }

    std::optional<QString> create(const ReminderCreationRequest &request)
    {
        std::optional<std::optional<QString>> id;
        provider.createTodoReminder(request, nullptr, [&](std::optional<QString> i) { id = i; });
        for (int i = 0; i < 20 && !id; ++i)
            QCoreApplication::processEvents();
        return id.value_or(std::nullopt);
    }

    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    QTemporaryDir dir;
    QString root;
    QString todoman;
    ICalReminderStore store;
    ReminderProvider provider {&store, shanghaiCalendar()};
};

TEST_F(TodomanInteropTest, TasksTheAppWroteListInTodomanAndItsChangesComeBack)
{
    const QString notes = QStringLiteral("季度汇报要点：收入、成本、用户增长与下季度计划。").repeated(12)
        + QStringLiteral("\n第二段：记得带上投影转接头，会前十分钟到场。");
    ReminderCreationRequest report;
    report.title = QStringLiteral("准备季度汇报");
    report.notes = notes;
    report.tagsText = QStringLiteral("工作，重要");
    report.hasDueDate = true;
    report.dueDate = shanghaiTime(2026, 7, 9);
    report.hasDueTime = true;
    report.dueTime = shanghaiTime(2026, 7, 1, 9, 30);
    report.hasAlarm = true;
    report.location = QStringLiteral("三楼会议室");
    ASSERT_TRUE(create(report));
    ReminderCreationRequest allDay;
    allDay.title = QStringLiteral("交水电费");
    allDay.hasDueDate = true;
    allDay.dueDate = shanghaiTime(2026, 7, 10);
    ASSERT_TRUE(create(allDay));

    QJsonObject listed;
    const QJsonArray all = list();
    for (const QJsonValue &v : all) {
        if (v.toObject().value("summary").toString() == report.title)
            listed = v.toObject();
    }
    ASSERT_FALSE(listed.isEmpty()) << QJsonDocument(all).toJson().toStdString();
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(listed.value("description").toString(), notes + QStringLiteral("\n#工作 #重要"));
    EXPECT_EQ(listed.value("location").toString(), report.location);
    EXPECT_EQ(qint64(listed.value("due").toDouble()), shanghaiTime(2026, 7, 9, 9, 30).toSecsSinceEpoch());
    EXPECT_FALSE(listed.value("completed").toBool());

    runTodoman({"done", QString::number(listed.value("id").toInt())});
    bool sawCompleted = false;
    for (const TodoTask &t : appTasks()) {
        if (t.title == report.title) {
            sawCompleted = t.isCompleted;
            EXPECT_EQ(t.category, TodoCategory::work);
            EXPECT_EQ(t.priority, TodoPriority::important);
        }
    }
    EXPECT_TRUE(sawCompleted);

    runTodoman({"new", "-l", "tasks", "--due", "2026-07-10 08:15", "--location", "会议室", "周会"});
    std::optional<TodoTask> weekly;
    for (const TodoTask &t : appTasks()) {
        if (t.title == QStringLiteral("周会"))
            weekly = t;
    }
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->dueTime, shanghaiTime(2026, 7, 10, 8, 15));
    EXPECT_EQ(weekly->date, shanghaiTime(2026, 7, 10));
    EXPECT_EQ(weekly->location, QStringLiteral("会议室"));
    EXPECT_FALSE(weekly->isCompleted);
}

} // namespace
