#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "todo/todoman_interop_support.h"

// Daily series as calendar servers write them, completed in the app day by
// day, read after each completion by todoman as installed (the set-up of
// todoman_interop_support.h).
namespace {

// A day, a title and a time of day, in the series' own zone.
struct Shown {
    QDate day;
    QString title;
    QString time;
    friend bool operator==(const Shown &, const Shown &) = default;
    friend size_t qHash(const Shown &s, size_t seed = 0) { return qHashMulti(seed, s.day, s.title, s.time); }
};
using ShownSet = QSet<Shown>;

std::string described(const ShownSet &set)
{
    QList<Shown> list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), [](const Shown &a, const Shown &b) {
        return std::tie(a.day, a.time, a.title) < std::tie(b.day, b.time, b.title);
    });
    QStringList out;
    for (const Shown &s : list)
        out << s.day.toString(Qt::ISODate) + u' ' + s.time + u' ' + s.title;
    return out.join(QStringLiteral(", ")).toStdString();
}

enum class Form { count, untilUtc, endless };
enum class Times { dueOnly, startAndDue };
enum class Change { none, sameFile, otherFile };

struct Row {
    Form form;
    Times times;
    QByteArray zone;
    Change change;
    QString title;      // the series' own
    QString changed;    // from the change on
    QString name;       // for messages
    int completed = 0;  // in the app
    bool over = false;  // nothing of it left to complete
};

const QDate firstDay {2026, 12, 18};
const QDate changeDay {2026, 12, 20};
const QDate lastDay {2026, 12, 21}; // COUNT=4, UNTIL
constexpr int endlessCompletions = 5;

QByteArray local(QDate day, int hour)
{
    return day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + 'T' + QByteArray::number(hour).rightJustified(2, '0')
        + "0000";
}

// The series' file, and the change as a file of its own (its other-file form).
struct Files {
    QByteArray series;
    QByteArray change;
};

Files filesOf(const Row &row, const QByteArray &uid)
{
    const QByteArray tz = ";TZID=" + row.zone + ':';
    const int anchorHour = row.times == Times::startAndDue ? 9 : 10;
    QByteArray rule = "RRULE:FREQ=DAILY";
    if (row.form == Form::count)
        rule += ";COUNT=4";
    if (row.form == Form::untilUtc) {
        const QDateTime until(lastDay, QTime(anchorHour, 0), QTimeZone(row.zone));
        rule += ";UNTIL=" + until.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    }
    const auto times = [&](QDate day, int due) -> QByteArray {
        QByteArray lines;
        if (row.times == Times::startAndDue)
            lines += "DTSTART" + tz + local(day, due - 1) + "\r\n";
        return lines + "DUE" + tz + local(day, due) + "\r\n";
    };
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//CalDAV Server//EN\r\n";
    const QByteArray master = "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20261201T080000Z\r\nSUMMARY:"
        + row.title.toUtf8() + "\r\n" + times(firstDay, 10) + rule + "\r\nX-EXAMPLE-ROOM:三楼\\, 东\r\nEND:VTODO\r\n";
    const QByteArray change = "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20261210T080000Z\r\nRECURRENCE-ID;RANGE=THISANDFUTURE"
        + tz + local(changeDay, anchorHour) + "\r\nSUMMARY:" + row.changed.toUtf8() + "\r\n" + times(changeDay, 12)
        + "SEQUENCE:1\r\nX-EXAMPLE-ROOM:五楼\r\nEND:VTODO\r\n";
    Files files;
    files.series = head + master + (row.change == Change::sameFile ? change : QByteArray()) + "END:VCALENDAR\r\n";
    if (row.change == Change::otherFile)
        files.change = head + change + "END:VCALENDAR\r\n";
    return files;
}

// What a row should show in the end, completed or not.
ShownSet expectedEnd(const Row &row)
{
    ShownSet set;
    const QDate end = row.form == Form::endless ? firstDay.addDays(endlessCompletions) : lastDay;
    for (QDate day = firstDay; day <= end; day = day.addDays(1)) {
        const bool changed = row.change != Change::none && day >= changeDay;
        set.insert({day, changed ? row.changed : row.title, changed ? QStringLiteral("12:00") : QStringLiteral("10:00")});
    }
    return set;
}

