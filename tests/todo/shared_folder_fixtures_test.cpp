// The reminders folder as other programs write it: files todoman wrote and
// one a calendar server stores (see fixtures/shared-folder/README). Every
// task reads the same on every read, keeps its identity when another
// program rewrites its dates in UTC, and a write changes only its own task.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "platform/ical_store_support.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"
#include "todo/todo_support.h"

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(":/shared-folder/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

const QStringList folderFixtures {
    "todoman-priority-1-categories.ics", "todoman-priority-5.ics", "todoman-priority-9.ics",
    "todoman-all-day.ics", "todoman-edited-repeating.ics", "server-two-tasks-and-an-override.ics",
    "todoman-cancelled.ics", "server-in-process.ics", "server-weekly-exdate.ics", "server-weekly-rdate.ics",
    "server-overrides-today-and-later.ics",
};

QDateTime berlinTime(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

class SharedFolderFixturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        store.setRootPathOverride(root);
        for (const QString &name : folderFixtures)
            put(name, fixture(name));
    }

    void put(const QString &name, const QByteArray &bytes) { TestSupport::writeFile(root + "/tasks/" + name, bytes); }

    QHash<QString, QByteArray> files() const
    {
        QHash<QString, QByteArray> found;
        for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
            found.insert(name, TestSupport::readFile(root + "/tasks/" + name));
        return found;
    }

    // The pending occurrences in July and August of the tasks whose title
    // begins with `prefix`, as RFC 5545 expands the folder (libical): each
    // series' occurrences, an override in place of the one it stands for
    // (a series without DTSTART counted from its DUE); their due times.
    QList<QDateTime> rfcPendingDue(const QString &prefix) const
    {
        QList<QDateTime> dues;
        const auto dueOf = [](icalcomponent *c) {
            const icaltimetype due = icalcomponent_get_due(c);
            return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(due, due.zone)), QTimeZone::utc());
        };
        for (const QByteArray &bytes : files()) {
            icalcomponent *top = icalparser_parse_string(bytes.constData());
            if (!top)
                continue;
            QHash<QByteArray, QSet<qint64>> overridden;
            struct Series {
                QByteArray uid;
                QList<qint64> starts;
                qint64 dueAfterStart = 0;
            };
            QList<Series> series;
            for (icalcomponent *c = icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT); c;
                 c = icalcomponent_get_next_component(top, ICAL_VTODO_COMPONENT)) {
                const icalproperty_status status = icalcomponent_get_status(c);
                const bool open = status != ICAL_STATUS_COMPLETED && status != ICAL_STATUS_CANCELLED
                    && !icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY);
                const bool ours = QString::fromUtf8(icalcomponent_get_summary(c)).startsWith(prefix);
                const QByteArray uid(icalcomponent_get_uid(c));
                if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
                    const icaltimetype rid = icalcomponent_get_recurrenceid(c);
                    overridden[uid].insert(qint64(icaltime_as_timet_with_zone(rid, rid.zone)));
                    if (open && ours)
                        dues.append(dueOf(c));
                    continue;
                }
                if (!open || !ours)
                    continue;
                if (!icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)
                    && !icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY)) {
                    dues.append(dueOf(c));
                    continue;
                }
                if (!icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY))
                    icalcomponent_set_dtstart(c, icalcomponent_get_due(c));
                const icaltimetype start = icalcomponent_get_dtstart(c);
                Series one {uid, {}, dueOf(c).toSecsSinceEpoch() - qint64(icaltime_as_timet_with_zone(start, start.zone))};
                icalcomponent_foreach_recurrence(
                    c, icaltime_from_string("20260701T000000Z"), icaltime_from_string("20260901T000000Z"),
                    [](icalcomponent *, icaltime_span *span, void *data) {
                        static_cast<QList<qint64> *>(data)->append(qint64(span->start));
                    },
                    &one.starts);
                series.append(one);
            }
            for (const Series &one : std::as_const(series)) {
                for (qint64 start : one.starts) {
                    const QSet<qint64> &by = overridden[one.uid];
                    if (!by.contains(start) && !by.contains(start + one.dueAfterStart))
                        dues.append(QDateTime::fromSecsSinceEpoch(start + one.dueAfterStart, QTimeZone::utc()));
                }
            }
            icalcomponent_free(top);
        }
        std::sort(dues.begin(), dues.end());
        return dues;
    }

    QList<TodoTask> read(ICalReminderStore &from)
    {
        std::optional<ReminderFetchResult> result = fetchAndWait(from);
        EXPECT_TRUE(result);
        return ReminderProvider::prepareTasks(result.value_or(ReminderFetchResult()), true, shanghaiCalendar(),
                                              clock.wallClock())
            .tasks;
    }
    QList<TodoTask> read() { return read(store); }

    static std::optional<TodoTask> titled(const QList<TodoTask> &tasks, const QString &title, bool completed = false)
    {
        for (const TodoTask &t : tasks) {
            if (t.title == title && t.isCompleted == completed)
                return t;
        }
        return std::nullopt;
    }

    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

