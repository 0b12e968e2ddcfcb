/*
 * Checks how a new task's date and time are entered: first the functions that turn typed digits
 * into dates and times, then the sheet state that holds the fields. The parser tests expect
 * nullopt for text that names no real date or time. The sheet tests edit fields as typing, arrow
 * keys and presets would, and check that invalid text blocks saving while the last valid date or
 * time is kept. Both parts include a New York day on which an hour is skipped.
 */
#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "todo/page/NewTodoSheetState.h"
#include "todo/page/TodoDateTimeInputParser.h"
#include "todo/todo_support.h"

namespace P = TodoDateTimeInputParser;
using Field = NewTodoSheetState::NumericField;
using Option = NewTodoSheetState::TimeOption;

namespace {

// A zone with daylight saving time, needed for the tests of skipped hours; the Shanghai days used
// elsewhere have no such gap.
Calendar newYork()
{
    return Calendar(QTimeZone(QByteArray("America/New_York")));
}

TEST(TodoDateTimeInputParserTest, FiltersAndCapsTypedText)
{
    struct Case {
        QString text;
        int length;
        int maximum; // < 0: digitsOnly only
        QString expected;
    };
    // Filtering comes before cutting: "a1b2c3" with length 4 gives "123", whereas cutting first
    // would leave only "12". The cap changes just values above the maximum, so "45" becomes "31"
    // but "07" keeps its leading zero.
    const Case cases[] = {
        {QStringLiteral("2024年"), 4, -1, QStringLiteral("2024")},
        {QStringLiteral("12:30"), 2, -1, QStringLiteral("12")},
        {QString(), 2, -1, QString()},
        {QStringLiteral("a1b2c3"), 4, -1, QStringLiteral("123")},
        {QStringLiteral("２０２４"), 4, -1, QStringLiteral("2024")}, // full-width digits read as digits
        {QStringLiteral("二〇二四"), 4, -1, QStringLiteral("二〇二四")}, // Han numerals are kept as typed
        {QStringLiteral("45"), 2, 31, QStringLiteral("31")},
        {QStringLiteral("07"), 2, 12, QStringLiteral("07")},
        {QStringLiteral("0"), 2, 12, QStringLiteral("0")},
        {QStringLiteral("13"), 2, 12, QStringLiteral("12")},
        {QStringLiteral("１３"), 2, 12, QStringLiteral("12")},
        {QStringLiteral("十三"), 2, 12, QStringLiteral("十三")}, // not an integer: left for the parse to reject
    };
    for (const Case &c : cases) {
        const QString got = c.maximum < 0 ? P::digitsOnly(c.text, c.length) : P::clampedDigits(c.text, c.length, c.maximum);
        EXPECT_EQ(got, c.expected) << c.text.toStdString();
    }
}

TEST(TodoDateTimeInputParserTest, MonthLengths)
{
    const Calendar cal = shanghaiCalendar();
    EXPECT_EQ(P::maximumDay("2024", "2", cal), 29);
    EXPECT_EQ(P::maximumDay("2023", "02", cal), 28);
    EXPECT_EQ(P::maximumDay("2026", "4", cal), 30);
    // Without a usable year and month there is no month length to report. A three-digit year, a
    // month outside 1 to 12 and an empty month all give nullopt, not a default such as 31.
    EXPECT_EQ(P::maximumDay("202", "2", cal), std::nullopt);
    EXPECT_EQ(P::maximumDay("2024", "13", cal), std::nullopt);
    EXPECT_EQ(P::maximumDay("2024", "0", cal), std::nullopt);
    EXPECT_EQ(P::maximumDay("2024", "", cal), std::nullopt);
}

TEST(TodoDateTimeInputParserTest, DatesThatWouldRollOverAreRejected)
{
    const Calendar cal = shanghaiCalendar();
    EXPECT_EQ(P::parseDate("2024", "02", "29", cal), shanghaiTime(2024, 2, 29));
    EXPECT_EQ(P::parseDate("2026", "3", "5", cal), shanghaiTime(2026, 3, 5));
    // Lenient date arithmetic would turn 30 February 2024 into 1 March. Here each part must fit as
    // typed, so such dates, zeros, empty parts and a short year are refused.
    const char *rejected[][3] = {{"2024", "2", "30"}, {"2024", "04", "31"}, {"2023", "2", "29"}, {"2024", "0", "1"},
                                 {"2024", "13", "1"}, {"2024", "1", "0"},   {"2024", "", "1"},   {"2024", "1", ""},
                                 {"202", "1", "1"}};
    for (const auto &r : rejected)
        EXPECT_EQ(P::parseDate(r[0], r[1], r[2], cal), std::nullopt) << r[0] << '-' << r[1] << '-' << r[2];
    EXPECT_EQ(P::parseDate(QStringLiteral("２０２４"), QStringLiteral("０３"), QStringLiteral("５"), cal),
              shanghaiTime(2024, 3, 5))
        << "full-width digits, as Chinese input methods type them";
    // digitsOnly() lets these characters through, so this is the step that has to refuse them.
    EXPECT_EQ(P::parseDate(QStringLiteral("二〇二四"), "1", "1", cal), std::nullopt) << "Han numerals";
}

TEST(TodoDateTimeInputParserTest, TimesOnTheGivenDay)
{
    const Calendar cal = shanghaiCalendar();
    // The given day carries its own time, 15:37, which the parsed time must replace: "9" and "5"
    // give 09:05 on that day.
    const QDateTime day = shanghaiTime(2026, 3, 5, 15, 37);
    EXPECT_EQ(P::parseTime("9", "5", day, cal), shanghaiTime(2026, 3, 5, 9, 5));
    EXPECT_EQ(P::parseTime("23", "59", day, cal), shanghaiTime(2026, 3, 5, 23, 59));
    EXPECT_EQ(P::parseTime(QStringLiteral("０９"), QStringLiteral("３０"), day, cal), shanghaiTime(2026, 3, 5, 9, 30));
    EXPECT_EQ(P::parseTime("24", "00", day, cal), std::nullopt);
    EXPECT_EQ(P::parseTime("9", "60", day, cal), std::nullopt);
    EXPECT_EQ(P::parseTime("", "00", day, cal), std::nullopt);

    // New York skips 02:00–03:00 on 8 March 2026: the next existing time.
    const Calendar ny = newYork();
    // Noon lies outside the gap, so the day itself is unambiguous and only the parsed time is
    // affected.
    const QDateTime gapDay(QDate(2026, 3, 8), QTime(12, 0), QTimeZone(QByteArray("America/New_York")));
    const std::optional<QDateTime> inGap = P::parseTime("02", "30", gapDay, ny);
    ASSERT_TRUE(inGap);
    // 02:30 becomes 03:00, the first time that exists after the gap, and not 03:30, which shifting
    // by the skipped hour would give.
    EXPECT_EQ(ny.timeOfDay(*inGap), QTime(3, 0));
}

class NewTodoSheetStateTest : public ::testing::Test {
protected:
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 15, 37)};
    // The initial moment is deliberately not on the hour, so the tests can tell whether its 15:37
    // leaks into the date or the due time.
    NewTodoSheetState state {shanghaiTime(2026, 3, 5, 15, 37), shanghaiCalendar()};

    QString text(Field f) const { return state.numericText(f); }
};

