/*
 * Checks the month grid behind the to-do calendar and the popover that draws it. The grid tests
 * call static functions with a date and a Shanghai calendar, and compare the resulting cells,
 * heights and titles with worked months. The popover tests run on a virtual clock and drive the
 * widget through its methods or clicks sent straight to it, then read back its title, slide,
 * signals and size. Each popover gets its calendar before anything is read from it.
 */
#include "todo/panel/TodoCalendarPopover.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "todo_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Noon on the 15th, so the grid has to find the month's first day itself.
QDateTime month(int y, int m)
{
    return shanghaiTime(y, m, 15, 12);
}

TEST(TodoCalendarGrid, WholeWeeksStartingOnSunday)
{
    const Calendar calendar = shanghaiCalendar();
    // Leading grey days, days of the month and trailing grey days fill whole weeks: March 2025
    // starts on a Saturday, so 6 + 31 + 5 = 42 cells, or six rows. February 2026 starts on a
    // Sunday and has 28 days, so it needs no grey cells.
    const struct {
        int year, month, rows;
        QDate first, last;
        int leadingGrey, trailingGrey;
    } cases[] = {
        {2026, 2, 4, QDate(2026, 2, 1), QDate(2026, 2, 28), 0, 0},
        {2025, 6, 5, QDate(2025, 6, 1), QDate(2025, 7, 5), 0, 5},
        {2025, 3, 6, QDate(2025, 2, 23), QDate(2025, 4, 5), 6, 5},
        {2024, 2, 5, QDate(2024, 1, 28), QDate(2024, 3, 2), 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year * 100 + c.month);
        const auto days = TodoCalendarGrid::days(month(c.year, c.month), calendar);
        EXPECT_EQ(TodoCalendarGrid::weekCount(month(c.year, c.month), calendar), c.rows);
        // Fatal on a mismatch, because the lines below index into the list.
        ASSERT_EQ(days.size(), 7 * c.rows);
        EXPECT_EQ(calendar.day(days.first().date), c.first);
        EXPECT_EQ(calendar.day(days.last().date), c.last);
        // Weekday 1 is Sunday.
        EXPECT_EQ(Calendar::weekday(calendar.day(days.first().date)), 1);
        int leading = 0;
        while (!days.at(leading).isCurrentMonth)
            ++leading;
        int trailing = 0;
        while (!days.at(days.size() - 1 - trailing).isCurrentMonth)
            ++trailing;
        EXPECT_EQ(leading, c.leadingGrey);
        EXPECT_EQ(trailing, c.trailingGrey);
        for (const auto &day : days)
            EXPECT_EQ(day.date, calendar.startOfDay(day.date));
    }
    // Month and day carry no leading zeros in the id.
    const TodoCalendarDay cell {shanghaiTime(2024, 3, 5), true};
    EXPECT_EQ(cell.id(calendar), QStringLiteral("2024-3-5"));
}

TEST(TodoCalendarGrid, PageHeightsTitlesAndIds)
{
    // Each further week adds 17.5 to the height.
    EXPECT_DOUBLE_EQ(TodoCalendarGrid::pageHeight(4), 82.5);
    EXPECT_DOUBLE_EQ(TodoCalendarGrid::pageHeight(5), 100);
    EXPECT_DOUBLE_EQ(TodoCalendarGrid::pageHeight(6), 117.5);
    const Calendar calendar = shanghaiCalendar();
    EXPECT_EQ(TodoCalendarGrid::monthTitle(month(2024, 3), calendar), QStringLiteral("2024年3月"));
    EXPECT_EQ(TodoCalendarGrid::monthPageID(month(2024, 3), calendar), QStringLiteral("2024-3"));
    EXPECT_EQ(calendar.startOfMonth(shanghaiTime(2024, 3, 31, 23, 59)), shanghaiTime(2024, 3, 1));
}

class TodoCalendarPopoverTest : public ::testing::Test {
protected:
    // Slides move only when a test advances this clock, so a slide can be caught midway without
    // waiting.
    VirtualScheduler scheduler {true, shanghaiTime(2026, 1, 20, 10)};
};

TEST_F(TodoCalendarPopoverTest, StepsAcrossYearsWithTheSlideFollowingTheStep)
{
    TodoDarkCalendarPopover popover(shanghaiTime(2026, 1, 10), Qt::blue);
    popover.setCalendar(shanghaiCalendar());
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2026年1月"));
    popover.changeMonth(-1);
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2025年12月"));
    EXPECT_EQ(popover.monthSlideDirection(), -1);
    EXPECT_TRUE(popover.slide().isAnimating());
    EXPECT_EQ(popover.slide().lastAnimation(), Animation::spring(0.2, 1.0));
    // One virtual second is enough for the spring to settle.
    scheduler.advance(1);
    EXPECT_FALSE(popover.slide().isAnimating());
    popover.changeMonth(1);
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2026年1月"));
    EXPECT_EQ(popover.monthSlideDirection(), 1);
}

TEST_F(TodoCalendarPopoverTest, PickingAGreyDayClosesAndReopensOnItsMonth)
{
    TodoDarkCalendarPopover popover(shanghaiTime(2025, 6, 10), Qt::blue);
    popover.setCalendar(shanghaiCalendar());
    // The clicks below land by position, so the popover needs its size before its day rectangles
    // are used.
    popover.resize(152, popover.sizeHint().height());
    QDateTime picked;
    int closes = 0;
    QObject::connect(&popover, &TodoDarkCalendarPopover::datePicked, [&](const QDateTime &d) { picked = d; });
    QObject::connect(&popover, &TodoDarkCalendarPopover::closeRequested, [&] { ++closes; });
    const auto days = popover.calendarDays();
    const int last = int(days.size()) - 1; // 5 July, grey
    ASSERT_FALSE(days.at(last).isCurrentMonth);
    QTest::mouseClick(&popover, Qt::LeftButton, {}, popover.dayRect(last).center().toPoint());
    EXPECT_EQ(picked, shanghaiTime(2025, 7, 5));
    EXPECT_EQ(closes, 1);
    // The click selected 5 July, so the reset moves from June to July.
    popover.resetToSelectedMonth();
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2025年7月"));
}

TEST_F(TodoCalendarPopoverTest, OpensOnTheSelectedDaysMonthAndAnOutsideChangeKeepsTheMonth)
{
    TodoDarkCalendarPopover popover(shanghaiTime(2023, 11, 3), Qt::blue);
    popover.setCalendar(shanghaiCalendar());
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2023年11月"));
    // Selecting from outside leaves the shown month alone; only the buttons below move it.
    popover.setSelectedDate(shanghaiTime(2024, 2, 1));
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2023年11月"));
    popover.resize(152, popover.sizeHint().height());
    QTest::mouseClick(&popover, Qt::LeftButton, {}, popover.nextButtonRect().center().toPoint());
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2023年12月"));
    QTest::mouseClick(&popover, Qt::LeftButton, {}, popover.previousButtonRect().center().toPoint());
    EXPECT_EQ(popover.monthTitle(), QStringLiteral("2023年11月"));
    // November 2023 has 3 leading cells and 30 days, so five rows: 16 + 20 + 5 + 100 = 141.
    // December before it took six, so the height follows the month shown.
    EXPECT_EQ(popover.sizeHint().height(), int(std::ceil(8 * 2 + 20 + 5 + TodoCalendarGrid::pageHeight(5))));
}

} // namespace
