/*
 * Checks the texts, symbols and colours shown for the side icons. Most of it is one table, in
 * which each row gives an icon, a moment, a context and a calendar and names the exact text
 * expected. Small builders fill in only the part of the context a row is about and leave the rest
 * at its defaults, which also covers missing data. Further tests call the speed, lunar and
 * progress helpers directly with boundary values, and the last ones check the icon catalogue.
 * Dates are fixed and carry a named time zone, so the results depend on neither the machine's
 * clock nor its zone.
 */
#include "status/SideStatusIcons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Icon = SettingsHomeSideIcon;

// First weekday 2: Monday.
const StatusCalendar kShanghai{QTimeZone("Asia/Shanghai"), 2};
// A zone with summer time, for days that are not 24 hours long. At noon on 31 March 2024 only 11
// of 23 hours have passed, which is 48%; at noon on 27 October it is 13 of 25, or 52%.
const StatusCalendar kBerlin{QTimeZone("Europe/Berlin"), 2};

// Wall time in the calendar's own zone. Noon is the default and exists exactly once a day, even on
// the days when the clocks change.
QDateTime at(const StatusCalendar &calendar, int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), calendar.timeZone);
}

// Temperatures are rounded to whole degrees with halves going away from zero, and a value that
// rounds to zero from below must print as 0° without a minus sign.
SideStatusContext withTemperature(std::optional<double> t)
{
    SideStatusContext c;
    c.weather.temperature = t;
    return c;
}

// Upload comes first, as in the displayed text.
SideStatusContext withSpeeds(quint64 up, quint64 down)
{
    SideStatusContext c;
    c.deviceInfo.uploadBytesPerSecond = up;
    c.deviceInfo.downloadBytesPerSecond = down;
    return c;
}

// The strings are decoded as UTF-8 because the idle title used in the table is Chinese. Title and
// app name are passed with their blanks, since the trimming is part of what is tested.
SideStatusContext withPlayback(bool live, const char *title, const char *app)
{
    SideStatusContext c;
    c.playback.appName = QString::fromUtf8(app);
    c.playback.title = QString::fromUtf8(title);
    c.playback.isLive = live;
    return c;
}

// Takes a plain function pointer, so only lambdas without captures fit. That is why the row for a
// NaN wind speed builds its NaN inside the lambda instead of using the local variable. Wind is
// given in km/h and shown in m/s: 12.7 / 3.6 = 3.53 gives 4, and 12.5 / 3.6 = 3.47 gives 3.
SideStatusContext withWeather(void (*edit)(WeatherSnapshot &))
{
    SideStatusContext c;
    edit(c.weather);
    return c;
}

// The table passes three different numbers, so a text taken from the wrong field would fail.
SideStatusContext withDevice(int cpu, int memory, int disk)
{
    SideStatusContext c;
    c.deviceInfo.cpuPercent = cpu;
    c.deviceInfo.memoryPercent = memory;
    c.deviceInfo.diskPercent = disk;
    return c;
}

struct TextCase {
    const char *label;
    Icon icon;
    // May be in a different zone than the calendar. One row gives 23:30 UTC on 3 May, which is
    // already 07:30 on 4 May in Shanghai, and expects 5/4.
    QDateTime date;
    SideStatusContext context;
    QString expected;
    // Last, with a default, so that only the rows about another zone or another first weekday need
    // to name a calendar.
    StatusCalendar calendar = kShanghai;
};

