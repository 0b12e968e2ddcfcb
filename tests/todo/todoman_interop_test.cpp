#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "support/TestSupport.h"
#include "todo/todoman_interop_support.h"

// The reminders folder shared with todoman: what one side writes, the other
// reads (see todoman_interop_support.h).
namespace {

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

    expectTodomanReadsEveryFile();

    // The documented default list: no list named on the command line.
    runTodoman({"new", "--due", "2026-07-10 08:15", "--location", "会议室", "周会"});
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
    EXPECT_EQ(weekly->reminderIdentifier.value_or(QString()).section(u'/', 0, 0), "tasks");
}

// Priority and categories cross: a task made in todoman with a priority
// and categories (added in its raw editor: todoman 4.1 has no option for
// them) shows them here; the priority of a task made here shows in
// todoman's list, as !!! for urgent and !! for important.
TEST_F(TodomanInteropTest, PriorityAndCategoriesCrossBothWays)
{
    runTodoman({"new", "--due", "2026-07-09 09:30", "--priority", "high", "交季度报告"});
    runTodoman({"new", "--due", "2026-07-10 14:00", "--priority", "medium", "预约牙医"});
    const QString editor = dir.path() + "/add-categories.sh";
    TestSupport::writeFile(editor, "#!/bin/sh\nexec sed -i 's/^END:VTODO/CATEGORIES:Work,季度\\r\\nEND:VTODO/' \"$1\"\n");
    ASSERT_TRUE(QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("EDITOR", QFile::encodeName(editor));
    runTodoman({"edit", "--raw", QString::number(todomanId(QStringLiteral("交季度报告")))});
    qunsetenv("EDITOR");
    std::optional<TodoTask> report;
    std::optional<TodoTask> dentist;
    for (const TodoTask &t : appTasks()) {
        if (t.title == QStringLiteral("交季度报告"))
            report = t;
        if (t.title == QStringLiteral("预约牙医"))
            dentist = t;
    }
    ASSERT_TRUE(report && dentist);
    EXPECT_EQ(report->priority, TodoPriority::urgent);
    EXPECT_EQ(report->category, TodoCategory::work);
    EXPECT_EQ(dentist->priority, TodoPriority::important);
    EXPECT_EQ(dentist->category, TodoCategory::none);

    ReminderCreationRequest urgent;
    urgent.title = QStringLiteral("退押金");
    urgent.tagsText = QStringLiteral("生活 紧急");
    ASSERT_TRUE(create(urgent));
    ReminderCreationRequest important;
    important.title = QStringLiteral("续签合同");
    important.tagsText = QStringLiteral("重要");
    ASSERT_TRUE(create(important));
    QHash<QString, int> priorities;
    for (const QJsonValue &v : list())
        priorities.insert(v.toObject().value("summary").toString(), v.toObject().value("priority").toInt());
    EXPECT_EQ(priorities.value(urgent.title), 1);
    EXPECT_EQ(priorities.value(important.title), 5);
    const QString shown = QString::fromUtf8(runTodoman({"list"}));
    for (const QString &line : shown.split(u'\n')) {
        if (line.contains(urgent.title)) {
            EXPECT_TRUE(line.contains(QStringLiteral("!!!"))) << line.toStdString();
        }
        if (line.contains(important.title)) {
            EXPECT_TRUE(line.contains(QStringLiteral("!!")) && !line.contains(QStringLiteral("!!!"))) << line.toStdString();
        }
    }
    // The category also as one CATEGORIES line: todoman finds the task by it.
    QStringList inLife;
    for (const QJsonValue &v : QJsonDocument::fromJson(runTodoman({"--porcelain", "list", "--category", "生活"})).array())
        inLife << v.toObject().value("summary").toString();
    EXPECT_EQ(inLife, QStringList {urgent.title});
    // The tags stay in the notes as written.
    for (const QJsonValue &v : list()) {
        if (v.toObject().value("summary").toString() == urgent.title) {
            EXPECT_EQ(v.toObject().value("description").toString(), "#生活 #紧急");
        }
    }
}

// A list as a calendar server stores it: the override of a repeating task's
// first occurrence is what the app shows, and completing it there shows it
// done in todoman.
TEST_F(TodomanInteropTest, AnOverrideCompletedInTheAppIsDoneInTodoman)
{
    QFile server(QStringLiteral(":/shared-folder/server-two-tasks-and-an-override.ics"));
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    TestSupport::writeFile(root + "/tasks/server.ics", server.readAll());
    const QString moved = QStringLiteral("站会（改到 18:30）");
    EXPECT_EQ(todomanStates(moved), (QList<QPair<int, bool>> {{0, false}}));
    std::optional<TodoTask> shown;
    for (const TodoTask &t : appTasks()) {
        EXPECT_NE(t.title, QStringLiteral("站会")) << "the series' own fields show for its overridden occurrence";
        if (t.title == moved)
            shown = t;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->dueTime, shanghaiTime(2026, 7, 7, 0, 30)); // 18:30 in Berlin
    ASSERT_TRUE(completeInApp(moved, true));
    EXPECT_EQ(todomanStates(moved), (QList<QPair<int, bool>> {{100, true}}));
    // The series goes on from its next occurrence, as the server gave it.
    const QList<QPair<qint64, bool>> series = todomanOccurrences(QStringLiteral("站会"));
    EXPECT_TRUE(series.contains(qMakePair(shanghaiTime(2026, 7, 7, 23, 0).toSecsSinceEpoch(), false)))
        << series.size();
}

// A task file the app will not read (a 15 MiB description: one content
// line over 1 MiB) but todoman lists: after the app reads the folder it is
// still there byte for byte, named in the diagnostics, and todoman still
// lists it.
TEST_F(TodomanInteropTest, AFileTheAppWillNotReadStaysForTodoman)
{
    const QString path = root + "/tasks/long-notes.ics";
    const QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:long-notes\r\n"
                             "DTSTAMP:20260601T000000Z\r\nSUMMARY:长备注\r\nDESCRIPTION:"
        + QByteArray(15 * 1024 * 1024, 'x') + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    TestSupport::writeFile(path, bytes);
    ReminderCreationRequest other;
    other.title = QStringLiteral("别的事");
    ASSERT_TRUE(create(other));

    QStringList titles;
    for (const TodoTask &t : appTasks())
        titles << t.title;
    EXPECT_EQ(titles, QStringList {other.title});
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const auto e = AppDiagnosticStore::shared().lastError();
        return e && e->module == "待办" && e->detail.value_or(QString()).startsWith(path);
    })) << "not named in the diagnostics";
    EXPECT_EQ(TestSupport::readFile(path), bytes) << "not in place byte for byte";
    EXPECT_EQ(QDir(root + "/tasks").entryList(QDir::Files).size(), 4) << "displayname, color and two task files";
    QStringList listed;
    for (const QJsonValue &v : list())
        listed << v.toObject().value("summary").toString();
    listed.sort();
    EXPECT_EQ(listed, (QStringList {"别的事", "长备注"}));
}