// Only the day of the initial moment is used; the time starts at the morning preset. Hour and
// minute are shown with two digits, month and day without padding.
TEST_F(NewTodoSheetStateTest, StartsOnTheInitialDayAtNine)
{
    EXPECT_EQ(state.date(), shanghaiTime(2026, 3, 5));
    EXPECT_EQ(text(Field::year), "2026");
    EXPECT_EQ(text(Field::month), "3");
    EXPECT_EQ(text(Field::day), "5");
    EXPECT_EQ(text(Field::hour), "09");
    EXPECT_EQ(text(Field::minute), "00");
    EXPECT_EQ(state.customTime(), shanghaiTime(2026, 3, 5, 9, 0));
    EXPECT_EQ(state.selectedTimeOption(), Option::morning);
    EXPECT_FALSE(state.canSave()) << "no title yet";
}

TEST_F(NewTodoSheetStateTest, TypingIsFilteredAndCapped)
{
    struct Case {
        Field field;
        QString typed;
        QString stored;
    };
    // Length is applied before the cap: "123" as an hour is cut to "12", while capping first would
    // give "23". There is no lower bound during typing, so a month of "0" stays in the field.
    const Case cases[] = {
        {Field::month, "13", "12"}, {Field::minute, "99", "59"}, {Field::hour, "7a", "7"},
        {Field::hour, "24", "23"},  {Field::day, "45", "31"},    {Field::year, "20261", "2026"},
        {Field::hour, "123", "12"}, {Field::month, "0", "0"},
    };
    for (const Case &c : cases) {
        // A fresh state for each case keeps one edit from affecting the next, since the fields
        // depend on each other: a new month can change the day.
        NewTodoSheetState s(shanghaiTime(2026, 3, 5), shanghaiCalendar());
        s.setNumericText(c.field, c.typed);
        EXPECT_EQ(s.numericText(c.field), c.stored) << c.typed.toStdString();
    }
    // The field keeps "7" as typed, without padding, yet the time already reads as 07:00.
    state.setNumericText(Field::hour, "7a");
    EXPECT_EQ(state.selectedTimeOption(), Option::custom) << "any edit of the time picks custom";
    EXPECT_EQ(state.customTime(), shanghaiTime(2026, 3, 5, 7, 0));
}