// Forms (COUNT; UNTIL in UTC; endless) × (DUE only; DTSTART and DUE) × zones
// × (no change; a change of this and later days from the 20th, in the
// series' file or a file of its own): completed in the app day by day,
// todoman lists after each completion the days, titles and times the app
// shows; in the end both have the series' own days, each once, the change's
// title and time from its day on. todoman is asked once a round for every
// row at once (all zones are named, so todoman's own zone does not count).
TEST_F(TodomanInteropTest, SeriesCompletedDayByDayListTheSameDaysInBoth)
{
    clock.setWallClock(QDateTime(firstDay, QTime(6, 0), QTimeZone::utc()));
    QList<Row> rows;
    QHash<QString, QByteArray> otherFiles; // the change's own file, as written
    for (Form form : {Form::count, Form::untilUtc, Form::endless}) {
        for (Times times : {Times::dueOnly, Times::startAndDue}) {
            for (const char *zone : {"Europe/Berlin", "Asia/Shanghai", "America/New_York"}) {
                for (Change change : {Change::none, Change::sameFile, Change::otherFile}) {
                    Row row {form, times, zone, change, {}, {}, {}};
                    const int n = int(rows.size());
                    row.title = QStringLiteral("晨会%1").arg(n, 2, 10, QLatin1Char('0'));
                    row.changed = row.title + QStringLiteral("（改到中午）");
                    row.name = QStringLiteral("%1 %2 %3 %4")
                                   .arg(QStringList {"COUNT", "UNTIL in UTC", "endless"}.at(int(form)),
                                        QStringList {"DUE", "DTSTART+DUE"}.at(int(times)), QString::fromLatin1(zone),
                                        QStringList {"no change", "change in the file", "change in its own file"}.at(
                                            int(change)));
                    const QByteArray uid = "series-" + QByteArray::number(n) + "@example.org";
                    const Files files = filesOf(row, uid);
                    TestSupport::writeFile(root + QStringLiteral("/tasks/series-%1.ics").arg(n), files.series);
                    if (!files.change.isEmpty()) {
                        const QString path = root + QStringLiteral("/tasks/series-%1-change.ics").arg(n);
                        TestSupport::writeFile(path, files.change);
                        otherFiles.insert(path, files.change);
                    }
                    rows.append(row);
                }
            }
        }
    }
    const auto rowOf = [&](const QString &title) -> Row * {
        const int n = title.mid(2, 2).toInt();
        return n < rows.size() && title.startsWith(rows[n].title) ? &rows[n] : nullptr;
    };
    const auto shownIn = [](const Row &row, const QString &title, const QDateTime &due) -> Shown {
        const QDateTime there = due.toTimeZone(QTimeZone(row.zone));
        return {there.date(), title, there.time().toString(QStringLiteral("HH:mm"))};
    };
    const auto inTodoman = [&](bool all) {
        QHash<QString, ShownSet> shown;
        for (const QJsonValue &v : list(all)) {
            const QJsonObject o = v.toObject();
            const QString title = o.value("summary").toString();
            if (const Row *row = rowOf(title))
                shown[row->name].insert(
                    shownIn(*row, title, QDateTime::fromSecsSinceEpoch(qint64(o.value("due").toDouble()))));
        }
        return shown;
    };
    const auto inApp = [&](const QList<TodoTask> &tasks, bool all) {
        QHash<QString, ShownSet> shown;
        for (const TodoTask &t : tasks) {
            if (const Row *row = rowOf(t.title); row && (all || !t.isCompleted))
                shown[row->name].insert(shownIn(*row, t.title, t.dueTime.value_or(QDateTime())));
        }
        return shown;
    };

    for (int round = 1; round <= endlessCompletions; ++round) {
        SCOPED_TRACE(round);
        const QList<TodoTask> before = appTasks();
        for (Row &row : rows) {
            if (row.over || (row.form == Form::endless && row.completed == endlessCompletions))
                continue;
            // The row's first day left.
            std::optional<TodoTask> first;
            for (const TodoTask &t : before) {
                if (rowOf(t.title) == &row && !t.isCompleted && t.reminderIdentifier
                    && (!first || std::tie(t.dueTime, t.title) < std::tie(first->dueTime, first->title)))
                    first = t;
            }
            if (!first) {
                row.over = true;
                continue;
            }
            // The series goes on after a completion of its own; an
            // occurrence of its own and the change in a file of its own
            // are done alone.
            bool isOccurrence = false;
            first->reminderIdentifier->section(u'@', -1).toLongLong(&isOccurrence);
            const bool alone = isOccurrence
                || (row.change == Change::otherFile && first->dueTime.value_or(QDateTime()).toTimeZone(QTimeZone(row.zone)).date() == changeDay);
            QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
            ASSERT_TRUE(provider.updateReminderCompletion(*first->reminderIdentifier, true, false)) << row.name.toStdString();
            if (!alone) {
                EXPECT_TRUE(searched.wait(TestSupport::eventBoundMs)) << row.name.toStdString() << ": no next day";
            }
            ++row.completed;
        }
        const QHash<QString, ShownSet> todoman = inTodoman(false);
        const QHash<QString, ShownSet> app = inApp(appTasks(), false);
        for (const Row &row : std::as_const(rows)) {
            EXPECT_EQ(todoman.value(row.name), app.value(row.name))
                << row.name.toStdString() << " after " << row.completed << " completions\n todoman: "
                << described(todoman.value(row.name)) << "\n app:     " << described(app.value(row.name));
        }
    }

    // Everything, completed or not: the series' own days, each once.
    const QHash<QString, ShownSet> todoman = inTodoman(true);
    const QList<TodoTask> tasks = appTasks();
    const QHash<QString, ShownSet> app = inApp(tasks, true);
    for (const Row &row : std::as_const(rows)) {
        SCOPED_TRACE(row.name.toStdString());
        const ShownSet expected = expectedEnd(row);
        EXPECT_EQ(app.value(row.name), expected) << "app: " << described(app.value(row.name));
        EXPECT_EQ(todoman.value(row.name), expected) << "todoman: " << described(todoman.value(row.name));
        int shownTasks = 0;
        for (const TodoTask &t : tasks)
            shownTasks += rowOf(t.title) == &row;
        EXPECT_EQ(shownTasks, expected.size()) << "a day shown twice in the app";
        EXPECT_EQ(row.completed, row.form == Form::endless ? endlessCompletions : int(expected.size()));
    }
    expectTodomanReadsEveryTask();

    // The change's own file keeps its lines; only its completion (status
    // and stamps) is new.
    for (auto it = otherFiles.constBegin(); it != otherFiles.constEnd(); ++it) {
        const QByteArray now = TestSupport::readFile(it.key());
        for (const QByteArray &line : it.value().split('\n')) {
            if (!line.isEmpty() && !line.startsWith("DTSTAMP:") && !line.startsWith("SEQUENCE:")) {
                EXPECT_TRUE(now.contains(QByteArray(line + '\n'))) << it.key().toStdString() << ": " << line.toStdString();
            }
        }
    }
    // Every file the app wrote ends its lines as the others do.
    for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files)) {
        const QByteArray bytes = TestSupport::readFile(root + "/tasks/" + name);
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << name.toStdString();
    }
}