// Tasks of other clients with several categories, in either form, stay
// readable to todoman after Tarrowin completes and restores them.
TEST_F(TodomanInteropTest, TasksWithSeveralCategoriesStayInTodomanAfterARewrite)
{
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\n";
    const QByteArray tail = "END:VTODO\r\nEND:VCALENDAR\r\n";
    TestSupport::writeFile(root + "/tasks/joined.ics", head + "UID:joined\r\nSUMMARY:买菜\r\nDTSTAMP:20260601T000000Z\r\n"
                                                               "CATEGORIES:家,采购\r\n" + tail);
    TestSupport::writeFile(root + "/tasks/split.ics", head + "UID:split\r\nSUMMARY:修车\r\nDTSTAMP:20260601T000000Z\r\n"
                                                              "CATEGORIES:家\r\nCATEGORIES:车\r\n" + tail);
    // todoman cannot read the second form (it drops that task) until
    // Tarrowin rewrites the file.
    for (const char *title : {"买菜", "修车"})
        ASSERT_TRUE(completeInApp(QString::fromUtf8(title))) << title;
    expectTodomanReadsEveryFile();
    QStringList done;
    for (const QJsonValue &v : list(true)) {
        if (v.toObject().value("completed").toBool())
            done << v.toObject().value("summary").toString();
    }
    done.sort();
    EXPECT_EQ(done, QStringList({"买菜", "修车"}));
    // And back: todoman reopens nothing, Tarrowin restores one.
    for (const TodoTask &t : appTasks()) {
        if (t.title == QStringLiteral("买菜")) {
            ASSERT_TRUE(provider.updateReminderCompletion(*t.reminderIdentifier, false, false));
        }
    }
    expectTodomanReadsEveryFile();
    EXPECT_EQ(list().size(), 1);
}

