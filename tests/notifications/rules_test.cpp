/*
 * Checks the rules that turn settings texts and a weather snapshot into numbers, reminder times,
 * sleep events and alerts. They are plain functions of their arguments, so no clock, store or
 * window is set up. Times are minutes of the day, from 0 for midnight to 1439, and weekdays run
 * from 1 to 7, with nights 6 and 7 as the weekend. The texts come from the settings options, so
 * the tables also hold malformed ones, which must give a defined number.
 */
#include <gtest/gtest.h>

#include "notifications/NotificationRules.h"
#include "status/WeatherSnapshot.h"

using namespace NotificationRules;

TEST(NotificationRules, ParsesCountsMinutesAndTimes)
{
    // The ASCII digits of the text are joined into one number, so "1.5" reads as 15, while
    // full-width digits give 0. Numbers that grow too large also give 0. Minutes are the same
    // count, multiplied by 60 when the unit is hours: "12 小时" gives 720.
    const struct {
        const char *text;
        qint64 count;
        qint64 minutes;
    } counts[] = {
        {"30%", 30, 30},          {"20 GB", 20, 20},      {"8 杯", 8, 8},
        {"提前 30 分钟", 30, 30}, {"", 0, 0},             {"1.5", 15, 15},
        {"３０", 0, 0},           {"2 小时", 2, 120},     {"12 小时", 12, 720},
        {"99999999999999999999 分钟", 0, 0},               {"10000001", 0, 0},
    };
    for (const auto &row : counts) {
        EXPECT_EQ(parseCount(QString::fromUtf8(row.text)), row.count) << row.text;
        EXPECT_EQ(parseMinutes(QString::fromUtf8(row.text)), row.minutes) << row.text;
    }
    // Values past the day wrap around: 25:61 is 1561 minutes, less 1440 leaves 121. One digit per
    // part is enough, so "9:5" is 545. Without a colon, or with an unreadable or overflowing part,
    // the whole time is 0; "a:30" does not become 30.
    const struct {
        const char *text;
        int minute;
    } times[] = {{"09:00", 540}, {"23:30", 1410}, {"00:30", 30}, {"24:00", 0}, {"9:5", 545},
                 {"0930", 0},    {"", 0},         {"a:30", 0},   {"25:61", 121}, {"99999999999:00", 0}};
    for (const auto &row : times)
        EXPECT_EQ(parseTime(QString::fromUtf8(row.text)), row.minute) << row.text;
}

TEST(NotificationRules, ReminderTimesAndWindows)
{
    // The start itself gets no reminder. From 09:00 (540) the first comes one interval later at
    // 600, and the end at 1320 is included: (1320 - 540) / 60 = 13.
    std::vector<int> day = reminderTimes("09:00", "22:00", 60);
    ASSERT_EQ(day.size(), 13u);
    EXPECT_EQ(day.front(), 600);
    EXPECT_EQ(day.back(), 1320);
    // The window runs over midnight and the result is sorted by minute, so 23:00 (1380), the first
    // in time, stands last.
    EXPECT_EQ(reminderTimes("22:00", "06:00", 60), (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 1380}));
    // Equal ends mean the whole day: 1440 / 60 = 24.
    EXPECT_EQ(reminderTimes("09:00", "09:00", 60).size(), 24u);
    // A whole day at 15 minutes would give 96 reminders; the list is cut at 40.
    EXPECT_EQ(reminderTimes("00:00", "00:00", 15).size(), 40u); // at most 40

    // Both ends belong to the range, so 18:00 (1080) is inside and one minute later is not. A
    // start later than the end runs over midnight, and equal ends cover the day, as for the
    // reminder times.
    EXPECT_TRUE(isWithinTimeRange(540, "09:00", "18:00"));
    EXPECT_TRUE(isWithinTimeRange(1080, "09:00", "18:00"));
    EXPECT_FALSE(isWithinTimeRange(1081, "09:00", "18:00"));
    EXPECT_TRUE(isWithinTimeRange(30, "22:00", "06:00"));
    EXPECT_FALSE(isWithinTimeRange(720, "22:00", "06:00"));
    EXPECT_TRUE(isWithinTimeRange(720, "09:00", "09:00"));
}

