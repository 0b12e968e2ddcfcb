/*
 * Checks when a NotificationCoordinator shows an alert and when it holds one back. Some tests
 * start it through start() or a settings change and let its check loop run on the virtual clock;
 * others call deliver or an evaluate method directly, which needs no start and lets one rule be
 * tried with chosen readings. Either way the alerts land in the fixture's list, where identifiers,
 * texts and times are compared. The order of calls inside a test matters, because latches,
 * cool-downs and running counts carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "coordinator_support.h"
#include "status/BatteryProvider.h"
#include "status/WeatherProvider.h"
#include "status/WeatherSnapshot.h"

namespace {
// Weather is the rule that is on in fresh settings, so switching it off leaves the loop nothing to
// run for until a test turns on another rule.
WeatherNotificationSettings weatherOff()
{
    WeatherNotificationSettings w;
    w.isEnabled = false;
    return w;
}

DeviceInfoSnapshot load(int cpu, int memory)
{
    DeviceInfoSnapshot s;
    s.cpuPercent = cpu;
    s.memoryPercent = memory;
    return s;
}

// The percent is optional in the snapshot; this helper covers the cases where it is known, and the
// absent case is built by hand where it is needed.
BatterySnapshot battery(qint64 percent, bool charging)
{
    return BatterySnapshot{percent, charging};
}
} // namespace

TEST(NotificationCoordinator, KindsOfIdentifiers)
{
    // The last two rows pin the fallback: an unknown name gives the general kind, and matching is
    // case-sensitive, so "WEATHER" is unknown too. The long sleep identifier shows that further
    // parts after the kind do not change it.
    const struct {
        const char *id;
        InAppNotificationKind kind;
    } rows[] = {
        {"qrell.weather.thunder", InAppNotificationKind::weather},
        {"qrell.device.low-battery", InAppNotificationKind::battery},
        {"qrell.device.nearly-charged", InAppNotificationKind::battery},
        {"qrell.device.high-usage", InAppNotificationKind::performance},
        {"qrell.device.low-storage", InAppNotificationKind::storage},
        {"qrell.device.network-lost", InAppNotificationKind::network},
        {"qrell.daily.water", InAppNotificationKind::water},
        {"qrell.daily.sitting", InAppNotificationKind::movement},
        {"qrell.daily.sleep.daily.2.target", InAppNotificationKind::sleep},
        {"qrell.other", InAppNotificationKind::general},
        {"qrell.WEATHER", InAppNotificationKind::general},
    };
    for (const auto &row : rows)
        EXPECT_EQ(NotificationCoordinator::notificationKind(row.id), row.kind) << row.id;
}

TEST(NotificationCoordinator, TheSleepMonitorIsMadeWhenTheCoordinatorFirstStarts)
{
    CoordinatorFixture f(true);
    auto &c = *f.coordinator;
    ASSERT_FALSE(c.isStarted());
    EXPECT_EQ(f.sleepMonitorsMade, 0) << "no bus is asked before the services start";
    c.start();
    EXPECT_EQ(f.sleepMonitorsMade, 1);
    f.sleep.sleep();
    // The sleep signal is acted on in a later turn, so the state can be read only after pending
    // work has run.
    f.clock.runPending();
    EXPECT_TRUE(c.isSystemSleeping());
    f.sleep.wake();
    c.stop();
    c.start();
    EXPECT_EQ(f.sleepMonitorsMade, 1) << "made once";
}

TEST(NotificationCoordinator, OnlyTheNetworkSwitchRunsTheMonitorWithoutALoop)
{
    CoordinatorFixture f;
    f.model->setWeather(weatherOff());
    DeviceNotificationSettings d;
    d.isEnabled = true;
    // With the battery, performance and storage switches off, just the network rule is left. It is
    // driven by status reports and not by sampling, so the coordinator counts as started while the
    // loop stays idle. No start() is called here: the settings change does it.
    d.lowBatteryEnabled = d.fullChargeReminderEnabled = d.performanceAlertEnabled = d.storageAlertEnabled = false;
    f.model->setDevice(d);
    EXPECT_TRUE(f.coordinator->isStarted());
    EXPECT_FALSE(f.coordinator->isLoopRunning());
    EXPECT_TRUE(f.coordinator->isNetworkMonitorRunning());
    EXPECT_FALSE(f.coordinator->isWeatherSubscribed());

    // The first status is only recorded; 70, 20, 70 in NetworkManager's terms.
    f.network->report(NetworkPathStatus::satisfied);
    f.network->report(NetworkPathStatus::unsatisfied);
    f.network->report(NetworkPathStatus::satisfied);
    // Lost and restored carry separate identifiers, so the second alert is shown although no
    // virtual time has passed since the first.
    EXPECT_EQ(f.identifiers(), (QStringList{"qrell.device.network-lost", "qrell.device.network-restored"}));

    f.delivered.clear();
    f.clock.advance(61);
    // Two statuses in a row that are both short of satisfied must give one lost alert between
    // them, not one each.
    f.network->report(NetworkPathStatus::requiresConnection);
    f.network->report(NetworkPathStatus::unsatisfied);
    EXPECT_EQ(f.identifiers(), QStringList{"qrell.device.network-lost"});
}

TEST(NotificationCoordinator, LoopRunsAtOnceThenThirtySecondsAfterEachPass)
{
    CoordinatorFixture f;
    int passes = 0;
    QObject::connect(f.coordinator.get(), &NotificationCoordinator::passFinished, [&] { ++passes; });
    QSignalSpy weatherStarts(&f.coordinator->weatherProvider(), &WeatherProvider::snapshotAssigned);
    f.coordinator->start();
    f.coordinator->start(); // once
    EXPECT_TRUE(f.coordinator->isLoopRunning());
    EXPECT_TRUE(f.coordinator->isWeatherSubscribed());
    // The first pass is due at once but still runs as pending work. Since start() was called
    // twice, a count of 1 also shows that the second call did not begin another loop.
    f.clock.runPending();
    EXPECT_EQ(passes, 1);
    f.clock.advance(29.5);
    EXPECT_EQ(passes, 1);
    f.clock.advance(0.5);
    EXPECT_EQ(passes, 2);

    // Switching weather off (the only rule) ends the loop.
    f.model->setWeather(weatherOff());
    EXPECT_FALSE(f.coordinator->isLoopRunning());
    // 120 seconds would hold four more passes if a timer had outlived the switch.
    f.clock.advance(120);
    EXPECT_EQ(passes, 2);
}

TEST(NotificationCoordinator, DeviceSamplesAtMostOnceAMinute)
{
    CoordinatorFixture f;
    f.model->setWeather(weatherOff());
    DeviceNotificationSettings d;
    d.isEnabled = true;
    d.networkStatusAlertEnabled = false;
    f.model->setDevice(d);
    f.power.setBattery(50, 100, PowerSourceDescription::State::batteryPower);
    // The runner returns its result one turn after sampling, so the battery snapshot is filled
    // only once that later turn has run.
    f.clock.runPending();
    f.clock.runPending();
    EXPECT_EQ(f.runner.passes, 1);
    EXPECT_EQ(f.coordinator->batteryProvider().snapshot().percent, 50);
    // The loop passes again at 30 seconds, but the last sample is younger than a minute and is
    // kept. At 60 seconds the sample is old enough, and the count goes to 2.
    f.clock.advance(30);
    EXPECT_EQ(f.runner.passes, 1);
    f.clock.advance(30);
    f.clock.runPending();
    EXPECT_EQ(f.runner.passes, 2);
}

TEST(NotificationCoordinator, BatteryLatchAndSixHourCooldown)
{
    CoordinatorFixture f;
    DeviceNotificationSettings d;
    d.isEnabled = true;
    d.lowBatteryThreshold = "20%";
    d.storageAlertEnabled = false;
    d.performanceAlertEnabled = false;
    auto &c = *f.coordinator;
    // 19 is under the 20% limit, so the first call alerts. The second has the same reading and
    // must stay silent.
    c.evaluateDeviceStatus(d, battery(19, false), {});
    c.evaluateDeviceStatus(d, battery(19, false), {});
    ASSERT_EQ(f.identifiers(), QStringList{"qrell.device.low-battery"});
    EXPECT_EQ(f.delivered[0].body, "当前电量为 19%，建议连接电源。");
    // Being on power releases the latch, so the next low reading is stopped by the cool-down
    // alone.
    c.evaluateDeviceStatus(d, battery(19, true), {});
    f.clock.advance(3600);
    c.evaluateDeviceStatus(d, battery(18, false), {}); // dropped by the cool-down, latch set again
    f.clock.advance(6 * 3600);
    // Seven hours after the alert the cool-down is over, yet nothing is shown: the dropped attempt
    // at 18% had set the latch. A dropped alert therefore uses up its episode until the level
    // recovers.
    c.evaluateDeviceStatus(d, battery(18, false), {});
    EXPECT_EQ(f.delivered.size(), 1u);
    // 30% is above the limit and releases the latch, so the following 18% is a new episode and
    // gives the second alert.
    c.evaluateDeviceStatus(d, battery(30, false), {});
    c.evaluateDeviceStatus(d, battery(18, false), {});
    EXPECT_EQ(f.delivered.size(), 2u);

    // Nearly charged at the threshold while on power; an absent percent skips.
    f.delivered.clear();
    c.evaluateDeviceStatus(d, battery(95, true), {});
    c.evaluateDeviceStatus(d, BatterySnapshot{std::nullopt, true}, {});
    // Of the three readings only the 95 may alert: the missing percent is passed over, and 96
    // belongs to the same charge. The text quotes 95, the reading that raised it.
    c.evaluateDeviceStatus(d, battery(96, true), {});
    ASSERT_EQ(f.identifiers(), QStringList{"qrell.device.nearly-charged"});
    EXPECT_EQ(f.delivered[0].body, "当前电量为 95%，可以考虑断开电源。");
}

TEST(NotificationCoordinator, SustainedLoadAndStorageAtTheThreshold)
{
    CoordinatorFixture f;
    DeviceNotificationSettings d;
    d.isEnabled = true;
    d.lowBatteryEnabled = d.fullChargeReminderEnabled = false;
    // One byte short of 21 GB in decimal units. This still counts as low, and the text cuts it
    // down to 20 GB instead of rounding it up to 21.
    f.counters.disk = VolumeCapacity{500'000'000'000, 20'999'999'999};
    auto &c = *f.coordinator;
    c.evaluateDeviceStatus(d, {}, load(80, 40));
    c.evaluateDeviceStatus(d, {}, load(80, 40));
    // Storage alerts on the first reading, while high load needs three in a row: two samples at
    // 80% have shown nothing yet and the third one below does. CPU alone is enough, as memory is
    // at 40%.
    EXPECT_TRUE(f.delivered.size() == 1 && f.delivered[0].identifier == "qrell.device.low-storage");
    EXPECT_EQ(f.delivered[0].body, "磁盘可用空间约为 20 GB，建议及时清理。");
    c.evaluateDeviceStatus(d, {}, load(80, 40));
    ASSERT_EQ(f.delivered.size(), 2u);
    EXPECT_EQ(f.delivered[1].body, "CPU 80% · 内存 40%");
    // The count starts again: a low sample in between resets it.
    c.evaluateDeviceStatus(d, {}, load(10, 95));
    c.evaluateDeviceStatus(d, {}, load(10, 10));
    // Two high samples after the low one are one short of the three needed, so the total stays at
    // 2.
    c.evaluateDeviceStatus(d, {}, load(90, 10));
    c.evaluateDeviceStatus(d, {}, load(90, 10));
    EXPECT_EQ(f.delivered.size(), 2u);

    // Free space unreadable: the latch keeps its value.
    f.counters.disk.reset();
    c.evaluateDeviceStatus(d, {}, load(0, 0));
    // Exactly 21 GB is no longer low and releases the latch. Without this reading the one at 20 GB
    // would belong to the first episode and stay silent.
    f.counters.disk = VolumeCapacity{500'000'000'000, 21'000'000'000};
    c.evaluateDeviceStatus(d, {}, load(0, 0));
    // Twelve hours take the storage alert past its cool-down, so the second alert depends on the
    // latch alone.
    f.clock.advance(12 * 3600);
    f.counters.disk = VolumeCapacity{500'000'000'000, 20'000'000'000};
    c.evaluateDeviceStatus(d, {}, load(0, 0));
    EXPECT_EQ(f.identifiers().count("qrell.device.low-storage"), 2);
}

TEST(NotificationCoordinator, CooldownBoundaryAndWakeQuietTime)
{
    CoordinatorFixture f;
    auto &c = *f.coordinator;
    c.start();
    EXPECT_TRUE(c.deliver("qrell.test", "t", "b", 3600));
    f.clock.advance(3599);
    EXPECT_FALSE(c.deliver("qrell.test", "t", "b", 3600));
    f.clock.advance(1);
    // The cool-down ends at exactly 3600 seconds. The refused call one second earlier did not
    // restart it, or this one would be refused as well.
    EXPECT_TRUE(c.deliver("qrell.test", "t", "b", 3600));
    // Cool-downs are kept for each identifier, so another one is free to show at the same moment.
    EXPECT_TRUE(c.deliver("qrell.other", "t", "b", 3600));

    // Sleep and screens-sleep pause once; the wake starts 20 s of quiet.
    f.sleep.sleep();
    f.sleep.screensSleep();
    f.clock.runPending();
    EXPECT_TRUE(c.isSystemSleeping());
    EXPECT_FALSE(c.isLoopRunning());
    EXPECT_FALSE(f.presenter.currentNotification());
    // A cool-down of 0 leaves sleep as the reason for the refusal.
    EXPECT_FALSE(c.deliver("qrell.asleep", "t", "b", 0));
    f.sleep.wake();
    f.sleep.screensWake();
    f.clock.runPending();
    EXPECT_FALSE(c.isSystemSleeping());
    EXPECT_TRUE(c.isLoopRunning());
    f.clock.advance(19.5);
    EXPECT_FALSE(c.deliver("qrell.woke", "t", "b", 0));
    // A refused alert must leave no sent date, since a recorded one would start a cool-down for
    // something the user never saw.
    EXPECT_FALSE(c.lastSentDates().contains("qrell.woke"));
    // At exactly 20 seconds after the wake the quiet time is over, the same closed boundary as for
    // the cool-down.
    f.clock.advance(0.5);
    EXPECT_TRUE(c.deliver("qrell.woke", "t", "b", 0));
}

TEST(NotificationCoordinator, IslandOffHidesTheBannerAndStopsEverything)
{
    CoordinatorFixture f;
    DeviceNotificationSettings d;
    d.isEnabled = true;
    // Turning the device rules on starts the coordinator and, with the default switches, the
    // network monitor as well; weather is still on, so the checks below have three running parts
    // to see stopped.
    f.model->setDevice(d);
    f.clock.runPending();
    ASSERT_TRUE(f.coordinator->deliver("qrell.test", "t", "b", 0));
    ASSERT_TRUE(f.presenter.currentNotification());
    f.coordinator->setIslandEnabled(false);
    EXPECT_FALSE(f.presenter.currentNotification());
    EXPECT_FALSE(f.presenter.panel()->isVisible());
    EXPECT_FALSE(f.coordinator->isLoopRunning());
    EXPECT_FALSE(f.coordinator->isNetworkMonitorRunning());
    EXPECT_FALSE(f.coordinator->isWeatherSubscribed());
    // The coordinator remembers that it was started, so switching the island on brings the loop
    // and the monitor back without another start().
    f.coordinator->setIslandEnabled(true);
    EXPECT_TRUE(f.coordinator->isLoopRunning());
    EXPECT_TRUE(f.coordinator->isNetworkMonitorRunning());

    // Turned on again before start: nothing runs.
    CoordinatorFixture g;
    g.coordinator->setIslandEnabled(false);
    g.coordinator->setIslandEnabled(true);
    EXPECT_FALSE(g.coordinator->isLoopRunning());
}

TEST(NotificationCoordinator, WeatherSubscriptionSkipsTheCurrentSnapshotAndRefreshesAtTheInterval)
{
    CoordinatorFixture f;
    WeatherSnapshot thunder;
    thunder.isLive = true;
    thunder.symbolName = "cloud.bolt.fill";
    thunder.condition = "雷阵雨";
    // Assigned before the start, this thunder is the state the coordinator finds when it
    // subscribes. It must not alert, or each launch in bad weather would show a banner.
    f.coordinator->weatherProvider().setSnapshot(thunder);
    f.coordinator->start();
    f.clock.runPending();
    EXPECT_TRUE(f.delivered.empty());
    EXPECT_TRUE(f.coordinator->weatherProvider().isStarted());
    // The provider is started without an automatic refresh interval of its own.
    EXPECT_FALSE(f.coordinator->weatherProvider().autoRefreshInterval());

    // The changed place makes this a different snapshot from the one found at the start, though
    // the weather in it is the same.
    thunder.locationName = "杭州";
    f.coordinator->weatherProvider().setSnapshot(thunder);
    EXPECT_EQ(f.identifiers(), QStringList{"qrell.weather.thunder"});
    f.coordinator->weatherProvider().setSnapshot(thunder); // within the cool-down
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(NotificationCoordinator, WaterRollOverAndSchedule)
{
    CoordinatorFixture f;
    DailyCareNotificationSettings care;
    care.isEnabled = true;
    care.waterReminderEnabled = true;
    // A count above zero tells the two cases apart: it must survive the first run, when no day is
    // stored yet, and be cleared when the stored day differs.
    care.waterProgress = 3;
    f.model->setWeather(weatherOff());
    f.model->setDailyCare(care);
    f.clock.runPending();
    // First run: the day is stored and the count kept.
    EXPECT_EQ(f.defaults.stringValue("notifications.waterProgressDay"), "2026-03-02");
    EXPECT_EQ(f.model->dailyCare().waterProgress, 3);

    // 10:00 local is the first reminder of 09:00–22:00 every 60 minutes.
    f.clock.advance(3600 - 30);
    f.clock.advance(30);
    EXPECT_EQ(f.identifiers(), QStringList{"qrell.daily.water"});
    // The key is built from the day, the rule and the minute of the day: 10 × 60 = 600. A later
    // pass in the same minute finds the key and stays silent.
    EXPECT_TRUE(f.coordinator->lastScheduleKeys().contains("2026-03-02.water.600"));
    f.clock.advance(30); // the same minute again: nothing new
    EXPECT_EQ(f.delivered.size(), 1u);

    // The next day's first pass resets the count.
    f.clock.advance(24 * 3600);
    EXPECT_EQ(f.model->dailyCare().waterProgress, 0);
    EXPECT_EQ(f.defaults.stringValue("notifications.waterProgressDay"), "2026-03-03");

    // Daily care off and on within the minute shows the reminder again.
    f.delivered.clear();
    // The clock now stands at 10:00:30 on 3 March, so `ten` is 23 h 59 min 40 s ahead, on 4 March.
    // After 30 more seconds it is 10:00:40, still inside the reminder's minute.
    const QDateTime now = f.clock.wallClock().toTimeZone(QTimeZone(8 * 3600));
    const QDateTime ten(now.date().addDays(1), QTime(10, 0, 10), QTimeZone(8 * 3600));
    f.clock.advance(now.secsTo(ten));
    f.clock.advance(30);
    const auto shown = f.delivered.size();
    EXPECT_GE(shown, 1u);
    // Read back from the model because the roll-over has reset the count there; the older copy
    // would write 3 back.
    care = f.model->dailyCare();
    care.isEnabled = false;
    f.model->setDailyCare(care);
    // Switching daily care off forgets the shown minutes. That is why the immediate pass after
    // switching on finds 10:00 due once more and adds exactly one alert.
    EXPECT_TRUE(f.coordinator->lastScheduleKeys().isEmpty());
    care.isEnabled = true;
    f.model->setDailyCare(care);
    f.clock.runPending();
    EXPECT_EQ(f.delivered.size(), shown + 1);
}

TEST(NotificationCoordinator, SittingCountsActiveTimeInsideTheWindow)
{
    CoordinatorFixture f;
    DailyCareNotificationSettings care;
    care.isEnabled = true;
    care.sitReminderEnabled = true;
    care.sleepReminderEnabled = false;
    // The interval used for counting has a floor of 15 minutes, while the text repeats the setting
    // as written.
    care.sitInterval = "10 分钟"; // hand-edited: 15 minutes of activity, the body says 10
    auto &c = *f.coordinator;
    const QDateTime now = f.clock.wallClock();
    for (int i = 0; i < 14; ++i)
        c.evaluateSittingReminder(care, now, 60);
    // Fourteen calls of 60 seconds make 14 minutes. 299 idle seconds is just under the five-minute
    // limit, so this call still counts as activity and completes the 15.
    f.idle.idleSeconds = 299;
    c.evaluateSittingReminder(care, now, 60);
    ASSERT_EQ(f.identifiers(), QStringList{"qrell.daily.sitting"});
    EXPECT_EQ(f.delivered[0].body, "你已经持续使用电脑 10 分钟，伸展一下身体吧。");

    // Five idle minutes restart the count.
    f.clock.advance(3600);
    for (int i = 0; i < 14; ++i)
        c.evaluateSittingReminder(care, now, 60);
    f.idle.idleSeconds = 300;
    // At exactly 300 idle seconds the 14 minutes are dropped. Had they been kept, the active call
    // after this one would reach 15 and show a second alert.
    c.evaluateSittingReminder(care, now, 60);
    f.idle.idleSeconds = 0;
    c.evaluateSittingReminder(care, now, 60);
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(NotificationCoordinator, BedtimeRemindersFireOncePerDay)
{
    CoordinatorFixture f;
    DailyCareNotificationSettings care;
    care.isEnabled = true;
    const QTimeZone zone(8 * 3600);
    const QDateTime notice(QDate(2026, 3, 2), QTime(23, 0, 5), zone); // a Monday
    // The clock is moved along with the evaluated time, from 09:00:00 to 23:00:05.
    f.clock.advance(f.clock.wallClock().secsTo(notice) + 0.0);
    f.coordinator->evaluateDailySchedule(care, notice);
    f.coordinator->evaluateDailySchedule(care, notice);
    ASSERT_EQ(f.identifiers(), QStringList{"qrell.daily.sleep.daily.2.prepare"});
    EXPECT_EQ(f.delivered[0].title, "准备休息");
    // With the default bedtime of 23:30 and a lead of 30 minutes the notice falls at 23:00, which
    // is minute 23 × 60 = 1380. The five extra seconds do not enter the key, so the repeated call
    // is recognised.
    EXPECT_TRUE(f.coordinator->lastScheduleKeys().contains("2026-03-02.sleep.daily.2.prepare.1380"));
    const QDateTime bedtime(QDate(2026, 3, 2), QTime(23, 30), zone);
    // The clock still stands at 23:00:05, so the time passed in decides which reminder is due.
    // Notice and bedtime have separate identifiers and do not block each other.
    f.coordinator->evaluateDailySchedule(care, bedtime);
    EXPECT_EQ(f.delivered.back().identifier, "qrell.daily.sleep.daily.2.target");
    EXPECT_EQ(f.delivered.back().body, "今天辛苦了，准备放下屏幕去睡觉吧。");
}

// A week of nights through the check loop, as the settings page sets them:
// every night, the evening of Sunday to Thursday at the weekday bedtime and
// of Friday and Saturday at the weekend one when that is on, gets exactly
// one bedtime reminder and one advance notice, each in its own minute; a
// bedtime after midnight comes on the next calendar day.
TEST(NotificationCoordinator, EachNightOfTheWeekGetsOneBedtimeReminder)
{
    struct Bedtime {
        const char *time;
        int daysAfterEvening; // 1: past midnight
    };
    const struct {
        const char *label;
        bool weekendSchedule;
        Bedtime weekday;
        Bedtime weekend; // with the weekend schedule
    } cases[] = {
        {"23:30 every night", false, {"23:30", 0}, {"00:30", 1}},
        {"00:30 every night", false, {"00:30", 1}, {"23:30", 0}},
        {"weekend 00:30 after weekday 23:30", true, {"23:30", 0}, {"00:30", 1}},
        {"weekend 23:30 after weekday 00:30", true, {"00:30", 1}, {"23:30", 0}},
        {"both before midnight", true, {"22:00", 0}, {"23:30", 0}},
    };
    const QTimeZone zone(8 * 3600);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CoordinatorFixture f;
        f.model->setWeather(weatherOff());
        // Passes then fall at 17.25 and 47.25 seconds of each minute, two in each, so a reminder
        // must be found by its minute and be held back on the second pass.
        f.clock.advance(17.25); // passes fall at no round second
        DailyCareNotificationSettings care;
        care.isEnabled = true;
        care.targetSleepTime = c.weekday.time;
        care.weekendScheduleEnabled = c.weekendSchedule;
        care.weekendTargetSleepTime = c.weekend.time;
        // A lead unlike the weekday's 30 minutes shows whether the notice takes both its time and
        // its lead from the same schedule.
        care.weekendPreSleepLeadTime = "提前 45 分钟";
        f.model->setDailyCare(care);
        ASSERT_TRUE(f.coordinator->isLoopRunning());

        // From Monday 2 March 09:00 to the end of the night of Sunday 8 March.
        const QDate monday(2026, 3, 2);
        const QDateTime end(monday.addDays(7), QTime(12, 0), zone);
        f.clock.advance(f.clock.wallClock().secsTo(end));
        EXPECT_TRUE(f.coordinator->isLoopRunning());

        for (int n = 0; n < 7; ++n) {
            const QDate evening = monday.addDays(n);
            const bool weekendNight = c.weekendSchedule && (evening.dayOfWeek() == Qt::Friday
                                                            || evening.dayOfWeek() == Qt::Saturday);
            const Bedtime &bedtime = weekendNight ? c.weekend : c.weekday;
            const int leadMinutes = weekendNight ? 45 : 30;
            const QDateTime expected(evening.addDays(bedtime.daysAfterEvening),
                                     QTime::fromString(bedtime.time, "HH:mm"), zone);
            // A night runs from noon to noon, so a 00:30 bedtime is counted with the evening
            // before it. For a weekend bedtime of 00:30, Friday's night holds the notice at 23:45
            // on Friday and the bedtime at 00:30 on Saturday.
            const QDateTime from(evening, QTime(12, 0), zone);
            const QDateTime to = from.addDays(1);
            QList<QDateTime> bedtimes, notices;
            for (const Delivered &d : f.delivered) {
                if (d.at < from || d.at >= to)
                    continue;
                // Any other alert inside the night is an error, as the sorting below would take it
                // for an advance notice.
                EXPECT_TRUE(d.identifier.startsWith("qrell.daily.sleep.")) << d.identifier.toStdString();
                (d.title == "该休息了" ? bedtimes : notices) << d.at;
            }
            const std::string night = evening.toString("dddd d MMMM").toStdString();
            EXPECT_EQ(bedtimes.size(), 1) << night;
            EXPECT_EQ(notices.size(), 1) << night;
            // The checks below read the first element of both lists, so a night with a wrong count
            // is left here and the others are still examined.
            if (bedtimes.size() != 1 || notices.size() != 1)
                continue;
            // Shown within the minute it names.
            EXPECT_LE(expected.secsTo(bedtimes[0]), 59) << night;
            EXPECT_GE(expected.secsTo(bedtimes[0]), 0) << night;
            // Counted back from the full date and time, so the notice for 00:30 with 30 minutes of
            // lead is 00:00 of the same date, and with 45 minutes it is 23:45 of the day before.
            const QDateTime notice = expected.addSecs(-leadMinutes * 60);
            EXPECT_LE(notice.secsTo(notices[0]), 59) << night;
            EXPECT_GE(notice.secsTo(notices[0]), 0) << night;
        }
    }
}