// Completing one occurrence of a repeating task, in Tarrowin or in todoman,
// leaves the same tasks behind: that occurrence completed, the next pending.
TEST_F(TodomanInteropTest, CompletingARepeatingTaskAgreesWithTodoman)
{
    const auto repeating = [](const QByteArray &uid, const QByteArray &title) -> QByteArray {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:" + uid
            + "\r\nSUMMARY:" + title
            + "\r\nDTSTAMP:20260601T000000Z\r\nDUE;TZID=Asia/Shanghai:20260703T081500\r\n"
              "RRULE:FREQ=WEEKLY;COUNT=5\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    };
    TestSupport::writeFile(root + "/tasks/ours.ics", repeating("ours", "浇花（Tarrowin）"));
    TestSupport::writeFile(root + "/tasks/theirs.ics", repeating("theirs", "浇花（todoman）"));
    ASSERT_TRUE(completeInApp(QStringLiteral("浇花（Tarrowin）"), true));
    runTodoman({"done", QString::number(todomanId(QStringLiteral("浇花（todoman）")))});
    expectTodomanReadsEveryFile();

    const qint64 first = shanghaiTime(2026, 7, 3, 8, 15).toSecsSinceEpoch();
    const qint64 second = shanghaiTime(2026, 7, 10, 8, 15).toSecsSinceEpoch();
    const QList<QPair<qint64, bool>> expected {{first, true}, {second, false}};
    EXPECT_EQ(todomanOccurrences(QStringLiteral("浇花（todoman）")), expected);
    EXPECT_EQ(todomanOccurrences(QStringLiteral("浇花（Tarrowin）")), expected);
    for (const char *title : {"浇花（Tarrowin）", "浇花（todoman）"}) {
        QList<QPair<qint64, bool>> seen;
        for (const TodoTask &t : appTasks()) {
            if (t.title == QString::fromUtf8(title))
                seen.append({t.dueTime.value_or(QDateTime()).toSecsSinceEpoch(), t.isCompleted});
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << title;
    }
}

// A repeating task as a calendar server stores it (its zone, two
// CATEGORIES lines, an alarm, escaped commas in its own properties, an
// empty DESCRIPTION:): Tarrowin lists it, completes it and reopens it; todoman
// reads every file Tarrowin wrote, the reopened task is the one it was
// (IN-PROCESS at 40 %), and the occurrence completing made is gone again.
TEST_F(TodomanInteropTest, AServerStoredRepeatingTaskCompletedAndReopenedInTheAppIsWhatItWas)
{
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const auto serverFile = [&](const QByteArray &uid, const QByteArray &title) -> QByteArray {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//CalDAV Server//EN\r\n" + zone
            + "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20260601T000000Z\r\nCREATED:20260601T000000Z\r\nSUMMARY:"
            + title
            + "\r\nDESCRIPTION:\r\nDUE;TZID=Asia/Shanghai:20260703T081500\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
              "CATEGORIES:家\\,花园\r\nCATEGORIES:周末\r\nX-SERVER-PATH:/calendars/zs/tasks\\,home\\;a\r\n"
              "STATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
              "DESCRIPTION:提醒\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    };
    TestSupport::writeFile(root + "/tasks/garden.ics", serverFile("garden@example.org", "整理花园"));
    TestSupport::writeFile(root + "/tasks/kept.ics", serverFile("kept@example.org", "修剪树篱"));
    const QString garden = QStringLiteral("整理花园");
    const QString hedge = QStringLiteral("修剪树篱");

    for (const QString &title : {garden, hedge})
        ASSERT_TRUE(completeInApp(title, true)) << title.toStdString();
    expectTodomanReadsEveryFile();
    const qint64 first = shanghaiTime(2026, 7, 3, 8, 15).toSecsSinceEpoch();
    const qint64 second = shanghaiTime(2026, 7, 10, 8, 15).toSecsSinceEpoch();
    EXPECT_EQ(todomanOccurrences(garden), (QList<QPair<qint64, bool>> {{first, true}, {second, false}}));
    QString next;
    for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files)) {
        const QByteArray bytes = TestSupport::readFile(root + "/tasks/" + name);
        if (bytes.contains("SUMMARY:整理花园") && !bytes.contains("\r\nUID:garden@"))
            next = name;
    }
    ASSERT_FALSE(next.isEmpty());
    const QByteArray nextBytes = TestSupport::readFile(root + "/tasks/" + next);
    for (const char *line : {"X-SERVER-PATH:/calendars/zs/tasks\\,home\\;a\r\n", "CATEGORIES:家\\,花园,周末\r\n",
                             "DESCRIPTION:\r\n", "TZID:Asia/Shanghai\r\n", "TRIGGER;RELATED=END:-PT15M\r\n",
                             "RRULE:FREQ=WEEKLY;COUNT=4\r\n"})
        EXPECT_TRUE(nextBytes.contains(line)) << line << "\n" << nextBytes.toStdString();

    // Someone changes the hedge's next occurrence in todoman.
    runTodoman({"edit", "--location", "后院", QString::number(todomanId(hedge))});

    ASSERT_TRUE(reopenInApp(garden));
    ASSERT_TRUE(reopenInApp(hedge));
    expectTodomanReadsEveryFile();
    EXPECT_EQ(todomanStates(garden), (QList<QPair<int, bool>> {{40, false}}));
    EXPECT_EQ(todomanStates(garden, {"--status", "IN-PROCESS"}), (QList<QPair<int, bool>> {{40, false}}));
    EXPECT_FALSE(QFile::exists(root + "/tasks/" + next));
    const QByteArray reopened = TestSupport::readFile(root + "/tasks/garden.ics");
    for (const char *line : {"X-SERVER-PATH:/calendars/zs/tasks\\,home\\;a\r\n", "CATEGORIES:家\\,花园,周末\r\n",
                             "DESCRIPTION:\r\n", "STATUS:IN-PROCESS\r\n", "PERCENT-COMPLETE:40\r\n",
                             "RRULE:FREQ=WEEKLY;COUNT=5\r\n", "BEGIN:VTIMEZONE\r\n", "TRIGGER;RELATED=END:-PT15M\r\n"})
        EXPECT_TRUE(reopened.contains(line)) << line << "\n" << reopened.toStdString();
    // The changed occurrence stays beside the reopened one: nothing is lost.
    EXPECT_EQ(todomanStates(hedge), (QList<QPair<int, bool>> {{0, false}, {40, false}}));
    // And the app shows every one of them.
    int listed = 0;
    for (const TodoTask &t : appTasks())
        listed += (t.title == garden || t.title == hedge) && !t.isCompleted;
    EXPECT_EQ(listed, 3);
}

// A file holding three tasks, as a calendar server exports a list: todoman
// and the app both list all three; what the app completes, todoman sees,
// and the other two tasks keep their bytes.
TEST_F(TodomanInteropTest, AFileOfThreeTasksListsTheSameInBoth)
{
    const auto block = [](const char *uid, const char *title) -> QByteArray {
        return QByteArray("BEGIN:VTODO\r\nUID:") + uid + "\r\nSUMMARY:" + title
            + "\r\nDUE;VALUE=DATE:20260702\r\nSTATUS:NEEDS-ACTION\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
              "DESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n";
    };
    const QByteArray first = block("three-1", "第一项");
    const QByteArray second = block("three-2", "第二项");
    const QByteArray third = block("three-3", "第三项");
    const QString path = root + "/tasks/three.ics";
    TestSupport::writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//server//EN\r\n" + first + second
                                     + third + "END:VCALENDAR\r\n");
    const auto titles = [](QStringList list) {
        list.sort();
        return list;
    };
    QStringList inTodoman;
    for (const QJsonValue &v : list(true))
        inTodoman << v.toObject().value("summary").toString();
    QStringList inApp;
    for (const TodoTask &t : appTasks())
        inApp << t.title;
    EXPECT_EQ(titles(inApp), titles(inTodoman));
    EXPECT_EQ(titles(inApp), (QStringList {"第一项", "第三项", "第二项"}));

    // The app completes the second: todoman sees it, the others' bytes stay.
    ASSERT_TRUE(completeInApp(QStringLiteral("第二项")));
    const QByteArray after = TestSupport::readFile(path);
    EXPECT_TRUE(after.contains(first) && after.contains(third)) << after.toStdString();
    EXPECT_EQ(todomanStates(QStringLiteral("第二项")), (QList<QPair<int, bool>> {{100, true}}));
    EXPECT_EQ(todomanStates(QStringLiteral("第一项")), (QList<QPair<int, bool>> {{0, false}}));

    // (todoman keeps a file of several tasks read-only: it only reads it.)
    EXPECT_EQ(list(true).size(), 3);
}


