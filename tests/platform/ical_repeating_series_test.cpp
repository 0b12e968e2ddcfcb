/*
 * Each case writes one repeating task as an iCalendar file, completes its current occurrence
 * through the store, and compares the due dates still pending with a hand-computed list. It then
 * reopens the task and checks that the original number of pending entries is back. The fixture
 * points the store at a temporary folder through the user defaults. The helpers turn its
 * asynchronous fetch and occurrence search into blocking calls, so each step sees the result of
 * the one before.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/ical_store_support.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"

// Where a repeating task goes on when one of its occurrences is completed,
// as RFC 5545 expands it: its rule without the days EXDATE leaves out, with
// the days RDATE adds, each written in any of the forms the standard allows;
// an occurrence an override stands for is shown by that override alone.
namespace {

using Anchor = ReminderDateComponents::Anchor;

// Expects bare "\n" line ends and turns them into the CRLF that iCalendar requires; text already
// holding "\r\n" would end up with a doubled "\r".
QByteArray seriesFile(const QByteArray &todos)
{
    QByteArray body = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example Corp.//CalDAV Server//EN\n" + todos
        + "END:VCALENDAR\n";
    return body.replace("\n", "\r\n");
}

ReminderDateComponents seriesInShanghai(int y, int mo, int d, int h, int mi)
{
    return {QDate(y, mo, d), QTime(h, mi), Anchor::zone, "Asia/Shanghai"};
}
ReminderDateComponents seriesInUtc(int y, int mo, int d, int h, int mi)
{
    return {QDate(y, mo, d), QTime(h, mi), Anchor::utc, {}};
}
// An all-day due date has no time at all, which is different from midnight.
ReminderDateComponents seriesOnDay(int y, int mo, int d)
{
    return {QDate(y, mo, d), std::nullopt, Anchor::floating, {}};
}

class ICalRepeatingSeriesTest : public ::testing::Test {
protected:
    // The store member is already constructed when this runs, so the folder setting must be in
    // place before the first fetch rather than before construction.
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    // The defaults are shared by the process, so a key left behind would point later tests at a
    // folder that is deleted with the fixture.
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    // A fetch without a result becomes an empty list.
    QList<ReminderRecord> fetch()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(store);
        return result ? result->reminders : QList<ReminderRecord>();
    }

    // The due dates of the pending tasks titled `title`, in order.
    QList<ReminderDateComponents> pendingDue(const QString &title)
    {
        QList<ReminderRecord> found;
        for (const ReminderRecord &r : fetch()) {
            if (r.title == title && !r.isCompleted && r.due)
                found.append(r);
        }
        // Compares date, then wall-clock time, ignoring the zone, which is enough while the
        // pending dates of a case share one zone. A null QTime sorts before any valid one, so an
        // all-day task precedes a timed one on the same day.
        std::sort(found.begin(), found.end(), [](const ReminderRecord &a, const ReminderRecord &b) {
            return std::pair(a.due->date, a.due->time.value_or(QTime())) < std::pair(b.due->date, b.due->time.value_or(QTime()));
        });
        QList<ReminderDateComponents> dues;
        for (const ReminderRecord &r : found)
            dues.append(*r.due);
        return dues;
    }

    // Returns only after the search for the next occurrence has ended, so a following fetch sees
    // its outcome. The wait counts only signals arriving while it runs, so the search has to
    // finish after setCompleted returns.
    bool complete(const QString &identifier)
    {
        QSignalSpy finished(&store, &ICalReminderStore::occurrenceSearchFinished);
        if (!store.setCompleted(identifier, true, clock.wallClock()).ok())
            return false;
        return finished.wait(TestSupport::eventBoundMs);
    }

    // This is 10:00 on 1 July in Shanghai, before every current due date. The RDATE of 1 July
    // 19:00 is still ahead of this clock, so it is passed over for preceding the current
    // occurrence of 6 July, not for being past.
    VirtualScheduler clock {true, QDateTime(QDate(2026, 7, 1), QTime(2, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    QString root;
    // Declared last, so it is destroyed before the temporary folder is removed.
    ICalReminderStore store;
};

// One table: the series (its own lines), and the pending occurrences after
// its current one is completed, in order.
TEST_F(ICalRepeatingSeriesTest, TheSeriesGoesOnAtItsNextDayInEveryForm)
{
    // In the first row the weekly rule leads from 6 to 13 July, EXDATE removes that day, and 20
    // July remains. Forms are matched by instant: 01:00 UTC excludes 09:00 in Shanghai. With a
    // DTSTART, EXDATE names the start, not the due time: excluding 7 July 00:00 leaves 8 July, due
    // at 01:00, one hour after its start.
    const struct {
        const char *name;
        QByteArray lines;
        // Two entries can be expected: an RDATE of 9 July ahead of the rule's 13 July leaves both
        // pending, while one of 14 July stays hidden behind 13 July.
        QList<ReminderDateComponents> pending;
        // RECURRENCE-ID names the slot being replaced, DUE the new time. The override for 7 July
        // 01:00 UTC takes the 09:00 Shanghai slot and shows it at 15:00, so the series itself goes
        // on at 8 July.
        QByteArray overrides = {}; // VTODOs of the same UID, its title
        // An override is pending beside the current occurrence, hence 2 in those rows.
        int shown = 1;             // pending before (and after reopening)
    } cases[] = {
        {"EXDATE in the series' zone",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=WEEKLY\nEXDATE;TZID=Asia/Shanghai:20260713T090000\n",
         {seriesInShanghai(2026, 7, 20, 9, 0)}},
        {"EXDATE listing two days",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=WEEKLY\n"
         "EXDATE;TZID=Asia/Shanghai:20260713T090000,20260720T090000\n",
         {seriesInShanghai(2026, 7, 27, 9, 0)}},
        {"EXDATE lines, one in UTC",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=DAILY\nEXDATE:20260707T010000Z\n"
         "EXDATE;TZID=Asia/Shanghai:20260708T090000\n",
         {seriesInShanghai(2026, 7, 9, 9, 0)}},
        {"EXDATE of a day, in a series with times",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=DAILY\nEXDATE;VALUE=DATE:20260707\n",
         {seriesInShanghai(2026, 7, 8, 9, 0)}},
        {"EXDATE of an all-day series",
         "DUE;VALUE=DATE:20260706\nRRULE:FREQ=DAILY;COUNT=5\nEXDATE;VALUE=DATE:20260707,20260708\n",
         {seriesOnDay(2026, 7, 9)}},
        {"EXDATE in UTC of a series in UTC, with DTSTART",
         "DTSTART:20260706T000000Z\nDUE:20260706T010000Z\nRRULE:FREQ=DAILY\nEXDATE:20260707T000000Z\n",
         {seriesInUtc(2026, 7, 8, 1, 0)}},
        {"EXDATE of every day left of a counted series",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=DAILY;COUNT=3\n"
         "EXDATE;TZID=Asia/Shanghai:20260707T090000,20260708T090000\n",
         {}},
        {"RDATE before the rule's next day",
         "DUE;TZID=Asia/Shanghai:20260706T190000\nRRULE:FREQ=WEEKLY;COUNT=3\nRDATE;TZID=Asia/Shanghai:20260709T190000\n",
         {seriesInShanghai(2026, 7, 9, 19, 0), seriesInShanghai(2026, 7, 13, 19, 0)}},
        {"RDATE as a period",
         "DUE:20260706T110000Z\nRRULE:FREQ=WEEKLY;COUNT=2\nRDATE;VALUE=PERIOD:20260708T110000Z/PT1H\n",
         {seriesInUtc(2026, 7, 8, 11, 0), seriesInUtc(2026, 7, 13, 11, 0)}},
        {"RDATE of days, after the rule's next",
         "DUE;VALUE=DATE:20260706\nRRULE:FREQ=WEEKLY;COUNT=2\nRDATE;VALUE=DATE:20260714,20260701\n",
         {seriesOnDay(2026, 7, 13)}},
        {"RDATE alone",
         "DUE;TZID=Asia/Shanghai:20260706T190000\nRDATE;TZID=Asia/Shanghai:20260701T190000,20260710T190000\n",
         {seriesInShanghai(2026, 7, 10, 19, 0)}},
        {"RDATE excluded by EXDATE",
         "DUE;TZID=Asia/Shanghai:20260706T190000\nRRULE:FREQ=WEEKLY;COUNT=2\n"
         "RDATE;TZID=Asia/Shanghai:20260709T190000\nEXDATE;TZID=Asia/Shanghai:20260709T190000\n",
         {seriesInShanghai(2026, 7, 13, 19, 0)}},
        {"an override naming its occurrence in UTC",
         "DUE;TZID=Asia/Shanghai:20260706T090000\nRRULE:FREQ=DAILY;COUNT=5\n",
         {seriesInShanghai(2026, 7, 7, 15, 0), seriesInShanghai(2026, 7, 8, 9, 0)},
         "RECURRENCE-ID:20260707T010000Z\nDUE;TZID=Asia/Shanghai:20260707T150000\n", 2},
        {"an override of a day",
         "DUE;VALUE=DATE:20260706\nRRULE:FREQ=DAILY;COUNT=5\n",
         {seriesOnDay(2026, 7, 8), seriesOnDay(2026, 7, 10)},
         "RECURRENCE-ID;VALUE=DATE:20260707\nDUE;VALUE=DATE:20260710\n", 2},
    };
    // Files of earlier cases stay in the folder, so the number keeps each UID, file name and title
    // distinct, and pendingDue can pick out one case by title.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray uid = "series-" + QByteArray::number(++n);
        const QString title = QStringLiteral("重复") + QString::number(n);
        // Shared by the series and its override, since the common UID is what ties them together.
        const QByteArray head = "BEGIN:VTODO\nUID:" + uid + "\nSUMMARY:" + title.toUtf8() + "\n";
        const QByteArray original =
            seriesFile(head + c.lines + "STATUS:NEEDS-ACTION\nEND:VTODO\n"
                       + (c.overrides.isEmpty() ? QByteArray() : head + c.overrides + "END:VTODO\n"));
        const QString path = root + "/tasks/" + uid + ".ics";
        TestSupport::writeFile(path, original);
        ASSERT_EQ(pendingDue(title).size(), c.shown);
        // The identifier is the path below the root without ".ics", and it addresses the series
        // even when an override is present.
        ASSERT_TRUE(complete(QStringLiteral("tasks/") + QString::fromLatin1(uid)));
        EXPECT_EQ(pendingDue(title), c.pending);
        // Reopened, the series is what it was.
        ASSERT_TRUE(store.setCompleted(QStringLiteral("tasks/") + QString::fromLatin1(uid), false, clock.wallClock()).ok());
        EXPECT_EQ(pendingDue(title).size(), c.shown);
        if (!c.overrides.isEmpty()) {
            // The file holds CRLF, so a converted copy of the lines is searched for; they must
            // return unchanged and in one piece.
            EXPECT_TRUE(TestSupport::readFile(path).contains(QByteArray(c.overrides).replace("\n", "\r\n")))
                << "the override came back" << TestSupport::readFile(path).toStdString();
        }
    }
}

} // namespace