// Each task: its fields as shown, and the same task (id included) on every
// read, an hour later and by a store that never read the folder before.
TEST_F(SharedFolderFixturesTest, EveryTaskReadsTheSameOnEveryRead)
{
    const struct {
        const char *title;
        std::optional<QDateTime> due; // with a time of day
        QDateTime day;
        TodoPriority priority;
        TodoCategory category;
        std::optional<QDateTime> created; // nothing: as in the file, checked below
    } expected[] = {
        // todoman: PRIORITY 1, CATEGORIES 工作,季度, DUE in UTC.
        {"交季度报告", shanghaiTime(2026, 7, 9, 9, 30), shanghaiTime(2026, 7, 9), TodoPriority::urgent,
         TodoCategory::work, std::nullopt},
        {"预约牙医", shanghaiTime(2026, 7, 10, 14, 0), shanghaiTime(2026, 7, 10), TodoPriority::important,
         TodoCategory::none, std::nullopt},
        {"整理书架", shanghaiTime(2026, 7, 12, 20, 0), shanghaiTime(2026, 7, 12), TodoPriority::normal,
         TodoCategory::none, std::nullopt},
        {"交水电费", std::nullopt, shanghaiTime(2026, 7, 11), TodoPriority::normal, TodoCategory::none,
         std::nullopt},
        // No CREATED: when it was written (DTSTAMP), never "now".
        {"浇花", shanghaiTime(2026, 7, 3, 8, 15), shanghaiTime(2026, 7, 3), TodoPriority::normal,
         TodoCategory::none, QDateTime(QDate(2026, 6, 1), QTime(8, 0), QTimeZone::utc())},
        // The override of the series' first occurrence is what shows: its
        // title, time (18:30 in Berlin) and priority; "Work" names a category.
        {"站会（改到 18:30）", berlinTime(2026, 7, 6, 18, 30), shanghaiTime(2026, 7, 7), TodoPriority::urgent,
         TodoCategory::work, QDateTime(QDate(2026, 6, 2), QTime(7, 0), QTimeZone::utc())},
        {"买菜", std::nullopt, shanghaiTime(2026, 7, 7), TodoPriority::normal, TodoCategory::life,
         QDateTime(QDate(2026, 6, 1), QTime(6, 55), QTimeZone::utc())},
        // Half done on a server: pending, as it is.
        {"写项目总结", std::nullopt, shanghaiTime(2026, 7, 9), TodoPriority::important, TodoCategory::none,
         QDateTime(QDate(2026, 6, 10), QTime(8, 0), QTimeZone::utc())},
        // 18:00 in Berlin is midnight in Shanghai: the next day.
        {"交瑜伽课费", berlinTime(2026, 7, 6, 18, 0), shanghaiTime(2026, 7, 7), TodoPriority::normal,
         TodoCategory::none, QDateTime(QDate(2026, 6, 1), QTime(7, 0), QTimeZone::utc())},
        {"练琴", berlinTime(2026, 7, 6, 20, 0), shanghaiTime(2026, 7, 7), TodoPriority::normal, TodoCategory::none,
         QDateTime(QDate(2026, 6, 1), QTime(7, 0), QTimeZone::utc())},
        // Today's override shows for the series; the later one on its own
        // day, with its own fields.
        {"晨会（今天推迟一小时）", berlinTime(2026, 7, 1, 10, 45), shanghaiTime(2026, 7, 1), TodoPriority::normal,
         TodoCategory::none, QDateTime(QDate(2026, 6, 30), QTime(16, 0), QTimeZone::utc())},
        {"晨会（改到下午）", berlinTime(2026, 7, 3, 14, 15), shanghaiTime(2026, 7, 3), TodoPriority::normal,
         TodoCategory::none, QDateTime(QDate(2026, 6, 30), QTime(16, 5), QTimeZone::utc())},
        // (The cancelled 同学聚会 is not among them.)
    };
    const QList<TodoTask> first = read();
    ASSERT_EQ(first.size(), qsizetype(std::size(expected)));
    for (const auto &e : expected) {
        const std::optional<TodoTask> t = titled(first, QString::fromUtf8(e.title));
        ASSERT_TRUE(t) << e.title;
        EXPECT_EQ(t->dueTime, e.due) << e.title;
        EXPECT_EQ(t->date, e.day) << e.title;
        EXPECT_EQ(t->priority, e.priority) << e.title;
        EXPECT_EQ(t->category, e.category) << e.title;
        EXPECT_TRUE(t->createdAt.isValid()) << e.title;
        if (e.created) {
            EXPECT_EQ(t->createdAt, *e.created) << e.title;
        }
    }
    EXPECT_EQ(titled(first, "买菜")->notes, "鸡蛋, 牛奶");
    EXPECT_EQ(titled(first, "晨会（改到下午）")->location, "二号会议室");
    QSet<QUuid> ids;
    for (const TodoTask &t : first)
        ids.insert(t.id);
    EXPECT_EQ(ids.size(), first.size()) << "each task its own id";

    clock.advance(3600);
    EXPECT_EQ(read(), first) << "a second read";
    ICalReminderStore fresh;
    fresh.setRootPathOverride(root);
    EXPECT_EQ(read(fresh), first) << "a store reading the folder for the first time";
}