// A series as a calendar server stores it, its occurrence of today and a
// later one moved on the server (RECURRENCE-ID): after the app completes
// today's, each day of the series is one task in todoman and in the app,
// the moved one on its day with its own title and time.
TEST_F(TodomanInteropTest, ALaterOccurrenceMovedOnTheServerStaysOneTaskOnItsDayInBoth)
{
    TestSupport::writeFile(root + "/tasks/standup.ics",
                           sharedFolderFixture(QStringLiteral("server-overrides-today-and-later.ics")));
    ASSERT_TRUE(completeInApp(QStringLiteral("晨会（今天推迟一小时）"), true));
    expectTodomanReadsEveryTask();

    const Calendar calendar = shanghaiCalendar();
    QMultiHash<QDate, QString> todomanDays;
    for (const QJsonValue &v : list()) {
        const QJsonObject o = v.toObject();
        todomanDays.insert(calendar.day(QDateTime::fromSecsSinceEpoch(qint64(o.value("due").toDouble()))),
                           o.value("summary").toString());
    }
    QMultiHash<QDate, QString> appDays;
    QHash<QString, QDateTime> appDue;
    for (const TodoTask &t : appTasks()) {
        if (!t.isCompleted) {
            appDays.insert(calendar.day(t.date), t.title);
            appDue.insert(t.title, t.dueTime.value_or(QDateTime()));
        }
    }
    for (const QMultiHash<QDate, QString> *days : {&todomanDays, &appDays}) {
        EXPECT_EQ(days->values(QDate(2026, 7, 2)), QStringList {"晨会"});
        EXPECT_EQ(days->values(QDate(2026, 7, 3)), QStringList {"晨会（改到下午）"});
        EXPECT_EQ(days->size(), 2);
    }
    EXPECT_EQ(appDue.value("晨会（改到下午）"), inBerlin(2026, 7, 3, 14, 15));
    EXPECT_EQ(todomanStates(QStringLiteral("晨会（今天推迟一小时）")), (QList<QPair<int, bool>> {{100, true}}));

    // Tomorrow's done too: the series goes on after the moved day, which
    // stays one task, at its own time.
    ASSERT_TRUE(completeInApp(QStringLiteral("晨会"), true));
    expectTodomanReadsEveryTask();
    QMultiHash<QDate, qint64> todomanDues;
    for (const QJsonValue &v : list()) {
        const QDateTime due = QDateTime::fromSecsSinceEpoch(qint64(v.toObject().value("due").toDouble()));
        todomanDues.insert(calendar.day(due), due.toSecsSinceEpoch());
    }
    QMultiHash<QDate, qint64> appDues;
    for (const TodoTask &t : appTasks()) {
        if (!t.isCompleted)
            appDues.insert(calendar.day(t.date), t.dueTime.value_or(QDateTime()).toSecsSinceEpoch());
    }
    for (const QMultiHash<QDate, qint64> *dues : {&todomanDues, &appDues}) {
        EXPECT_EQ(dues->values(QDate(2026, 7, 3)), QList<qint64> {inBerlin(2026, 7, 3, 14, 15).toSecsSinceEpoch()});
        EXPECT_EQ(dues->values(QDate(2026, 7, 4)), QList<qint64> {inBerlin(2026, 7, 4, 9, 45).toSecsSinceEpoch()});
        EXPECT_EQ(dues->size(), 2);
    }
}

