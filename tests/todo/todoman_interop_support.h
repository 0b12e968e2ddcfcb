#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

// The reminders folder shared with todoman: what one side writes, the other
// reads. The folder is the default one, made by Tarrowin (its list `tasks`
// has the displayname "提醒事项"); todoman runs as installed, with the
// set-up the README documents in its own home, and a fixed time zone. The
// fixture lives in an unnamed namespace, as the tests that use it do.
namespace {

// ~/.config/todoman/config.py as documented, word for word.
const char documentedTodomanConfig[] = "path = \"~/.local/share/com.personal.Tarrowin/reminders/*\"\n"
                                       "date_format = \"%Y-%m-%d\"\n"
                                       "time_format = \"%H:%M\"\n"
                                       "default_list = \"提醒事项\"\n";

class TodomanInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        todoman = QStandardPaths::findExecutable(QStringLiteral("todo"));
        if (todoman.isEmpty())
            todoman = QStandardPaths::findExecutable(QStringLiteral("todoman"));
        if (todoman.isEmpty())
            GTEST_SKIP() << "todoman is not installed (Debian package todoman): interop not tested";
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
        root = ICalReminderStore::defaultRootPath();
        QDir(root).removeRecursively();
        std::optional<bool> granted;
        store.requestFullAccess([&](bool g, std::optional<QString> error) { granted = g && !error; });
        QCoreApplication::processEvents();
        ASSERT_EQ(granted, true);
        ASSERT_EQ(TestSupport::readFile(root + "/tasks/displayname"), "提醒事项");
        // todoman's home: ~/.local/share is where the app keeps its data.
        home = dir.path() + "/home";
        QDir().mkpath(home + "/.config/todoman");
        QDir().mkpath(home + "/.local/share");
        QDir().mkpath(home + "/.cache");
        ASSERT_TRUE(QFile::link(QFileInfo(root).absolutePath(), home + "/.local/share/com.personal.Tarrowin"));
        TestSupport::writeFile(home + "/.config/todoman/config.py", documentedTodomanConfig);
    }
    void TearDown() override { QDir(root).removeRecursively(); }

    QByteArray runTodoman(const QStringList &arguments, int expectedExit = 0)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("TZ", QString::fromLatin1(todomanZone));
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(env);
        process.start(todoman, arguments);
        EXPECT_TRUE(process.waitForFinished(TestSupport::eventBoundMs));
        EXPECT_EQ(process.exitCode(), expectedExit) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QJsonArray list(bool all = false)
    {
        QStringList arguments {"--porcelain", "list"};
        if (all)
            arguments << "--status" << "ANY";
        return QJsonDocument::fromJson(runTodoman(arguments)).array();
    }

    // todoman reads every task file of the list (a file it fails on is
    // dropped from its lists).
    void expectTodomanReadsEveryFile()
    {
        const int files = int(QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files).size());
        const QJsonArray all = list(true);
        EXPECT_EQ(all.size(), files) << QJsonDocument(all).toJson().toStdString();
    }

    // todoman reads every task of every file (a file of several tasks too).
    void expectTodomanReadsEveryTask()
    {
        qsizetype tasks = 0;
        for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
            tasks += TestSupport::readFile(root + "/tasks/" + name).count("BEGIN:VTODO");
        const QJsonArray all = list(true);
        EXPECT_EQ(all.size(), tasks) << QJsonDocument(all).toJson().toStdString();
    }

    QList<TodoTask> appTasks()
    {
        std::optional<QList<TodoTask>> tasks;
        provider.loadTodoTasksForSync(true, nullptr, [&](QList<TodoTask> t) { tasks = t; });
        for (int i = 0; i < 200 && !tasks; ++i) {
            TestSupport::waitForBackgroundWork();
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

    // Completes the app's task titled `title` (the one still pending); a
    // repeating one once its next occurrence is written.
    bool completeInApp(const QString &title, bool repeats = false)
    {
        for (const TodoTask &t : appTasks()) {
            if (t.title == title && !t.isCompleted && t.reminderIdentifier) {
                QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
                const bool done = provider.updateReminderCompletion(*t.reminderIdentifier, true, false);
                if (done && repeats) {
                    EXPECT_TRUE(finished.wait(TestSupport::eventBoundMs)) << "no answer for the next occurrence";
                }
                return done;
            }
        }
        ADD_FAILURE() << "no pending task " << title.toStdString();
        return false;
    }

    // Reopens the app's completed task titled `title`.
    bool reopenInApp(const QString &title)
    {
        for (const TodoTask &t : appTasks()) {
            if (t.title == title && t.isCompleted && t.reminderIdentifier)
                return provider.updateReminderCompletion(*t.reminderIdentifier, false, false);
        }
        ADD_FAILURE() << "no completed task " << title.toStdString();
        return false;
    }

    // What todoman lists of `title`: (percent, completed) of each, sorted.
    QList<QPair<int, bool>> todomanStates(const QString &title, const QStringList &extra = {})
    {
        QList<QPair<int, bool>> found;
        QStringList arguments {"--porcelain", "list", "--status", "ANY"};
        arguments << extra;
        for (const QJsonValue &v : QJsonDocument::fromJson(runTodoman(arguments)).array()) {
            const QJsonObject o = v.toObject();
            if (o.value("summary").toString() == title)
                found.append({o.value("percent").toInt(), o.value("completed").toBool()});
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    int todomanId(const QString &title)
    {
        for (const QJsonValue &v : list()) {
            if (v.toObject().value("summary").toString() == title)
                return v.toObject().value("id").toInt();
        }
        ADD_FAILURE() << "todoman lists no pending " << title.toStdString();
        return 0;
    }

    // (due, completed) of each of todoman's tasks titled `title`, sorted.
    QList<QPair<qint64, bool>> todomanOccurrences(const QString &title)
    {
        QList<QPair<qint64, bool>> found;
        for (const QJsonValue &v : list(true)) {
            const QJsonObject o = v.toObject();
            if (o.value("summary").toString() == title)
                found.append({qint64(o.value("due").toDouble()), o.value("completed").toBool()});
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    // The zone todoman runs in (TZ).
    QByteArray todomanZone = "Asia/Shanghai";
    QTemporaryDir dir;
    QString root;
    QString home;
    QString todoman;
    ICalReminderStore store;
    ReminderProvider provider {store, shanghaiCalendar()};
};

// A task file as another program wrote it (fixtures/shared-folder).
QByteArray sharedFolderFixture(const QString &name)
{
    QFile file(QStringLiteral(":/shared-folder/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QDateTime inBerlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

} // namespace