// todoman rewrites a repeating task's DUE;TZID=… in UTC: the same
// occurrence, the same task.
TEST_F(SharedFolderFixturesTest, ATaskRewrittenInUtcKeepsItsIdentity)
{
    QDir(root + "/tasks").removeRecursively();
    QDir().mkpath(root + "/tasks");
    put("watering.ics", fixture("other-client-repeating.ics"));
    const std::optional<TodoTask> before = titled(read(), "浇花");
    ASSERT_TRUE(before);
    put("watering.ics", fixture("todoman-edited-repeating.ics"));
    const std::optional<TodoTask> after = titled(read(), "浇花");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->location, "阳台") << "the edited file was read";
    EXPECT_EQ(after->dueTime, before->dueTime);
    EXPECT_EQ(after->id, before->id);
}

// Completing each task changes its own file (its own task's lines in a file
// of several) and nothing else, byte for byte; completing it again and
// reopening a pending one write nothing at all.
TEST_F(SharedFolderFixturesTest, EachWriteChangesOnlyItsOwnTask)
{
    const QByteArray server = fixture("server-two-tasks-and-an-override.ics");
    const auto block = [&](const QByteArray &uidLine, bool override) {
        // A VTODO of the server file, by its UID line and whether it overrides.
        qsizetype from = 0;
        while ((from = server.indexOf("BEGIN:VTODO\r\n", from)) >= 0) {
            const qsizetype end = server.indexOf("END:VTODO\r\n", from) + 11;
            const QByteArray todo = server.mid(from, end - from);
            if (todo.contains(uidLine) && todo.contains("RECURRENCE-ID") == override)
                return todo;
            from = end;
        }
        return QByteArray();
    };
    const QByteArray zone = server.mid(server.indexOf("BEGIN:VTIMEZONE"),
                                       server.indexOf("END:VTIMEZONE\r\n") + 15 - server.indexOf("BEGIN:VTIMEZONE"));
    const QByteArray standup = block("UID:standup-6a1f@example.org", false);
    const QByteArray standupToday = block("UID:standup-6a1f@example.org", true);
    const QByteArray groceries = block("UID:groceries-93c2@example.org", false);
    ASSERT_FALSE(standup.isEmpty() || standupToday.isEmpty() || groceries.isEmpty() || zone.isEmpty());

    const struct {
        const char *title;
        const char *file;
        bool repeats;
        QList<QByteArray> keptInFile; // the other tasks of a file of several
        // A repeating task's series: the title its tasks begin with, and the
        // due times of its pending tasks once this occurrence is done.
        const char *series = nullptr;
        QList<QDateTime> pendingAfter = {};
    } cases[] = {
        {"交季度报告", "todoman-priority-1-categories.ics", false, {}},
        {"预约牙医", "todoman-priority-5.ics", false, {}},
        {"整理书架", "todoman-priority-9.ics", false, {}},
        {"交水电费", "todoman-all-day.ics", false, {}},
        {"浇花", "todoman-edited-repeating.ics", true, {}, "浇花",
         {QDateTime(QDate(2026, 7, 10), QTime(0, 15), QTimeZone::utc())}},
        {"站会（改到 18:30）", "server-two-tasks-and-an-override.ics", true, {zone, groceries}, "站会",
         {berlinTime(2026, 7, 7, 17, 0)}},
        {"买菜", "server-two-tasks-and-an-override.ics", false, {zone, standup, standupToday}},
        {"写项目总结", "server-in-process.ics", false, {}},
        // Its EXDATE leaves out the next two Mondays.
        {"交瑜伽课费", "server-weekly-exdate.ics", true, {}, "交瑜伽课费", {berlinTime(2026, 7, 27, 18, 0)}},
        // Its RDATE adds the Thursday before the rule's next Monday.
        {"练琴", "server-weekly-rdate.ics", true, {}, "练琴",
         {berlinTime(2026, 7, 9, 20, 0), berlinTime(2026, 7, 13, 20, 0)}},
        // Tomorrow as the rule has it, the day after as its override moved it.
        {"晨会（今天推迟一小时）", "server-overrides-today-and-later.ics", true, {}, "晨会",
         {berlinTime(2026, 7, 2, 9, 45), berlinTime(2026, 7, 3, 14, 15)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        for (const QString &name : QDir(root + "/tasks").entryList({"*.ics"}, QDir::Files))
            QFile::remove(root + "/tasks/" + name);
        for (const QString &name : folderFixtures)
            put(name, fixture(name));
        const std::optional<TodoTask> task = titled(read(), QString::fromUtf8(c.title));
        ASSERT_TRUE(task && task->reminderIdentifier);
        const QHash<QString, QByteArray> before = files();

        QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
        ASSERT_TRUE(store.setCompleted(*task->reminderIdentifier, true, clock.wallClock()).ok());
        if (c.repeats) {
            ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs)) << "no answer for the next occurrence";
        }
        const QHash<QString, QByteArray> after = files();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() != QLatin1String(c.file)) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
            }
        }
        EXPECT_NE(after.value(c.file), before.value(c.file));
        for (const QByteArray &kept : c.keptInFile)
            EXPECT_TRUE(after.value(c.file).contains(kept)) << kept.toStdString();
        EXPECT_EQ(after.size(), before.size() + (c.repeats ? 1 : 0)) << "only a next occurrence is added";

        // Read back: the same task, completed, with its own id.
        const QList<TodoTask> readBack = read();
        const std::optional<TodoTask> done = titled(readBack, QString::fromUtf8(c.title), true);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->id, task->id);
        EXPECT_EQ(done->dueTime, task->dueTime);
        if (c.series) {
            // The series goes on on its days, each day once.
            QList<QDateTime> pending;
            for (const TodoTask &t : readBack) {
                if (t.title.startsWith(QString::fromUtf8(c.series)) && !t.isCompleted)
                    pending.append(t.dueTime.value_or(QDateTime()));
            }
            std::sort(pending.begin(), pending.end());
            EXPECT_EQ(pending, c.pendingAfter);
            // As RFC 5545 expands the folder: the series goes on there,
            // without the occurrence done and without a day twice.
            const QList<QDateTime> expanded = rfcPendingDue(QString::fromUtf8(c.series));
            ASSERT_FALSE(expanded.isEmpty());
            EXPECT_EQ(expanded.first(), c.pendingAfter.first());
            for (const QDateTime &due : c.pendingAfter)
                EXPECT_TRUE(expanded.contains(due)) << due.toString(Qt::ISODate).toStdString();
            EXPECT_FALSE(expanded.contains(*task->dueTime));
            EXPECT_EQ(QSet<QDateTime>(expanded.begin(), expanded.end()).size(), expanded.size());
        }

        // Completing it again writes nothing.
        clock.advance(60);
        ASSERT_TRUE(store.setCompleted(*task->reminderIdentifier, true, clock.wallClock()).ok());
        EXPECT_EQ(files(), after) << "a second completion wrote";
    }
}