// A daily series changed on the server from its third day on
// (RECURRENCE-ID;RANGE=THISANDFUTURE: a new title and place, five hours
// later), completed in the app day by day, four times: after each, todoman
// (which reads no RANGE) and the app list every day once, and in the end
// both list the day left with the change's title and time.
TEST_F(TodomanInteropTest, ASeriesChangedFromOneDayOnCompletedInTheAppListsEachDayOnceInBoth)
{
    TestSupport::writeFile(root + "/tasks/review.ics", sharedFolderFixture(QStringLiteral("server-this-and-future.ics")));
    const Calendar berlin {QTimeZone("Europe/Berlin")};
    using Days = QMultiMap<QDate, QPair<QString, qint64>>;
    const auto todomanPending = [&] {
        Days days;
        for (const QJsonValue &v : list()) {
            const QJsonObject o = v.toObject();
            const QDateTime due = QDateTime::fromSecsSinceEpoch(qint64(o.value("due").toDouble()));
            days.insert(berlin.day(due), {o.value("summary").toString(), due.toSecsSinceEpoch()});
        }
        return days;
    };
    const auto appPending = [&] {
        Days days;
        for (const TodoTask &t : appTasks()) {
            if (!t.isCompleted)
                days.insert(berlin.day(t.dueTime.value_or(t.date)), {t.title, t.dueTime.value_or(QDateTime()).toSecsSinceEpoch()});
        }
        return days;
    };
    for (int completion = 1; completion <= 4; ++completion) {
        SCOPED_TRACE(completion);
        std::optional<TodoTask> first;
        for (const TodoTask &t : appTasks()) {
            if (!t.isCompleted && (!first || t.dueTime < first->dueTime))
                first = t;
        }
        ASSERT_TRUE(first && first->reminderIdentifier);
        // The series goes on after an occurrence of its own; one an
        // override stands for is done alone.
        bool isOccurrence = false;
        first->reminderIdentifier->section(u'@', -1).toLongLong(&isOccurrence);
        QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
        ASSERT_TRUE(provider.updateReminderCompletion(*first->reminderIdentifier, true, false));
        if (!isOccurrence) {
            ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs)) << "no answer for the next occurrence";
        }
        expectTodomanReadsEveryTask();
        for (const Days &days : {todomanPending(), appPending()}) {
            QStringList seen;
            for (auto it = days.begin(); it != days.end(); ++it)
                seen << it.key().toString(Qt::ISODate) + u' ' + it.value().first;
            EXPECT_EQ(days.uniqueKeys().size(), days.size()) << seen.join(", ").toStdString();
        }
    }
    const Days left {{QDate(2026, 7, 5), {QStringLiteral("评审代码（改到下午）"), inBerlin(2026, 7, 5, 15, 0).toSecsSinceEpoch()}}};
    EXPECT_EQ(todomanPending(), left);
    EXPECT_EQ(appPending(), left);
}