TEST(NotificationRules, SleepEventsOfTheWeek)
{
    // With default settings the weekend schedule is off, so the ids start with "daily" and 23:30
    // (1410) holds for the seven nights. Each pair lists the bedtime before its notice, although
    // the notice comes 30 minutes earlier, at 1380.
    DailyCareNotificationSettings s;
    std::vector<SleepEvent> events = sleepEvents(s);
    ASSERT_EQ(events.size(), 14u);
    EXPECT_EQ(events[0].id, "daily.1.target");
    EXPECT_EQ(events[0].minute, 1410);
    EXPECT_EQ(events[1].id, "daily.1.prepare");
    EXPECT_EQ(events[1].minute, 1380);
    EXPECT_EQ(events[1].weekday, 1);
    EXPECT_EQ(events[1].title, "准备休息");
    EXPECT_EQ(events[1].body, "距离入睡时间还有 30 分钟，可以开始收尾和洗漱了。");
    EXPECT_EQ(events[0].title, "该休息了");
    EXPECT_EQ(events[0].body, "今天辛苦了，准备放下屏幕去睡觉吧。");
}

// Each night, named by the weekday of its evening, gets its bedtime and its
// notice at their own clock times; a bedtime before noon lies past midnight.
TEST(NotificationRules, EveryNightOfTheWeekGetsOneBedtimeAndOneNotice)
{
    // The weekdays here are those of the clock times, which can differ from the night's number in
    // the id.
    struct Expected {
        const char *night; // id prefix
        int bedtimeDay;
        int bedtime;
        int noticeDay;
        int notice;
    };
    // A bedtime before noon moves to the next weekday, and night 7 wraps to weekday 1. The notice
    // is counted back from there and can cross midnight again: 00:10 less 30 minutes is -20, so
    // 1420 on the evening before. With 00:30 on weekdays and 23:00 at weekends, weekday 6 holds
    // two bedtimes, at 30 for night 5 and at 1380 for night 6.
    const struct {
        const char *label;
        bool weekend;
        const char *bedtime;
        const char *weekendBedtime;
        const char *weekendLead;
        std::vector<Expected> nights;
    } cases[] = {
        {"23:30 every night", false, "23:30", "00:30", "提前 30 分钟",
         {{"daily.1", 1, 1410, 1, 1380}, {"daily.2", 2, 1410, 2, 1380}, {"daily.3", 3, 1410, 3, 1380},
          {"daily.4", 4, 1410, 4, 1380}, {"daily.5", 5, 1410, 5, 1380}, {"daily.6", 6, 1410, 6, 1380},
          {"daily.7", 7, 1410, 7, 1380}}},
        {"00:10 every night: the notice stays the evening before", false, "00:10", "00:30", "提前 30 分钟",
         {{"daily.1", 2, 10, 1, 1420}, {"daily.2", 3, 10, 2, 1420}, {"daily.3", 4, 10, 3, 1420},
          {"daily.4", 5, 10, 4, 1420}, {"daily.5", 6, 10, 5, 1420}, {"daily.6", 7, 10, 6, 1420},
          {"daily.7", 1, 10, 7, 1420}}},
        {"weekend 00:30 after a weekday 23:30", true, "23:30", "00:30", "提前 30 分钟",
         {{"weekday.1", 1, 1410, 1, 1380}, {"weekday.2", 2, 1410, 2, 1380}, {"weekday.3", 3, 1410, 3, 1380},
          {"weekday.4", 4, 1410, 4, 1380}, {"weekday.5", 5, 1410, 5, 1380}, {"weekend.6", 7, 30, 7, 0},
          {"weekend.7", 1, 30, 1, 0}}},
        {"weekend 23:00 after a weekday 00:30", true, "00:30", "23:00", "提前 60 分钟",
         {{"weekday.1", 2, 30, 2, 0}, {"weekday.2", 3, 30, 3, 0}, {"weekday.3", 4, 30, 4, 0},
          {"weekday.4", 5, 30, 5, 0}, {"weekday.5", 6, 30, 6, 0}, {"weekend.6", 6, 1380, 6, 1320},
          {"weekend.7", 7, 1380, 7, 1320}}},
        {"both after midnight, a notice across midnight", true, "00:30", "00:10", "提前 15 分钟",
         {{"weekday.1", 2, 30, 2, 0}, {"weekday.2", 3, 30, 3, 0}, {"weekday.3", 4, 30, 4, 0},
          {"weekday.4", 5, 30, 5, 0}, {"weekday.5", 6, 30, 6, 0}, {"weekend.6", 7, 10, 6, 1435},
          {"weekend.7", 1, 10, 7, 1435}}},
        {"noon and later is the same evening", true, "18:00", "06:00", "提前 30 分钟",
         {{"weekday.1", 1, 1080, 1, 1050}, {"weekday.2", 2, 1080, 2, 1050}, {"weekday.3", 3, 1080, 3, 1050},
          {"weekday.4", 4, 1080, 4, 1050}, {"weekday.5", 5, 1080, 5, 1050}, {"weekend.6", 7, 360, 7, 330},
          {"weekend.7", 1, 360, 1, 330}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DailyCareNotificationSettings s;
        s.weekendScheduleEnabled = c.weekend;
        s.targetSleepTime = c.bedtime;
        s.weekendTargetSleepTime = c.weekendBedtime;
        // The weekday lead time is not set here, so the weekday nights keep the default of 30
        // minutes whatever the weekend lead says.
        s.weekendPreSleepLeadTime = c.weekendLead;
        const std::vector<SleepEvent> events = sleepEvents(s);
        ASSERT_EQ(events.size(), 14u);
        // Relies on the order of the events: night i has its bedtime at 2i and its notice at 2i +
        // 1. The size check above keeps these indexes in range.
        for (size_t i = 0; i < c.nights.size(); ++i) {
            const Expected &night = c.nights[i];
            const SleepEvent &bedtime = events[2 * i];
            const SleepEvent &notice = events[2 * i + 1];
            EXPECT_EQ(bedtime.id, QString(night.night) + ".target");
            EXPECT_EQ(notice.id, QString(night.night) + ".prepare");
            EXPECT_EQ(std::pair(bedtime.weekday, bedtime.minute), std::pair(night.bedtimeDay, night.bedtime))
                << night.night;
            EXPECT_EQ(std::pair(notice.weekday, notice.minute), std::pair(night.noticeDay, night.notice))
                << night.night;
        }
    }
}

namespace {
// Fills in just enough for a rule to look at the snapshot. isLive has to be set, because a
// snapshot that is not live raises no alert.
WeatherSnapshot live(const char *symbol, const char *condition)
{
    WeatherSnapshot s;
    s.isLive = true;
    s.symbolName = symbol;
    s.condition = QString::fromUtf8(condition);
    s.locationName = "杭州";
    return s;
}
} // namespace

TEST(WeatherAlertRules, PriorityAndBodies)
{
    WeatherNotificationSettings all;
    // Neither the condition text nor code 80 speaks of thunder; the bolt in the symbol name does.
    // The cooldown of 7200 seconds is the default of two hours.
    WeatherSnapshot storm = live("cloud.bolt.rain.fill", "阵雨转晴");
    storm.weatherCode = 80;
    auto alert = weatherAlert(storm, all);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->identifier, "qrell.weather.thunder");
    EXPECT_EQ(alert->body, "杭州当前为阵雨转晴，请注意安全。");
    EXPECT_EQ(alert->cooldown, 7200);

    // With thunder deselected, the same snapshot falls through to the next rule that fits:
    // ordinary rain for code 80, heavy rain for code 95.
    WeatherNotificationSettings noThunder = all;
    noThunder.severeWeatherTypes.remove("雷电 / 冰雹");
    alert = weatherAlert(storm, noThunder);
    EXPECT_EQ(alert->identifier, "qrell.weather.rain_soon");
    EXPECT_EQ(alert->body, "杭州当前正在下雨（阵雨转晴），外出记得带伞。");
    storm.weatherCode = 95;
    EXPECT_EQ(weatherAlert(storm, noThunder)->identifier, "qrell.weather.heavy_rain");

    WeatherSnapshot dry = live("cloud.sun", "多云");
    // The next hour's 40% reaches the 30% threshold while the day's 20% does not, so the body
    // quotes the hourly value.
    dry.nextHourRainProbability = 40;
    dry.todayMaxRainProbability = 20;
    alert = weatherAlert(dry, all);
    EXPECT_EQ(alert->identifier, "qrell.weather.rain_soon");
    EXPECT_EQ(alert->body, "杭州未来 1 小时降雨概率约 40%，外出建议带伞。");

    // Now the next hour is too low and the day's 45% decides. Its alert hangs on a trigger of its
    // own, and removing that leaves nothing to report.
    dry.nextHourRainProbability = 10;
    dry.todayMaxRainProbability = 45;
    alert = weatherAlert(dry, all);
    EXPECT_EQ(alert->identifier, "qrell.weather.rain_prob");
    EXPECT_EQ(alert->body, "杭州降雨概率达 45%（已达 30% 阈值），外出记得带伞。");
    WeatherNotificationSettings noProbability = all;
    noProbability.rainTriggers.remove("降雨概率超过阈值");
    EXPECT_FALSE(weatherAlert(dry, noProbability));

    // Symbol and text show plain clouds here, so the code alone brings the heavy rain alert.
    WeatherSnapshot code96 = live("cloud", "阴");
    code96.weatherCode = 96;
    EXPECT_EQ(weatherAlert(code96, noThunder)->identifier, "qrell.weather.heavy_rain");

    // The other types and the rain triggers are taken away, since the freezing rain could
    // otherwise match an earlier rule.
    WeatherNotificationSettings onlyOther = all;
    onlyOther.rainTriggers.clear();
    onlyOther.severeWeatherTypes = {"其他严重天气"};
    EXPECT_EQ(weatherAlert(live("cloud", "冻雨"), onlyOther)->identifier, "qrell.weather.severe_other");

    WeatherNotificationSettings heatAndCold = all;
    heatAndCold.rainTriggers.clear();
    // Heat starts at 35 and cold already applies at 0. A reading of 34.4 rounds to 34 and raises
    // nothing.
    WeatherSnapshot hot = live("sun.max", "晴");
    hot.temperature = 35;
    EXPECT_EQ(weatherAlert(hot, heatAndCold)->body, "杭州当前约 35°，注意防晒补水。");
    hot.temperature = 0;
    EXPECT_EQ(weatherAlert(hot, heatAndCold)->identifier, "qrell.weather.cold");
    hot.temperature = 34.4;
    EXPECT_FALSE(weatherAlert(hot, heatAndCold));

    // The storm still has its bolt and code 95, so isLive alone silences it. The master switch
    // does the same for a real thunderstorm.
    storm.isLive = false;
    EXPECT_FALSE(weatherAlert(storm, all));
    WeatherNotificationSettings off = all;
    off.isEnabled = false;
    EXPECT_FALSE(weatherAlert(live("cloud.bolt", "雷阵雨"), off));
}

TEST(WeatherAlertRules, CooldownsAndThresholdTexts)
{
    // Hours are turned into seconds, 12 × 3600 = 43200. A text that names no hours gives one hour,
    // so "30 分钟" is not read as half an hour.
    const struct {
        const char *cooldown;
        double seconds;
    } cooldowns[] = {{"1 小时", 3600}, {"12 小时", 43200}, {"30 分钟", 3600}, {"", 3600}};
    for (const auto &row : cooldowns) {
        WeatherNotificationSettings w;
        w.notifyCooldown = QString::fromUtf8(row.cooldown);
        EXPECT_EQ(weatherAlert(live("cloud.bolt", "雷"), w)->cooldown, row.seconds) << row.cooldown;
    }
    WeatherNotificationSettings w;
    // With one trigger left and a dull, dry snapshot, the day's probability is the sole possible
    // cause of an alert.
    w.rainTriggers = {"降雨概率超过阈值"};
    // Spaces around the threshold are ignored, and reaching it is enough: 59 stays silent and 60
    // alerts.
    w.rainProbabilityThreshold = " 60% ";
    WeatherSnapshot s = live("cloud", "阴");
    s.todayMaxRainProbability = 59;
    EXPECT_FALSE(weatherAlert(s, w));
    s.todayMaxRainProbability = 60;
    EXPECT_EQ(weatherAlert(s, w)->identifier, "qrell.weather.rain_prob");
    // A threshold without digits counts as 30%, which the body then states.
    w.rainProbabilityThreshold = "很多";
    s.todayMaxRainProbability = 30;
    EXPECT_EQ(weatherAlert(s, w)->body, "杭州降雨概率达 30%（已达 30% 阈值），外出记得带伞。");
    w.rainProbabilityThreshold = "0%";
    s.todayMaxRainProbability = 0;
    EXPECT_FALSE(weatherAlert(s, w)); // P must be above 0
}