// The override of a repeating task's occurrence, completed here, is
// completed as other clients read it: in the override itself (and in the
// task, which stands for the same occurrence); the series goes on from its
// own next occurrence with its own fields.
TEST_F(SharedFolderFixturesTest, CompletingAnOverriddenOccurrenceCompletesTheOverride)
{
    const std::optional<TodoTask> today = titled(read(), "站会（改到 18:30）");
    ASSERT_TRUE(today && today->reminderIdentifier);
    QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, true, clock.wallClock()).ok());
    ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs));
    const QByteArray written = TestSupport::readFile(root + "/tasks/server-two-tasks-and-an-override.ics");
    const qsizetype overrideAt = written.indexOf("RECURRENCE-ID");
    const QByteArray overrideBlock = written.mid(overrideAt, written.indexOf("END:VTODO", overrideAt) - overrideAt);
    EXPECT_TRUE(overrideBlock.contains("STATUS:COMPLETED\r\n")) << written.toStdString();
    EXPECT_TRUE(overrideBlock.contains("\r\nCOMPLETED:")) << written.toStdString();

    const QList<TodoTask> tasks = read();
    const std::optional<TodoTask> next = titled(tasks, "站会");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->dueTime, berlinTime(2026, 7, 7, 17, 0));
    EXPECT_EQ(next->priority, TodoPriority::important);
    EXPECT_NE(next->id, today->id);
    ASSERT_TRUE(titled(tasks, "站会（改到 18:30）", true));

    // Reopened: the override is pending again, the next occurrence goes.
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, false, clock.wallClock()).ok());
    const QList<TodoTask> reopened = read();
    EXPECT_TRUE(titled(reopened, "站会（改到 18:30）"));
    EXPECT_FALSE(titled(reopened, "站会"));
    // Reopening it again writes nothing.
    const QHash<QString, QByteArray> now = files();
    ASSERT_TRUE(store.setCompleted(*today->reminderIdentifier, false, clock.wallClock()).ok());
    EXPECT_EQ(files(), now);
}