TEST_F(NewTodoSheetStateTest, DayFollowsTheMonthAndYear)
{
    // The day is set while the month is still March, where 31 is valid. The change to February
    // then has to pull it down to 28.
    state.setNumericText(Field::day, "31");
    state.setNumericText(Field::month, "2");
    EXPECT_EQ(text(Field::day), "28") << "2026 is a common year";

    NewTodoSheetState leap(shanghaiTime(2024, 1, 31), shanghaiCalendar());
    leap.setNumericText(Field::month, "2");
    EXPECT_EQ(leap.numericText(Field::day), "29");
    // The year matters as well: 29 February exists in 2024 but not in 2023, so the day drops to
    // 28.
    leap.setNumericText(Field::year, "2023");
    EXPECT_EQ(leap.numericText(Field::day), "28");

    NewTodoSheetState shortYear(shanghaiTime(2026, 1, 31), shanghaiCalendar());
    // "202" gives no month length, so the switch to February has nothing to limit the day with.
    // The 31 stays, and the date is reported as invalid.
    shortYear.setNumericText(Field::year, "202");
    shortYear.setNumericText(Field::month, "2");
    EXPECT_EQ(shortYear.numericText(Field::day), "31") << "a three-digit year leaves the day alone";
    EXPECT_EQ(shortYear.dateValidationMessage(), "请输入有效日期");
    EXPECT_EQ(shortYear.date(), shanghaiTime(2026, 1, 31)) << "the last valid day stays";
}

TEST_F(NewTodoSheetStateTest, ArrowSteps)
{
    EXPECT_FALSE(state.stepFocusedNumericField(1)) << "no numeric focus: the key is not ours";

    struct Case {
        Field field;
        QString before;
        int delta;
        QString after;
    };
    // A step rewrites the text in the field's own format: hour "7" becomes "08", month "03"
    // becomes "4". Results are held within the range, 1900 to 2100 for years, so "20" plus one,
    // 21, ends at 1900.
    const Case cases[] = {
        {Field::month, "12", +1, "12"}, {Field::day, "1", -1, "1"},        {Field::year, "2100", +1, "2100"},
        {Field::year, "1900", -1, "1900"}, {Field::year, "20", +1, "1900"}, {Field::month, "03", +1, "4"},
        {Field::hour, "7", +1, "08"},   {Field::minute, "59", +1, "59"},   {Field::minute, "0", -1, "00"},
        {Field::day, "", +1, "6"},     // empty: starts from the day of `date` (5)
    };
    for (const Case &c : cases) {
        NewTodoSheetState s(shanghaiTime(2026, 3, 5), shanghaiCalendar());
        s.setNumericText(c.field, c.before);
        // A step acts on the focused field, so the focus has to be set before it.
        s.setFocusedNumericField(c.field);
        EXPECT_TRUE(s.stepFocusedNumericField(c.delta)) << "stepping consumes the key, also at a bound";
        EXPECT_EQ(s.numericText(c.field), c.after) << c.before.toStdString() << ' ' << c.delta;
    }

    // Stepping counts as an edit of the time: the hour goes from 09 to 08 and the morning preset
    // gives way to custom.
    state.setFocusedNumericField(Field::hour);
    state.stepFocusedNumericField(-1);
    EXPECT_EQ(state.selectedTimeOption(), Option::custom);
    EXPECT_EQ(state.customTime(), shanghaiTime(2026, 3, 5, 8, 0));
}

