/*
 * Writes one small task file for each way of naming a time zone, lets the store read them all and
 * compares the due dates it returns. A zone that can be identified keeps its wall clock time and
 * gets an IANA name, a zone known only by its rules in the file is converted to UTC, and an
 * unknown one becomes a floating time. The store's report of unknown zones is tested too, which
 * makes the order of fetches matter.
 */
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "platform/ical_store_support.h"
#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"

// The zones task files name their times in, as calendar servers, Outlook
// and Exchange write them.
namespace {

using Anchor = ReminderDateComponents::Anchor;

// Both arguments must already have CRLF line ends. `extra` goes ahead of the task and is where a
// VTIMEZONE belongs; it may be empty.
QByteArray zoneTaskFile(const QByteArray &todoLines, const QByteArray &extra)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other tool//EN\r\n" + extra + "BEGIN:VTODO\r\n" + todoLines
        + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

class ICalTimeZonesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        TestSupport::writeFile(root + "/tasks/displayname", "提醒事项");
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override { UserDefaults::standard().remove(ICalReminderStore::folderKey); }

    // Returns the whole result, since the list of unknown zones is needed besides the reminders.
    ReminderFetchResult fetch()
    {
        const std::optional<ReminderFetchResult> result = fetchAndWait(store);
        EXPECT_TRUE(result);
        return result.value_or(ReminderFetchResult());
    }
    std::optional<ReminderRecord> find(const QString &identifier)
    {
        // The loop binds to a member of the returned temporary, which keeps the whole result alive
        // until the loop ends.
        for (const ReminderRecord &r : fetch().reminders) {
            if (r.identifier == identifier)
                return r;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QString root;
    ICalReminderStore store;
};

// A named zone is read by the file's own VTIMEZONE of that name, else by
// its IANA name, else by its Windows name (Outlook, Exchange); a zone
// nobody knows is this machine's wall clock and is named once.
TEST_F(ICalTimeZonesTest, ZonesAreReadByTheFilesDefinitionThenByTheirName)
{
    // This definition agrees with the zone its Windows name stands for, so the due date is still
    // expected as Asia/Tokyo at 06:30, not as UTC.
    const QByteArray tokyo = "BEGIN:VTIMEZONE\r\nTZID:Tokyo Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                             "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // A definition that disagrees with the zone of its name decides.
    const QByteArray ownBerlin = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                 "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // The name leads to no known zone, so only the offset in the definition counts: 07:00 at
    // +05:30 is 01:30 UTC. The redefined Berlin gives the same result, where the real zone in
    // December would give 06:00 UTC.
    const QByteArray custom = "BEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                              "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const struct {
        const char *file;
        QByteArray lines;
        QByteArray extra;
        ReminderDateComponents due;
    } cases[] = {
        {"windows.ics", "UID:a\r\nDUE;TZID=Tokyo Standard Time:20261218T070000\r\n", {},
         {QDate(2026, 12, 18), QTime(7, 0), Anchor::zone, "Asia/Tokyo"}},
        {"windows-own.ics", "UID:b\r\nDUE;TZID=Tokyo Standard Time:20261218T063000\r\n", tokyo,
         {QDate(2026, 12, 18), QTime(6, 30), Anchor::zone, "Asia/Tokyo"}},
        {"iana.ics", "UID:c\r\nDUE;TZID=Asia/Tokyo:20261218T070000\r\n", {},
         {QDate(2026, 12, 18), QTime(7, 0), Anchor::zone, "Asia/Tokyo"}},
        {"custom.ics", "UID:d\r\nDUE;TZID=Customized Time Zone:20261218T070000\r\n", custom,
         {QDate(2026, 12, 18), QTime(1, 30), Anchor::utc, {}}},
        {"own-berlin.ics", "UID:e\r\nDUE;TZID=Europe/Berlin:20261218T070000\r\n", ownBerlin,
         {QDate(2026, 12, 18), QTime(1, 30), Anchor::utc, {}}},
        {"unknown.ics", "UID:f\r\nDUE;TZID=Olympus Mons Time:20261218T070000\r\n", {},
         {QDate(2026, 12, 18), QTime(7, 0), Anchor::floating, {}}},
    };
    for (const auto &c : cases)
        TestSupport::writeFile(root + "/tasks/" + c.file, zoneTaskFile(c.lines, c.extra));
    // Kept because this first read is the one that reports the unknown zone; the find() calls
    // below fetch again and would come too late.
    const ReminderFetchResult first = fetch();
    for (const auto &c : cases) {
        // Takes the single letter after "UID:", so each case's lines must begin with a UID of one
        // character.
        const std::optional<ReminderRecord> r = find("tasks/" + QString::fromLatin1(c.lines.mid(4, 1)));
        ASSERT_TRUE(r) << c.file;
        EXPECT_EQ(r->due, c.due) << c.file;
    }
    // Exactly one entry: the zone's name with the path of the file that uses it. The other five
    // files must add nothing.
    EXPECT_EQ(first.newlyUnknownTimeZones, QStringList {"Olympus Mons Time（" + root + "/tasks/unknown.ics）"});
    EXPECT_TRUE(fetch().newlyUnknownTimeZones.isEmpty()) << "said once";
}

} // namespace
