#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderCalendar.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/ical_store_support.h"
#include "support/TestSupport.h"

// Task files as a fuzzer or a hostile peer writes them: repeat rules that
// never occur or occur only far away, and lines no parser should be handed.
// Each case is one row; a hang or a crash fails the suite.
namespace {

using Outcome = ICalReminderCalendar::NextTimes::Outcome;

icaltimetype at(const char *text)
{
    return icaltime_from_string(text);
}

TEST(ICalHostileRules, TheNextOccurrenceSearchIsBoundedAndRight)
{
    const struct {
        const char *rule;
        const char *from;
        Outcome outcome;
        const char *next; // with `continues`
    } cases[] = {
        // Days that do not exist, at every frequency.
        {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "20260701", Outcome::notFound, nullptr},
        {"FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=MINUTELY;BYMONTH=4;BYMONTHDAY=-31", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=MINUTELY;BYYEARDAY=366;BYMONTH=1", "20260701T080000", Outcome::notFound, nullptr},
        {"FREQ=MINUTELY;BYMONTHDAY=13;BYDAY=FR;BYMONTH=2;BYYEARDAY=100", "20260701T080000", Outcome::notFound,
         nullptr},
        // A weekday with a position where the rule has no months.
        {"FREQ=MINUTELY;BYDAY=1MO;BYMONTHDAY=30", "20260701T080000", Outcome::notFound, nullptr},
        // Rare but real: found without walking there minute by minute.
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29", "20260701T080000", Outcome::continues, "20280229T000000"},
        {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=28;BYHOUR=23;BYMINUTE=59;BYSECOND=59", "20260701T080000",
         Outcome::continues, "20270228T235959"},
        {"FREQ=MINUTELY;INTERVAL=15", "20260701T080000", Outcome::continues, "20260701T081500"},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "20280229T090000", Outcome::continues, "20320229T090000"},
        {"FREQ=WEEKLY;COUNT=3", "20260706T081500", Outcome::continues, "20260713T081500"},
        {"FREQ=DAILY", "20260630", Outcome::continues, "20260701"},
        // Beyond ten years is not searched.
        {"FREQ=YEARLY;INTERVAL=11", "20260701T080000", Outcome::notFound, nullptr},
        // (29 February falls on a Monday in 2044.)
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29;BYYEARDAY=60;BYDAY=MO", "20260701T080000", Outcome::notFound,
         nullptr},
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29;BYYEARDAY=60;BYDAY=SU", "20260701T080000", Outcome::continues,
         "20320229T000000"},
        // Series that end here.
        {"FREQ=DAILY;COUNT=1", "20260701T080000", Outcome::ended, nullptr},
        {"FREQ=DAILY;UNTIL=20260701T080000Z", "20260701T080000", Outcome::ended, nullptr},
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30;UNTIL=20270101T000000Z", "20260701T080000", Outcome::ended, nullptr},
    };
    for (const auto &c : cases) {
        const ICalReminderCalendar::SeriesQuery query {c.rule, at(c.from), std::nullopt, {}, {}, {}};
        const ICalReminderCalendar::NextTimes next = ICalReminderCalendar::findNext(query);
        EXPECT_EQ(int(next.outcome), int(c.outcome)) << c.rule;
        if (c.next) {
            ASSERT_TRUE(next.due) << c.rule;
            EXPECT_STREQ(icaltime_as_ical_string(*next.due), c.next) << c.rule;
        } else {
            EXPECT_FALSE(next.due) << c.rule;
        }
    }
}

class ICalHostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    ReminderFetchResult fetch()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(store);
        return result.value_or(ReminderFetchResult());
    }

    static QByteArray ics(const QByteArray &todoLines)
    {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//fuzz//EN\r\nBEGIN:VTODO\r\n" + todoLines
            + "END:VTODO\r\nEND:VCALENDAR\r\n";
    }

    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

