/*
 * Checks calendar arithmetic in named time zones, mostly on days when the clocks change. Wall
 * times are built in a zone and compared as UTC instants, because a local time alone cannot show
 * which side of a shift it fell on. The helpers build the UTC expectations and a calendar for a
 * zone; the zone names must be known to the system's time zone data.
 */
#include <gtest/gtest.h>

#include "foundation/Calendar.h"

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

Calendar in(const char *zone)
{
    return Calendar(QTimeZone(QByteArray(zone)));
}

struct WallTimeCase {
    const char *zone;
    QDate day;
    QTime time;
    QDateTime expectedUtc;
};

TEST(CalendarTest, WallTimeResolvesGapsForwardAndRepeatsToTheFirstOccurrence)
{
    const WallTimeCase cases[] = {
        // 2026-03-08 02:00 → 03:00 in New York: 02:30 is skipped.
        {"America/New_York", QDate(2026, 3, 8), QTime(2, 30), utc(2026, 3, 8, 7, 0)},
        {"America/New_York", QDate(2026, 3, 8), QTime(3, 0), utc(2026, 3, 8, 7, 0)},
        {"America/New_York", QDate(2026, 3, 8), QTime(1, 59), utc(2026, 3, 8, 6, 59)},
        // 2026-11-01 01:30 happens twice: the first is still daylight time.
        {"America/New_York", QDate(2026, 11, 1), QTime(1, 30), utc(2026, 11, 1, 5, 30)},
        {"America/New_York", QDate(2026, 11, 1), QTime(2, 0), utc(2026, 11, 1, 7, 0)},
        // São Paulo 2018-11-04 had no midnight: the day starts at 01:00.
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 0), utc(2018, 11, 4, 3, 0)},
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 30), utc(2018, 11, 4, 3, 0)},
        {"Asia/Shanghai", QDate(2026, 7, 9), QTime(9, 0), utc(2026, 7, 9, 1, 0)},
    };
    for (const WallTimeCase &c : cases) {
        // The result is optional, so it is asserted before being dereferenced; a failed assertion
        // ends the test at that row.
        const auto moment = in(c.zone).dateTime(c.day, c.time);
        ASSERT_TRUE(moment) << c.zone << ' ' << c.day.toString().toStdString();
        EXPECT_EQ(moment->toUTC(), c.expectedUtc) << c.zone << ' ' << c.time.toString().toStdString();
    }
}

TEST(CalendarTest, StartOfDayAndSameDayFollowTheZone)
{
    const Calendar saoPaulo = in("America/Sao_Paulo");
    const QDateTime noon = saoPaulo.dateTime(QDate(2018, 11, 4), QTime(12, 0)).value();
    EXPECT_EQ(saoPaulo.startOfDay(noon).toUTC(), utc(2018, 11, 4, 3, 0));
    EXPECT_EQ(saoPaulo.timeOfDay(saoPaulo.startOfDay(noon)), QTime(1, 0));

    const Calendar shanghai = in("Asia/Shanghai");
    // 2026-07-08 17:00 UTC is already 9 July in Shanghai.
    EXPECT_TRUE(shanghai.isSameDay(utc(2026, 7, 8, 17, 0), utc(2026, 7, 9, 10, 0)));
    // Shanghai is eight hours ahead of UTC: 15:00 UTC is 23:00 on 8 July and 17:00 UTC is 01:00 on
    // 9 July. One UTC date thus spans two local days.
    EXPECT_FALSE(shanghai.isSameDay(utc(2026, 7, 8, 15, 0), utc(2026, 7, 8, 17, 0)));
    EXPECT_EQ(shanghai.startOfDay(utc(2026, 7, 8, 17, 0)).toUTC(), utc(2026, 7, 8, 16, 0));
}

TEST(CalendarTest, WeekdaysCountFromSunday)
{
    const Calendar shanghai = in("Asia/Shanghai");
    // Sunday is 1 and Saturday 7, unlike QDate::dayOfWeek(), where Monday is 1.
    const struct {
        QDate day;
        int weekday;
    } cases[] = {{QDate(2026, 3, 1), 1}, {QDate(2026, 3, 4), 4}, {QDate(2026, 3, 7), 7}};
    for (const auto &c : cases)
        EXPECT_EQ(shanghai.weekday(shanghai.startOfDay(c.day)), c.weekday) << c.day.toString().toStdString();
}

TEST(CalendarTest, AddingKeepsTheWallTimeAndClampsTheDay)
{
    const Calendar ny = in("America/New_York");
    const QDateTime before = ny.dateTime(QDate(2026, 3, 7), QTime(9, 0)).value();
    EXPECT_EQ(ny.timeOfDay(ny.addDays(before, 1)), QTime(9, 0)); // across the shift: 23 hours later
    EXPECT_EQ(before.secsTo(ny.addDays(before, 1)), 23 * 3600);
    // One day later, 02:30 falls into the skipped hour, so the result moves forward to 03:00, by
    // the same rule as dateTime().
    const QDateTime gapSource = ny.dateTime(QDate(2026, 3, 7), QTime(2, 30)).value();
    EXPECT_EQ(ny.timeOfDay(ny.addDays(gapSource, 1)), QTime(3, 0));

    // Adding months keeps day 31 where it exists and otherwise takes the month's last day: 13
    // months on is February 2027, so the 28th. Adding days crosses into the next month instead.
    const QDateTime endOfJanuary = ny.dateTime(QDate(2026, 1, 31), QTime(8, 0)).value();
    EXPECT_EQ(ny.day(ny.addMonths(endOfJanuary, 1)), QDate(2026, 2, 28));
    EXPECT_EQ(ny.day(ny.addDays(endOfJanuary, 1)), QDate(2026, 2, 1));
    EXPECT_EQ(ny.day(ny.addMonths(endOfJanuary, 13)), QDate(2027, 2, 28));
    EXPECT_EQ(ny.daysBetween(endOfJanuary, ny.addDays(endOfJanuary, 400)), 400);
}

TEST(CalendarTest, InvalidFieldsNeverRollOver)
{
    const Calendar shanghai = in("Asia/Shanghai");
    // Impossible fields give an empty result instead of sliding to a nearby date: 2026 is no leap
    // year, so 29 February fails, while 2024 accepts it. Hour 24 is rejected too, not read as the
    // next midnight.
    EXPECT_FALSE(shanghai.dateTime(2026, 2, 29));
    EXPECT_FALSE(shanghai.dateTime(2026, 13, 1));
    EXPECT_FALSE(shanghai.dateTime(2026, 1, 1, 24, 0));
    EXPECT_TRUE(shanghai.dateTime(2024, 2, 29));
}

} // namespace