// An override that changes its occurrence and every later one
// (RANGE=THISANDFUTURE): the occurrences after it show its title, place and
// times moved as far as it moved its own, as RFC 5545 reads it; completed
// here day by day, each later occurrence still does, and the file the
// series goes on in is the changed series itself, so a client that reads
// no RANGE shows the same.
TEST_F(SharedFolderFixturesTest, AChangeOfThisAndLaterOccurrencesStaysWithTheSeries)
{
    const QString changed = QStringLiteral("评审代码（改到下午）");
    put("server-this-and-future.ics", fixture("server-this-and-future.ics"));
    const auto pendingShown = [this](const QString &prefix) {
        QList<QPair<QString, QDateTime>> shown;
        for (const TodoTask &t : read()) {
            if (!t.isCompleted && t.title.startsWith(prefix))
                shown.append({t.title, t.dueTime.value_or(QDateTime())});
        }
        std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        return shown;
    };
    using Shown = QList<QPair<QString, QDateTime>>;
    EXPECT_EQ(pendingShown("评审代码"), (Shown {{"评审代码", berlinTime(2026, 7, 1, 9, 30)},
                                                {changed, berlinTime(2026, 7, 3, 15, 0)}}));
    // Day by day: the first two occurrences, then the changed one (on its
    // own day), then those it changed along with it.
    const QList<QDateTime> next {berlinTime(2026, 7, 2, 9, 30), berlinTime(2026, 7, 3, 15, 0),
                                 berlinTime(2026, 7, 4, 15, 0), berlinTime(2026, 7, 5, 15, 0)};
    for (const QDateTime &due : next) {
        SCOPED_TRACE(due.toString(Qt::ISODate).toStdString());
        std::optional<TodoTask> first;
        for (const TodoTask &t : read()) {
            if (!t.isCompleted && t.title.startsWith("评审代码") && (!first || t.dueTime < first->dueTime))
                first = t;
        }
        ASSERT_TRUE(first && first->reminderIdentifier);
        QSignalSpy searched(&store, &ICalReminderStore::occurrenceSearchFinished);
        ASSERT_TRUE(store.setCompleted(*first->reminderIdentifier, true, clock.wallClock()).ok());
        // The series goes on after its own occurrence; one an override
        // stands for is done alone.
        bool isOccurrence = false;
        first->reminderIdentifier->section(u'@', -1).toLongLong(&isOccurrence);
        if (!isOccurrence) {
            ASSERT_TRUE(searched.wait(TestSupport::eventBoundMs));
        }
        const Shown shown = pendingShown("评审代码");
        ASSERT_FALSE(shown.isEmpty());
        QStringList seen;
        for (const auto &one : shown)
            seen << one.first + u' ' + one.second.toString(Qt::ISODate);
        EXPECT_EQ(shown.first().second, due) << seen.join(", ").toStdString();
        if (due >= berlinTime(2026, 7, 3, 0, 0)) {
            for (const auto &one : shown)
                EXPECT_EQ(one.first, changed) << seen.join(", ").toStdString();
        }
    }
    for (const TodoTask &t : read()) {
        if (!t.isCompleted && t.title == changed) {
            EXPECT_EQ(t.location, QStringLiteral("会议室 B"));
        }
    }
    // The file it goes on in is the change's series: a reader that knows
    // no RANGE (nor overrides) shows the same, each day once.
    QList<QByteArray> goesOn;
    for (const QByteArray &bytes : files()) {
        if (bytes.contains("评审代码") && bytes.contains("STATUS:NEEDS-ACTION"))
            goesOn.append(bytes);
    }
    ASSERT_EQ(goesOn.size(), 1);
    for (const char *line : {"SUMMARY:评审代码（改到下午）", "LOCATION:会议室 B", "DTSTART;TZID=Europe/Berlin:20260705T140000",
                             "DUE;TZID=Europe/Berlin:20260705T150000", "RRULE:FREQ=DAILY;COUNT=2"})
        EXPECT_TRUE(goesOn.first().contains(line)) << line << "\n" << goesOn.first().toStdString();
    EXPECT_EQ(goesOn.first().count("BEGIN:VTODO"), 1) << goesOn.first().toStdString();
    EXPECT_EQ(rfcPendingDue("评审代码"), (QList<QDateTime> {berlinTime(2026, 7, 5, 15, 0), berlinTime(2026, 7, 6, 15, 0)}));
}