// Repeating tasks as a calendar server stores them, with days left out
// (EXDATE) and a day added (RDATE): completed in the app, todoman lists the
// occurrence done and the series going on at its right days.
TEST_F(TodomanInteropTest, RepeatingTasksCompletedInTheAppGoOnAtTheirDaysInTodoman)
{
    const struct {
        const char *file;
        const char *title;
        QDateTime done;
        QList<QDateTime> pending;
    } cases[] = {
        {"server-weekly-exdate.ics", "交瑜伽课费", inBerlin(2026, 7, 6, 18, 0), {inBerlin(2026, 7, 27, 18, 0)}},
        {"server-weekly-rdate.ics", "练琴", inBerlin(2026, 7, 6, 20, 0),
         {inBerlin(2026, 7, 9, 20, 0), inBerlin(2026, 7, 13, 20, 0)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TestSupport::writeFile(root + "/tasks/" + c.file, sharedFolderFixture(QString::fromLatin1(c.file)));
        ASSERT_TRUE(completeInApp(QString::fromUtf8(c.title), true));
        expectTodomanReadsEveryTask();
        QList<QPair<qint64, bool>> expected {{c.done.toSecsSinceEpoch(), true}};
        for (const QDateTime &due : c.pending)
            expected.append({due.toSecsSinceEpoch(), false});
        EXPECT_EQ(todomanOccurrences(QString::fromUtf8(c.title)), expected);
    }
}

// A repeating task whose time todoman moves (`edit --due`) is the same task
// in the app: its id stays, so a view shows it changed in place.
TEST_F(TodomanInteropTest, ARepeatingTaskWhoseTimeTodomanMovesKeepsItsIdentity)
{
    TestSupport::writeFile(root + "/tasks/watering.ics",
                           sharedFolderFixture(QStringLiteral("other-client-repeating.ics")));
    std::optional<TodoTask> before;
    for (const TodoTask &t : appTasks())
        before = t.title == QStringLiteral("浇花") ? std::optional(t) : before;
    ASSERT_TRUE(before);
    runTodoman({"edit", "--due", "2026-07-03 21:30", QString::number(todomanId(QStringLiteral("浇花")))});
    std::optional<TodoTask> after;
    for (const TodoTask &t : appTasks())
        after = t.title == QStringLiteral("浇花") ? std::optional(t) : after;
    ASSERT_TRUE(after);
    EXPECT_EQ(after->dueTime, shanghaiTime(2026, 7, 3, 21, 30));
    EXPECT_EQ(after->id, before->id);
}

} // namespace