// A series as the last version of the app continued it past the day before
// a change of this and later days: its task on the day after the change
// with the old title and time (which todoman shows), the change's override
// on its own day. Completing the change's day takes the change on in the
// task: todoman lists the next day as the app does; the other lines stay.
TEST_F(TodomanInteropTest, CompletingTheFirstDayOfAChangeTheSeriesWentPastTakesItOn)
{
    const QByteArray file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//CalDAV Server//EN\r\n"
                            "BEGIN:VTODO\r\nUID:2b7e0c4a-5d1f-4e8a-9c3b-6f2d1a0e9b87\r\nDTSTAMP:20261219T080000Z\r\n"
                            "SUMMARY:晨会\r\nDUE;TZID=Europe/Berlin:20261221T100000\r\nRRULE:FREQ=DAILY;COUNT=1\r\n"
                            "RDATE;TZID=Europe/Berlin:20261220T100000\r\nX-EXAMPLE-ROOM:三楼\\, 东\r\n"
                            "X-TARROWIN-SERIES-UID:standup@example.org\r\nEND:VTODO\r\n"
                            "BEGIN:VTODO\r\nUID:2b7e0c4a-5d1f-4e8a-9c3b-6f2d1a0e9b87\r\nDTSTAMP:20261210T080000Z\r\n"
                            "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20261220T100000\r\n"
                            "SUMMARY:晨会（改到中午）\r\nDUE;TZID=Europe/Berlin:20261220T120000\r\nSEQUENCE:1\r\n"
                            "X-EXAMPLE-ROOM:五楼\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    const QString path = root + "/tasks/2b7e0c4a-5d1f-4e8a-9c3b-6f2d1a0e9b87.ics";
    TestSupport::writeFile(path, file);
    const QTimeZone berlin("Europe/Berlin");
    const auto shown = [&](const QString &title, const QDateTime &due) -> Shown {
        const QDateTime there = due.toTimeZone(berlin);
        return {there.date(), title, there.time().toString(QStringLiteral("HH:mm"))};
    };
    const auto pending = [&] {
        ShownSet todoman;
        for (const QJsonValue &v : list()) {
            const QJsonObject o = v.toObject();
            todoman.insert(shown(o.value("summary").toString(),
                                 QDateTime::fromSecsSinceEpoch(qint64(o.value("due").toDouble()))));
        }
        ShownSet app;
        for (const TodoTask &t : appTasks()) {
            if (!t.isCompleted)
                app.insert(shown(t.title, t.dueTime.value_or(QDateTime())));
        }
        return std::pair {todoman, app};
    };
    std::optional<TodoTask> changeDay;
    for (const TodoTask &t : appTasks()) {
        if (t.dueTime == QDateTime(QDate(2026, 12, 20), QTime(12, 0), berlin))
            changeDay = t;
    }
    ASSERT_TRUE(changeDay && changeDay->reminderIdentifier);
    ASSERT_TRUE(provider.updateReminderCompletion(*changeDay->reminderIdentifier, true, false));

    const auto [todoman, app] = pending();
    const ShownSet expected {{QDate(2026, 12, 21), QStringLiteral("晨会（改到中午）"), QStringLiteral("12:00")}};
    EXPECT_EQ(todoman, expected) << described(todoman);
    EXPECT_EQ(app, expected) << described(app);
    const QByteArray after = TestSupport::readFile(path);
    for (const char *line : {"RRULE:FREQ=DAILY;COUNT=1\r\n", "RDATE;TZID=Europe/Berlin:20261220T100000\r\n",
                             "X-EXAMPLE-ROOM:五楼\r\n", "X-TARROWIN-SERIES-UID:standup@example.org\r\n",
                             "SUMMARY:晨会（改到中午）\r\nDUE;TZID=Europe/Berlin:20261220T120000\r\n"})
        EXPECT_TRUE(after.contains(line)) << line << "\n" << after.toStdString();
    expectTodomanReadsEveryTask();
}