// A line longer than 1 MiB is never handed to the parser, and a task file
// that is a link or a pipe is never opened: each is named once and left
// where and as it is (other programs share the folder and may read it);
// lines up to the limit, folded or not, are read. Completing the task a
// link leads to is refused: the link stays a link.
TEST_F(ICalHostileFilesTest, FilesNotReadStayWhereAndAsTheyAre)
{
    const qsizetype mib = 1024 * 1024;
    const auto folded = [](qsizetype bytes) {
        QByteArray line("DESCRIPTION:");
        const QByteArray piece = QByteArray(74, 'x').append("\r\n ");
        while (line.size() < bytes)
            line.append(piece);
        return line.append("\r\n");
    };
    const struct {
        const char *name;
        QByteArray lines;
        bool refused;
    } cases[] = {
        {"fifteen-mib", "SUMMARY:长\r\nDESCRIPTION:" + QByteArray(15 * mib, 'x') + "\r\n", true},
        {"folded-over", "SUMMARY:折\r\n" + folded(mib + 200), true},
        {"bare-newlines", "SUMMARY:裸\nX-LONG:" + QByteArray(mib + 1, 'y') + "\n", true},
        {"just-under", "SUMMARY:短\r\nDESCRIPTION:" + QByteArray(mib - 100, 'z') + "\r\n", false},
        {"folded-under", "SUMMARY:折短\r\n" + folded(mib - 400), false},
    };
    QHash<QString, QByteArray> written;
    for (const auto &c : cases) {
        const QString path = root + "/tasks/" + c.name + ".ics";
        written.insert(path, ics("UID:" + QByteArray(c.name) + "\r\n" + c.lines));
        TestSupport::writeFile(path, written.value(path));
    }
    // A link to a task file outside the folder, and a pipe.
    const QString outside = dir.path() + "/outside.ics";
    const QByteArray outsideBytes = ics("UID:outside\r\nSUMMARY:外面\r\n");
    TestSupport::writeFile(outside, outsideBytes);
    const QString link = root + "/tasks/linked.ics";
    ASSERT_TRUE(QFile::link(outside, link));
    const QString pipe = root + "/tasks/piped.ics";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const QStringList before = QDir(root + "/tasks").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const ReminderFetchResult result = fetch();
    QStringList read;
    for (const ReminderRecord &r : result.reminders)
        read.append(r.identifier);
    const auto named = [&](const QString &path) {
        return std::any_of(result.newlyUnreadableFiles.begin(), result.newlyUnreadableFiles.end(),
                           [&](const QString &line) { return line.startsWith(path); });
    };
    for (const auto &c : cases) {
        const QString path = root + "/tasks/" + c.name + ".ics";
        EXPECT_EQ(read.contains(QStringLiteral("tasks/") + QLatin1String(c.name)), !c.refused) << c.name;
        EXPECT_EQ(TestSupport::readFile(path), written.value(path)) << c.name << ": not byte for byte in place";
        EXPECT_EQ(named(path), c.refused) << c.name;
    }
    EXPECT_FALSE(read.contains("tasks/outside")) << "a link is never followed";
    EXPECT_TRUE(named(link));
    EXPECT_TRUE(named(pipe));
    EXPECT_EQ(QDir(root + "/tasks").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before)
        << "nothing moved, added or removed";
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(fetch().newlyUnreadableFiles.isEmpty()) << "named once";

    // A file that becomes a link after the read is not written through.
    TestSupport::writeFile(root + "/tasks/soon-linked.ics", ics("UID:soon\r\nSUMMARY:将成链接\r\n"));
    fetch();
    ASSERT_TRUE(QFile::remove(root + "/tasks/soon-linked.ics"));
    ASSERT_TRUE(QFile::link(outside, root + "/tasks/soon-linked.ics"));
    EXPECT_EQ(store.setCompleted("tasks/soon", true, clock.wallClock()).status, ReminderWriteResult::Status::failed);
    EXPECT_TRUE(QFileInfo(root + "/tasks/soon-linked.ics").isSymLink());
    EXPECT_EQ(TestSupport::readFile(outside), outsideBytes);
}

// Completing a task whose rule never occurs: the task is completed at once,
// the search answers without a next occurrence within a second of the
// virtual clock, and the user is told.
TEST_F(ICalHostileFilesTest, ARuleThatNeverOccursCompletesTheTaskWithoutANextOne)
{
    for (const char *rule : {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30",
                             "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=31"}) {
        const QByteArray uid = QByteArray::number(qHash(QByteArray(rule)));
        const QString path = root + "/tasks/" + uid + ".ics";
        TestSupport::writeFile(path, ics("UID:" + uid + "\r\nSUMMARY:永不\r\nDUE:20260701T080000Z\r\nRRULE:" + rule
                                         + "\r\n"));
        fetch();
        const QDateTime started = clock.wallClock();
        QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
        QSignalSpy told(&store, &ReminderStore::notice);
        ASSERT_TRUE(store.setCompleted("tasks/" + QString::fromLatin1(uid), true, clock.wallClock()).ok());
        EXPECT_TRUE(TestSupport::readFile(path).contains("STATUS:COMPLETED")) << "written before the search";
        EXPECT_EQ(finished.count(), 0) << "the search answers through the event loop, never inline";
        ASSERT_TRUE(finished.wait(TestSupport::eventBoundMs)) << rule;
        EXPECT_LE(started.msecsTo(clock.wallClock()), 1000);
        ASSERT_EQ(told.count(), 1) << rule;
        EXPECT_EQ(told.first().at(0).toString(), "tasks/" + QString::fromLatin1(uid));
        EXPECT_TRUE(told.first().at(1).toString().contains(QStringLiteral("没有下一次")));
        const ReminderFetchResult result = fetch();
        int pending = 0;
        for (const ReminderRecord &r : result.reminders)
            pending += !r.isCompleted;
        EXPECT_EQ(pending, 0) << rule;
        QFile::remove(path);
    }
}

} // namespace