TEST(SideStatusText, StatusTextOfEveryRule)
{
    // A Monday. Used by the rows whose text does not depend on the time.
    const QDateTime noon = at(kShanghai, 2026, 3, 2);
    // Values that are not finite must show the same dashes as a missing reading, since they can't
    // be rounded to a whole number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Also passed to rows with fixed texts, to show that these ignore the context.
    SideStatusContext battery90;
    battery90.battery.percent = 90;
    SideStatusContext muted;
    muted.isMuted = true;

    // Progress is the elapsed share of the span, rounded to a whole percent, so the last second of
    // a day or year already shows 100%. The first weekday moves the start of the week: Monday at
    // midnight is 0% when weeks start on Monday, but 1 / 7 = 14% when they start on Sunday. With a
    // Saturday start, Friday noon is 6.5 / 7 = 93%. On 1 March, 31 + 28 = 59 of the quarter's 90
    // days are over, which is 66%.
    const std::vector<TextCase> cases = {
        // weather
        {"no temperature", Icon::weather, noon, {}, "--°"},
        {"-0.4 rounds to 0", Icon::weather, noon, withTemperature(-0.4), "0°"},
        {"-0.5 rounds away from zero", Icon::weather, noon, withTemperature(-0.5), "-1°"},
        {"21.5 rounds up", Icon::weather, noon, withTemperature(21.5), "22°"},
        {"NaN temperature", Icon::weather, noon, withTemperature(nan), "--°"},
        {"infinite temperature", Icon::weather, noon, withTemperature(-inf), "--°"},
        {"battery absent", Icon::battery, noon, {}, "--%"},
        {"battery 90", Icon::battery, noon, battery90, "90%"},
        {"wind absent", Icon::wind, noon, {}, "--m/s"},
        {"wind 12.7 km/h", Icon::wind, noon, withWeather([](WeatherSnapshot &w) { w.windSpeed = 12.7; }), "4m/s"},
        {"wind 12.5 km/h", Icon::wind, noon, withWeather([](WeatherSnapshot &w) { w.windSpeed = 12.5; }), "3m/s"},
        {"wind 38 km/h", Icon::wind, noon, withWeather([](WeatherSnapshot &w) { w.windSpeed = 38; }), "11m/s"},
        {"wind NaN", Icon::wind, noon,
         withWeather([](WeatherSnapshot &w) { w.windSpeed = std::numeric_limits<double>::quiet_NaN(); }), "--m/s"},
        {"wind direction is fixed", Icon::windDirection, noon, battery90, "西北风"},
        {"sunrise is fixed", Icon::sunrise, noon, {}, "06:12"},
        {"sunset is fixed", Icon::sunset, noon, {}, "19:34"},
        {"no daily forecast", Icon::temperatureRange, noon, {}, "--°"},
        {"range 12/20°", Icon::temperatureRange, noon,
         withWeather([](WeatherSnapshot &w) { w.dailyForecasts = {{"2026-03-02", "今天", "sun.max", "12/20°"}}; }),
         "12-20°"},
        {"humidity absent", Icon::humidity, noon, {}, "--%"},
        {"humidity 90", Icon::humidity, noon, withWeather([](WeatherSnapshot &w) { w.humidity = 90; }), "90%"},
        // dates
        {"date without leading zeros", Icon::date, at(kShanghai, 2026, 5, 3), {}, "5/3"},
        {"date on 31 December", Icon::date, at(kShanghai, 2024, 12, 31), {}, "12/31"},
        {"tomorrow of 31 December", Icon::calendar, at(kShanghai, 2024, 12, 31), {}, "1/1"},
        {"date follows the calendar's zone", Icon::date,
         QDateTime(QDate(2026, 5, 3), QTime(23, 30), QTimeZone::utc()), {}, "5/4"},
        {"lunar new year 2024", Icon::lunar, at(kShanghai, 2024, 2, 10), {}, "正/初一"},
        {"lunar thirtieth day", Icon::lunar, at(kShanghai, 2024, 2, 9), {}, "腊/三十"},
        {"leap month shows the month it repeats", Icon::lunar, at(kShanghai, 2023, 3, 22), {}, "二/初一"},
        {"clock", Icon::clock, at(kShanghai, 2026, 3, 2, 9, 5), {}, "09:05"},
        {"clock after noon is 24-hour", Icon::clock, at(kShanghai, 2026, 3, 2, 21, 7), {}, "21:07"},
        {"weekday Monday", Icon::weekday, at(kShanghai, 2026, 3, 2), {}, "周一"},
        {"weekday Sunday", Icon::weekday, at(kShanghai, 2026, 3, 8), {}, "周日"},
        // music
        {"not live shows the idle title", Icon::music, noon, withPlayback(false, "Song", "Music"), "暂无播放"},
        {"live title", Icon::music, noon, withPlayback(true, "  Song \n", "Music"), "Song"},
        {"live with the idle title shows the app", Icon::music, noon, withPlayback(true, "暂无播放", "Music"),
         "Music"},
        {"live with a blank title shows the app", Icon::music, noon, withPlayback(true, "  ", " Music "), "Music"},
        {"live with nothing to show", Icon::music, noon, withPlayback(true, " ", "\n"), "播放中"},
        // network
        {"both directions at 0", Icon::network, noon, withSpeeds(0, 0), "↑0K ↓0K"},
        {"999 is below a kilobyte", Icon::network, noon, withSpeeds(999, 1'000), "↑0K ↓1.0K"},
        {"99,999 rounds to 100.0K", Icon::network, noon, withSpeeds(99'999, 100'000), "↑100.0K ↓100K"},
        {"999,999 rounds to 1000K", Icon::network, noon, withSpeeds(999'999, 1'500'000), "↑1000K ↓1.5M"},
        {"100 MB/s", Icon::network, noon, withSpeeds(100'000'000, 2'000'000'000), "↑100M ↓2.0G"},
        // progress
        {"day at midnight", Icon::dayProgress, at(kShanghai, 2026, 3, 2, 0), {}, "0%"},
        {"day at noon", Icon::dayProgress, at(kShanghai, 2026, 3, 2, 12), {}, "50%"},
        {"day in its last second", Icon::dayProgress, at(kShanghai, 2026, 3, 2, 23, 59, 59), {}, "100%"},
        {"noon of a 23-hour day (11 of 23 hours)", Icon::dayProgress, at(kBerlin, 2024, 3, 31, 12), {}, "48%",
         kBerlin},
        {"noon of a 25-hour day (13 of 25 hours)", Icon::dayProgress, at(kBerlin, 2024, 10, 27, 12), {}, "52%",
         kBerlin},
        {"week starts on Monday", Icon::weekProgress, at(kShanghai, 2026, 3, 2, 0), {}, "0%"},
        {"week starting on Sunday", Icon::weekProgress, at(kShanghai, 2026, 3, 2, 0), {}, "14%",
         StatusCalendar{QTimeZone("Asia/Shanghai"), 1}},
        {"week starting on Saturday, on Friday noon", Icon::weekProgress, at(kShanghai, 2026, 3, 6, 12), {}, "93%",
         StatusCalendar{QTimeZone("Asia/Shanghai"), 7}},
        {"week at Thursday noon", Icon::weekProgress, at(kShanghai, 2026, 3, 5, 12), {}, "50%"},
        {"month of 29 days", Icon::monthProgress, at(kShanghai, 2024, 2, 15, 0), {}, "48%"},
        {"quarter on 1 April", Icon::quarterProgress, at(kShanghai, 2026, 4, 1, 0), {}, "0%"},
        {"quarter on 1 March", Icon::quarterProgress, at(kShanghai, 2026, 3, 1, 0), {}, "66%"},
        {"year at its start", Icon::yearProgress, at(kShanghai, 2026, 1, 1, 0), {}, "0%"},
        {"year in its last second", Icon::yearProgress, at(kShanghai, 2026, 12, 31, 23, 59, 59), {}, "100%"},
        {"year in its last second, across DST", Icon::yearProgress, at(kBerlin, 2024, 12, 31, 23, 59, 59), {},
         "100%", kBerlin},
        // device
        {"cpu", Icon::cpu, noon, withDevice(42, 82, 48), "42%"},
        {"memory", Icon::memory, noon, withDevice(42, 82, 48), "82%"},
        {"disk", Icon::disk, noon, withDevice(42, 82, 48), "48%"},
        {"cpu at 0", Icon::cpu, noon, {}, "0%"},
        // fixed
        {"mute whatever the state", Icon::mute, noon, {}, "静音"},
        {"mute while muted", Icon::mute, noon, muted, "静音"},
        {"none", Icon::none, noon, battery90, "无"},
    };
    for (const TextCase &c : cases) {
        // Names the row in a failure message, because the loop reports the same source line for
        // all of them.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SideIcons::statusText(c.icon, c.date, c.context, c.calendar), c.expected);
    }
}

TEST(SideStatusText, SpeedTextBoundaries)
{
    // Units step by 1000, and the unit and the number of decimals are chosen before rounding. So
    // 99,999 is 99.999K, still below 100, and prints with a decimal as 100.0K; 999,999 stays in
    // kilobytes as 1000K instead of becoming 1.0M. Below 1000 the text is 0K. There is no unit
    // above G, and G keeps its decimal however large the number, up to the highest 64-bit value.
    const std::vector<std::pair<quint64, QString>> cases = {
        {0, "0K"},           {999, "0K"},          {1'000, "1.0K"},       {99'999, "100.0K"},
        {100'000, "100K"},   {999'999, "1000K"},   {1'000'000, "1.0M"},   {1'500'000, "1.5M"},
        {99'999'999, "100.0M"}, {100'000'000, "100M"}, {999'999'999, "1000M"}, {1'000'000'000, "1.0G"},
        {2'000'000'000, "2.0G"}, {std::numeric_limits<quint64>::max(), "18446744073.7G"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SideStatusText::speedText(bytes), text) << bytes;
}

TEST(SideStatusText, LunarDayNames)
{
    // The prefix of the day changes at 11, 20, 21 and 30, so the rows sit on both sides of these
    // steps. Months 1, 11 and 12 have names of their own instead of a number. A month outside 1 to
    // 12 or a day outside 1 to 30 gives the general word for the lunar calendar rather than
    // reading past the name lists.
    const std::vector<std::tuple<int, int, QString>> cases = {
        {1, 1, "正/初一"},  {1, 10, "正/初十"}, {2, 11, "二/十一"}, {3, 19, "三/十九"},
        {11, 20, "冬/二十"}, {12, 21, "腊/廿一"}, {10, 29, "十/廿九"}, {12, 30, "腊/三十"},
        {0, 1, "农历"},     {13, 1, "农历"},    {1, 0, "农历"},     {1, 31, "农历"},
    };
    for (const auto &[month, day, text] : cases)
        EXPECT_EQ(SideStatusText::lunarDayName(month, day), text) << month << "/" << day;
}

// The arguments are start, end and now.
TEST(SideStatusText, ProgressOfAnEmptyOrBackwardSpanIsZero)
{
    const QDateTime start = at(kShanghai, 2026, 3, 2);
    // Start and end are equal, so the length is 0 and must not be used as a divisor.
    EXPECT_EQ(SideStatusText::progressText(start, start, start.addSecs(10)), "0%");
    EXPECT_EQ(SideStatusText::progressText(start, start.addSecs(-10), start), "0%");
    // A moment before the start is held at 0%, and one past the end, 500 s into a span of 100 s,
    // at 100%. No negative or larger number may reach the display.
    EXPECT_EQ(SideStatusText::progressText(start, start.addSecs(100), start.addSecs(-5)), "0%");
    EXPECT_EQ(SideStatusText::progressText(start, start.addSecs(100), start.addSecs(500)), "100%");
}

TEST(SideIcons, Catalogue)
{
    const QList<Icon> options = SideIcons::sideOptions();
    // The 25 icons less the two ruled out below. Adding an icon means changing this number and the
    // count of titles in the next test.
    EXPECT_EQ(options.size(), 23);
    EXPECT_FALSE(options.contains(Icon::calendar));
    EXPECT_FALSE(options.contains(Icon::mute));
    EXPECT_EQ(options.front(), Icon::weather);
    EXPECT_EQ(options.back(), Icon::none);

    EXPECT_EQ(SideIcons::title(Icon::calendar), "明日");
    EXPECT_EQ(SideIcons::title(Icon::none), "无");
    EXPECT_EQ(SideIcons::icon(Icon::none), "nosign");
    // The colours are compared exactly, so the components here must be the same float values that
    // the catalogue uses.
    EXPECT_EQ(SideIcons::accentColor(Icon::none), QColor::fromRgbF(1, 1, 1, 0.36f));
    EXPECT_EQ(SideIcons::accentColor(Icon::battery), QColor::fromRgbF(0.30f, 0.93f, 0.42f));

    SideStatusContext context;
    // The weather icon takes its symbol from the snapshot. A blank one counts as missing and gives
    // the default cloud, while blanks around a real name are cut off.
    context.weather.symbolName = QStringLiteral("   ");
    EXPECT_EQ(SideIcons::icon(Icon::weather, context), "cloud.fill");
    context.weather.symbolName = QStringLiteral(" cloud.rain.fill\n");
    EXPECT_EQ(SideIcons::icon(Icon::weather, context), "cloud.rain.fill");
    // The battery in this context was never set, so this is the symbol for an unknown charge.
    EXPECT_EQ(SideIcons::icon(Icon::battery, context), "battery.75percent");
}

TEST(SideIcons, EveryCaseHasItsOwnTitleAndASymbol)
{
    QSet<QString> titles;
    for (Icon icon : allCases<SettingsHomeSideIcon>()) {
        EXPECT_FALSE(SideIcons::icon(icon).isEmpty());
        titles.insert(SideIcons::title(icon));
    }
    // A set drops duplicates, so if two icons shared a title it would hold fewer than 25 entries.
    EXPECT_EQ(titles.size(), 25);
}

} // namespace