// A series another client moved on past such a change: the occurrence it
// stands for now shows the change, its times moved as far.
TEST_F(SharedFolderFixturesTest, ALaterOccurrenceShowsAnEarlierChangeOfItAndTheLaterOnes)
{
    QByteArray moved = fixture("server-this-and-future.ics");
    moved.replace("DTSTART;TZID=Europe/Berlin:20260701T090000", "DTSTART;TZID=Europe/Berlin:20260704T090000");
    moved.replace("DUE;TZID=Europe/Berlin:20260701T093000", "DUE;TZID=Europe/Berlin:20260704T093000");
    moved.replace("COUNT=6", "COUNT=3");
    put("server-this-and-future.ics", moved);
    std::optional<TodoTask> current;
    for (const TodoTask &t : read()) {
        if (t.title.startsWith("评审代码") && t.dueTime > berlinTime(2026, 7, 4, 0, 0))
            current = t;
    }
    ASSERT_TRUE(current);
    EXPECT_EQ(current->title, QStringLiteral("评审代码（改到下午）"));
    EXPECT_EQ(current->location, QStringLiteral("会议室 B"));
    EXPECT_EQ(current->dueTime, berlinTime(2026, 7, 4, 15, 0));
    EXPECT_FALSE(current->isCompleted);
}