TEST_F(NewTodoSheetStateTest, PresetsSetTheTimeAndClearTheFocus)
{
    const std::pair<Option, int> presets[] = {
        {Option::morning, 9}, {Option::noon, 12}, {Option::afternoon, 17}, {Option::evening, 21}};
    for (auto [option, hour] : presets) {
        // Focus is set again in each round, so every preset has a focus to clear.
        state.setFocusedNumericField(Field::minute);
        state.chooseTimeOption(option);
        EXPECT_EQ(state.focusedNumericField(), std::nullopt);
        EXPECT_EQ(text(Field::hour), QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(text(Field::minute), "00");
        EXPECT_EQ(state.resolvedDueTime(), shanghaiTime(2026, 3, 5, hour, 0));
    }
    state.setFocusedNumericField(Field::hour);
    // Custom brings no time of its own, so the 21 left by the evening preset stays as the starting
    // point for editing.
    state.chooseTimeOption(Option::custom);
    EXPECT_EQ(state.focusedNumericField(), Field::hour) << "choosing custom keeps the focus";
    EXPECT_EQ(text(Field::hour), "21");
}

TEST_F(NewTodoSheetStateTest, MessagesAndCanSave)
{
    state.setTitle(" \n\t ");
    EXPECT_FALSE(state.canSave()) << "a blank title";
    // The initial date and time are already valid, so a title with some visible text is all that
    // saving still needs.
    state.setTitle("  买菜 ");
    EXPECT_TRUE(state.canSave());

    state.setNumericText(Field::minute, "");
    EXPECT_EQ(state.timeValidationMessage(), "请输入有效时间");
    EXPECT_FALSE(state.canSave());
    EXPECT_EQ(state.resolvedDueTime(), shanghaiTime(2026, 3, 5, 9, 0)) << "the last valid custom time";
    // A preset fills both time fields, which replaces the empty minute and makes saving possible
    // again.
    state.chooseTimeOption(Option::noon);
    EXPECT_EQ(state.timeValidationMessage(), std::nullopt);
    EXPECT_TRUE(state.canSave());

    state.setNumericText(Field::day, "");
    EXPECT_EQ(state.dateValidationMessage(), "请输入有效日期");
    EXPECT_FALSE(state.canSave());
    state.setNumericText(Field::day, "9");
    EXPECT_EQ(state.date(), shanghaiTime(2026, 3, 9));

    const TodoTaskDraft draft = state.draft();
    EXPECT_EQ(draft.title, "  买菜 ") << "the draft keeps the title as typed";
    EXPECT_EQ(draft.date, shanghaiTime(2026, 3, 9));
    // Noon was chosen while the date was still the 5th. The draft places it on the 9th, so the due
    // time follows a later change of date.
    EXPECT_EQ(draft.dueTime, shanghaiTime(2026, 3, 9, 12, 0));
    EXPECT_EQ(draft.category, TodoCategory::none);
    EXPECT_EQ(draft.priority, TodoPriority::normal);
    EXPECT_FALSE(draft.hasAlarm);
    EXPECT_EQ(draft.location, "");
}

TEST(NewTodoSheetStateDstTest, MorningOnADayWithAGap)
{
    VirtualScheduler clock;
    const QTimeZone zone(QByteArray("America/New_York"));
    NewTodoSheetState state(QDateTime(QDate(2026, 3, 8), QTime(1, 0), zone), newYork());
    // Nine o'clock must be read as clock time. Adding nine hours to midnight would give 10:00
    // here, because the clocks skip an hour in between.
    EXPECT_EQ(state.resolvedDueTime(), QDateTime(QDate(2026, 3, 8), QTime(9, 0), zone));
    state.setNumericText(Field::hour, "02");
    state.setNumericText(Field::minute, "30");
    // The sheet gives the same answer as parseTime() for the typed 02:30, and the time stays on
    // the chosen day.
    EXPECT_EQ(newYork().timeOfDay(state.resolvedDueTime()), QTime(3, 0)) << "a skipped time moves forward";
}

} // namespace