// The server's series changed from its third day on, completed in the app
// on its first two days (the series takes the change on as it goes past
// it), then the second day reopened: the change's override comes back as
// the server wrote it, and both clients list what they listed before.
TEST_F(TodomanInteropTest, ReopeningADayBeforeAChangeTheSeriesTookOnBringsTheChangeBack)
{
    const QString path = root + "/tasks/review.ics";
    const QByteArray server = sharedFolderFixture(QStringLiteral("server-this-and-future.ics"));
    TestSupport::writeFile(path, server);
    const QTimeZone berlin("Europe/Berlin");
    const auto pending = [&] {
        ShownSet todoman;
        for (const QJsonValue &v : list()) {
            const QJsonObject o = v.toObject();
            const QDateTime due = QDateTime::fromSecsSinceEpoch(qint64(o.value("due").toDouble())).toTimeZone(berlin);
            todoman.insert({due.date(), o.value("summary").toString(), due.time().toString(QStringLiteral("HH:mm"))});
        }
        ShownSet app;
        for (const TodoTask &t : appTasks()) {
            const QDateTime due = t.dueTime.value_or(QDateTime()).toTimeZone(berlin);
            if (!t.isCompleted)
                app.insert({due.date(), t.title, due.time().toString(QStringLiteral("HH:mm"))});
        }
        EXPECT_EQ(todoman, app) << "todoman: " << described(todoman) << "\napp: " << described(app);
        return app;
    };
    ASSERT_TRUE(completeInApp(QStringLiteral("评审代码"), true));
    const ShownSet beforeSecond = pending();
    ASSERT_TRUE(completeInApp(QStringLiteral("评审代码"), true));
    const ShownSet afterSecond = pending();
    EXPECT_TRUE(afterSecond.contains({QDate(2026, 7, 4), QStringLiteral("评审代码（改到下午）"), QStringLiteral("15:00")}))
        << described(afterSecond);

    // The second day again: its series comes back, the change's override with it.
    std::optional<TodoTask> second;
    for (const TodoTask &t : appTasks()) {
        if (t.isCompleted && t.dueTime == QDateTime(QDate(2026, 7, 2), QTime(9, 30), berlin))
            second = t;
    }
    ASSERT_TRUE(second && second->reminderIdentifier);
    ASSERT_TRUE(provider.updateReminderCompletion(*second->reminderIdentifier, false, false));
    EXPECT_EQ(pending(), beforeSecond);
    bool back = false;
    for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
        back = back
            || TestSupport::readFile(root + "/tasks/" + name)
                   .contains("RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20260703T090000\r\n");
    EXPECT_TRUE(back) << "the change of the later days is gone";
    expectTodomanReadsEveryTask();
}

} // namespace