// A cancelled task (todoman's `cancel`) will not be done: it is not among
// the tasks, pending or completed, and no write ever turns it into a
// completed one; its file stays as it is.
TEST_F(SharedFolderFixturesTest, ACancelledTaskIsNotShownAndNeverWritten)
{
    const QList<TodoTask> tasks = read();
    EXPECT_FALSE(titled(tasks, "同学聚会"));
    EXPECT_FALSE(titled(tasks, "同学聚会", true));
    const ReminderWriteResult result =
        store.setCompleted("tasks/da4c2447a26a4064bbd51d5502782765@vm", true, clock.wallClock());
    EXPECT_EQ(result.status, ReminderWriteResult::Status::notFound);
    EXPECT_EQ(files().value("todoman-cancelled.ics"), fixture("todoman-cancelled.ics"));
}

// Moving a repeating task's time (todoman's `edit --due` rewrites its DUE)
// or an occurrence's time on a server keeps it the same task: its id stays,
// only its time changes.
TEST_F(SharedFolderFixturesTest, AMovedOccurrenceStaysTheSameTask)
{
    const QList<TodoTask> before = read();
    const std::optional<TodoTask> watering = titled(before, "浇花");
    const std::optional<TodoTask> today = titled(before, "晨会（今天推迟一小时）");
    const std::optional<TodoTask> later = titled(before, "晨会（改到下午）");
    ASSERT_TRUE(watering && today && later);

    QByteArray edited = fixture("todoman-edited-repeating.ics");
    edited.replace("DUE;VALUE=DATE-TIME:20260703T001500Z", "DUE;VALUE=DATE-TIME:20260703T013000Z");
    put("todoman-edited-repeating.ics", edited);
    QByteArray moved = fixture("server-overrides-today-and-later.ics");
    moved.replace("DUE;TZID=Europe/Berlin:20260701T104500", "DUE;TZID=Europe/Berlin:20260701T113000");
    moved.replace("DTSTART;TZID=Europe/Berlin:20260703T140000", "DTSTART;TZID=Europe/Berlin:20260703T160000");
    moved.replace("DUE;TZID=Europe/Berlin:20260703T141500", "DUE;TZID=Europe/Berlin:20260703T161500");
    put("server-overrides-today-and-later.ics", moved);

    const QList<TodoTask> after = read();
    const struct {
        const std::optional<TodoTask> &was;
        QDateTime due;
    } cases[] = {
        {watering, QDateTime(QDate(2026, 7, 3), QTime(1, 30), QTimeZone::utc())},
        {today, berlinTime(2026, 7, 1, 11, 30)},
        {later, berlinTime(2026, 7, 3, 16, 15)},
    };
    for (const auto &c : cases) {
        const std::optional<TodoTask> now = titled(after, c.was->title);
        ASSERT_TRUE(now) << c.was->title.toStdString();
        EXPECT_EQ(now->dueTime, c.due) << c.was->title.toStdString();
        EXPECT_EQ(now->id, c.was->id) << c.was->title.toStdString();
    }
}

} // namespace
