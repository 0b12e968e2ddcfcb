/*
 * Checks the date arithmetic behind the calendar grid and the quick choices for dates and times.
 * Functions get the moment and the calendar as arguments, so a test needs no clock and can pick
 * awkward dates: months of every shape, the ends of years, and the two clock changes in New York.
 * Results are compared as Shanghai days or moments except in the New York cases, which use that
 * zone or UTC.
 */
#include <gtest/gtest.h>

#include "todo/TodoTitles.h"
#include "todo/reminderpanel/InlineCalendarMonth.h"
#include "todo/reminderpanel/ReminderDateSuggestions.h"
#include "todo/todo_support.h"

namespace {

// The three counts add up to the 42 cells of six weeks, as in 3 + 30 + 9 for April 2026.
struct MonthCase {
    const char *label;
    int year;
    int month;
    int leading;
    int current;
    int trailing;
    QDate firstCell;
    QDate lastCell;
};

TEST(InlineCalendarMonth, AlwaysSixSundayFirstWeeks)
{
    const Calendar calendar = shanghaiCalendar();
    // February 2026 fills exactly four weeks, so two whole weeks of March follow it. August 2026
    // starts on a Saturday, so six July days lead and 42 - 6 - 31 leaves 5 at the end.
    const std::vector<MonthCase> cases = {
        {"28 days from a Sunday", 2026, 2, 0, 28, 14, QDate(2026, 2, 1), QDate(2026, 3, 14)},
        {"31 days from a Saturday", 2026, 8, 6, 31, 5, QDate(2026, 7, 26), QDate(2026, 9, 5)},
        {"30 days from a Wednesday", 2026, 4, 3, 30, 9, QDate(2026, 3, 29), QDate(2026, 5, 9)},
        {"leap February from a Thursday", 2024, 2, 4, 29, 9, QDate(2024, 1, 28), QDate(2024, 3, 9)},
    };
    for (const MonthCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Any moment of the month names it.
        const QList<TodoCalendarDay> days =
            InlineCalendarMonth::days(shanghaiTime(c.year, c.month, 17, 15, 30), calendar);
        // Fatal, because front() and back() below need a filled list.
        ASSERT_EQ(days.size(), InlineCalendarMonth::cellCount);
        int leading = 0;
        int current = 0;
        int trailing = 0;
        // A cell outside the month counts as leading until the first day of the month has been
        // seen, and as trailing after that.
        for (const TodoCalendarDay &day : days) {
            EXPECT_EQ(day.date, calendar.startOfDay(day.date));
            (day.isCurrentMonth ? current : (current == 0 ? leading : trailing))++;
        }
        EXPECT_EQ(leading, c.leading);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(trailing, c.trailing);
        EXPECT_EQ(calendar.day(days.front().date), c.firstCell);
        EXPECT_EQ(calendar.day(days.back().date), c.lastCell);
        // Checks the table's own date, which the comparison above ties to the result; weekday 1 is
        // Sunday.
        EXPECT_EQ(Calendar::weekday(c.firstCell), 1) << "the grid begins on a Sunday";
        for (qsizetype i = 1; i < days.size(); ++i)
            EXPECT_EQ(calendar.daysBetween(days[i - 1].date, days[i].date), 1);
    }
}

TEST(InlineCalendarMonth, HeadingAndWeekdaysReadChinese)
{
    const Calendar calendar = shanghaiCalendar();
    EXPECT_EQ(InlineCalendarMonth::monthTitle(shanghaiTime(2026, 8, 1), calendar), QStringLiteral("2026 年 8 月"));
    EXPECT_EQ(InlineCalendarMonth::monthTitle(shanghaiTime(2026, 12, 1), calendar), QStringLiteral("2026 年 12 月"));
    // Sunday first, in the order of the grid's columns.
    EXPECT_EQ(todoNarrowWeekdayTitles(),
              (QStringList{"日", "一", "二", "三", "四", "五", "六"}));
}

TEST(InlineCalendarMonth, PagingLandsOnTheFirstOfEachMonth)
{
    const Calendar calendar = shanghaiCalendar();
    // The evening of the 31st is cut back to midnight on the 1st, a day that exists in every
    // month, so the steps below never meet a 31 February.
    const QDateTime january = calendar.startOfMonth(shanghaiTime(2026, 1, 31, 18, 0));
    EXPECT_EQ(january, shanghaiTime(2026, 1, 1));
    QDateTime month = january;
    for (int m = 2; m <= 12; ++m) {
        // Each step starts from the last result, so a slip in one month would carry into the
        // following ones.
        month = InlineCalendarMonth::movedMonth(month, 1, calendar);
        EXPECT_EQ(month, shanghaiTime(2026, m, 1)) << "never skips a short month";
    }
    EXPECT_EQ(InlineCalendarMonth::movedMonth(january, -1, calendar), shanghaiTime(2025, 12, 1));
}

// ---- the chips' quick choices ----------------------------------------------------------

struct SuggestionCase {
    const char *label;
    QDate today;
    // The Saturday of the weekend that is offered.
    QDate weekend;
    QDate nextWeek;
};

TEST(ReminderDateSuggestions, WeekendAndNextWeekFollowTheWeekday)
{
    const Calendar calendar = shanghaiCalendar();
    // On a Saturday the weekend is today, but on a Sunday it is the Saturday six days on. Next
    // week is the first Monday after today, so a Monday gets the one seven days later.
    const std::vector<SuggestionCase> cases = {
        {"Saturday", QDate(2026, 8, 1), QDate(2026, 8, 1), QDate(2026, 8, 3)},
        {"Sunday", QDate(2026, 8, 2), QDate(2026, 8, 8), QDate(2026, 8, 3)},
        {"Monday", QDate(2026, 8, 3), QDate(2026, 8, 8), QDate(2026, 8, 10)},
        {"Wednesday at the end of a year", QDate(2026, 12, 30), QDate(2027, 1, 2), QDate(2027, 1, 4)},
    };
    for (const SuggestionCase &c : cases) {
        SCOPED_TRACE(c.label);
        // An afternoon hour, to show that the suggested dates are starts of days whatever the time
        // is.
        const QDateTime now = shanghaiTime(c.today.year(), c.today.month(), c.today.day(), 16, 45);
        const QList<ReminderDateSuggestion> list = ReminderDateSuggestions::dateSuggestions(now, calendar);
        ASSERT_EQ(list.size(), 4);
        EXPECT_EQ(list[0].title, QStringLiteral("今天"));
        EXPECT_EQ(list[1].title, QStringLiteral("明天"));
        EXPECT_EQ(list[2].title, QStringLiteral("本周末"));
        EXPECT_EQ(list[3].title, QStringLiteral("下周"));
        EXPECT_EQ(list[0].date, calendar.startOfDay(c.today));
        EXPECT_EQ(list[1].date, calendar.startOfDay(c.today.addDays(1)));
        EXPECT_EQ(list[2].date, calendar.startOfDay(c.weekend));
        EXPECT_EQ(list[3].date, calendar.startOfDay(c.nextWeek));
        EXPECT_EQ(list[2].subtitle(calendar), c.weekend.toString(QStringLiteral("yyyy/MM/dd")));
    }
    // On a Sunday "下周" is tomorrow, the same date as "明天".
    const auto sunday = ReminderDateSuggestions::dateSuggestions(shanghaiTime(2026, 8, 2, 9, 0), calendar);
    EXPECT_EQ(sunday[3].date, sunday[1].date);
}

TEST(ReminderDateSuggestions, TimesKeepTheValuesDay)
{
    const QList<ReminderTimeSuggestion> &times = ReminderDateSuggestions::timeSuggestions();
    ASSERT_EQ(times.size(), 5);
    const QStringList titles = {"09:00", "12:00", "15:00", "18:00", "21:00"};
    const QStringList parts = {"上午", "中午", "下午", "晚上", "夜间"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(times[i].title, titles[i]);
        EXPECT_EQ(times[i].subtitle, parts[i]);
        // Ties the numbers to the label: hour and minute must read back as the title shown.
        EXPECT_EQ(QTime(times[i].hour, times[i].minute).toString(QStringLiteral("HH:mm")), titles[i]);
    }

    const Calendar shanghai = shanghaiCalendar();
    const QDateTime now = shanghaiTime(2026, 8, 1, 10, 0);
    EXPECT_EQ(ReminderDateSuggestions::timeDate(shanghaiTime(2026, 9, 15, 7, 42), 21, 0, shanghai, now),
              shanghaiTime(2026, 9, 15, 21, 0))
        << "a day other than today keeps its day";

    // 02:30 does not exist on 8 March 2026 in New York: the next existing
    // time is taken; 01:30 on 1 November happens twice: the first counts.
    const Calendar newYork(QTimeZone(QByteArray("America/New_York")));
    // Noon is well clear of the clock change, so only the requested 02:30 meets the gap.
    const QDateTime springDay(QDate(2026, 3, 8), QTime(12, 0), QTimeZone(QByteArray("America/New_York")));
    const QDateTime gap = ReminderDateSuggestions::timeDate(springDay, 2, 30, newYork, now);
    EXPECT_EQ(newYork.day(gap), QDate(2026, 3, 8));
    // Clocks jump from 02:00 to 03:00, and the result is the end of the gap, not 03:30.
    EXPECT_EQ(newYork.timeOfDay(gap), QTime(3, 0));
    const QDateTime autumnDay(QDate(2026, 11, 1), QTime(12, 0), QTimeZone(QByteArray("America/New_York")));
    const QDateTime repeated = ReminderDateSuggestions::timeDate(autumnDay, 1, 30, newYork, now);
    // Compared in UTC because both 01:30s look alike in local time: the first is still four hours
    // behind UTC, giving 05:30, and the second would give 06:30.
    EXPECT_EQ(repeated.toUTC(), QDateTime(QDate(2026, 11, 1), QTime(5, 30), Qt::UTC));

    // 09:00 of the given day, even though 23:10 is already past it.
    EXPECT_EQ(ReminderDateSuggestions::defaultAlarmTime(shanghaiTime(2026, 9, 15, 23, 10), shanghai),
              shanghaiTime(2026, 9, 15, 9, 0));
}

} // namespace
