/*
 * Exercises the state object that decides what the left and right sides of the compact capsule
 * show. Icons come from setters or from the island settings, and snapshots come from setters or
 * attached providers; either way the object publishes one content record per side and signals when
 * the content changes. Icons whose text follows the time keep a single wake-up pending on the
 * scheduler, while the others schedule nothing. The tests set up a virtual wall clock first, then
 * choose icons, then feed data or advance time. The last test checks the underlying text rules
 * without any state object.
 */
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/capsule/CapsuleSideStatus.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakePowerSource.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/SystemStatusProvider.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using Icon = SettingsHomeSideIcon;
using Content = CompactCapsuleContentLayout::SideStatusContent;

// A fixed zone keeps every expected time and date independent of the machine running the tests.
const StatusCalendar utc{QTimeZone::utc(), 2};

// Monday 2 March 2026, 09:00 UTC (the fourteenth day of the first lunar month).
QDateTime at(int hour, int minute, int second = 0, int ms = 0, QDate day = QDate(2026, 3, 2))
{
    return QDateTime(day, QTime(hour, minute, second, ms), QTimeZone::utc());
}

// Starts each test at 09:00 on a virtual wall clock. The clock is declared before the status, so
// the status schedules on it and is destroyed first.
class CapsuleSideStatusTest : public ::testing::Test {
protected:
    void SetUp() override { status.setCalendar(utc); }

    QString leftText() const { return status.left().statusText; }

    VirtualScheduler clock{true, at(9, 0)};
    CapsuleSideStatus status;
};

// What one side is expected to publish.
struct Expected {
    // Zone content and pill visibility are checked separately: a side can be clear and off the
    // pill while its symbol and text are still filled in.
    Content content;
    bool onPill;
    const char *symbol;
    QString text;
    QString meterLabel = {};
    QStringList network = {}; // side-zone up, down, pill up, down
};

void expectSide(const CapsuleSideContent &side, Icon icon, const Expected &e)
{
    EXPECT_EQ(side.icon, icon);
    EXPECT_EQ(side.zoneContent, e.content);
    EXPECT_EQ(side.showsOnPill, e.onPill);
    EXPECT_EQ(side.symbolName, QString::fromLatin1(e.symbol));
    EXPECT_EQ(side.statusText, e.text);
    EXPECT_EQ(side.accentColor, SideIcons::accentColor(icon));
    EXPECT_EQ(side.meterLabel, e.meterLabel);
    const QStringList network = {side.uploadText, side.downloadText, side.pillUploadText, side.pillDownloadText};
    // Cases that name no network figures expect four empty strings, so a figure left on a
    // non-network side fails the comparison.
    EXPECT_EQ(network, e.network.isEmpty() ? QStringList(4, QString()) : e.network);
}

// Each row picks two icons, applies its snapshots and states both published sides. An icon with
// nothing to show, such as mute while the sound is on, is clear and off the pill yet keeps its
// symbol and text.
TEST_F(CapsuleSideStatusTest, PublishesEachSideForTheChosenIconsAndSnapshots)
{
    WeatherSnapshot sunny;
    // Rounds up to the expected 22°.
    sunny.temperature = 21.5;
    // The surrounding space and newline must be trimmed, since the expected symbol name has
    // neither.
    sunny.symbolName = QStringLiteral(" cloud.sun.fill\n");
    DeviceInfoSnapshot busy;
    busy.cpuPercent = 50;
    busy.memoryPercent = 100;
    busy.diskPercent = 0;
    // The figures round differently by place: 999 bytes read 0K in the status text but 1K/s in the
    // side zone and 1K on the pill. A million bytes read 1.0M throughout, so the units are
    // decimal.
    busy.uploadBytesPerSecond = 999;
    busy.downloadBytesPerSecond = 1'000'000;
    PlaybackSnapshot song;
    song.appName = QStringLiteral("Music");
    song.title = QStringLiteral("Song");
    song.isLive = true;

    struct Case {
        const char *label;
        Icon left, right;
        std::function<void(CapsuleSideStatus &)> given;
        Expected expectedLeft, expectedRight;
    };
    const auto nothing = [](CapsuleSideStatus &) {};
    // The day's progress at 09:00 is 9 / 24 = 37.5 %, shown as 38%.
    const std::vector<Case> cases = {
        {"nothing known yet: no battery is shown", Icon::weather, Icon::battery, nothing,
         {Content::symbolAndText, true, "cloud.fill", "--°"},
         {Content::clear, false, "nosign", "无"}},
        {"no place yet and no battery", Icon::weather, Icon::battery,
         [](CapsuleSideStatus &s) { s.setWeather(WeatherSnapshot::locationUnknownState()); },
         {Content::symbolAndText, true, "location.slash.fill", "无地点"},
         {Content::clear, false, "nosign", "无"}},
        {"weather and a charging battery", Icon::weather, Icon::battery,
         [&](CapsuleSideStatus &s) {
             s.setWeather(sunny);
             // 80 percent uses the 75 percent battery symbol, while the text keeps the exact
             // figure.
             s.setBattery({80, true});
         },
         {Content::symbolAndText, true, "cloud.sun.fill", "22°"},
         {Content::symbolAndText, true, "battery.75percent", "80%"}},
        {"mute while the sound is on", Icon::mute, Icon::none, nothing,
         {Content::clear, false, "speaker.slash.fill", "静音"},
         {Content::clear, false, "nosign", "无"}},
        {"mute while muted", Icon::none, Icon::mute, [](CapsuleSideStatus &s) { s.setMuted(true); },
         {Content::clear, false, "nosign", "无"},
         {Content::symbolAndText, true, "speaker.slash.fill", "静音"}},
        {"processor and memory meters", Icon::cpu, Icon::memory, [&](CapsuleSideStatus &s) { s.setDeviceInfo(busy); },
         {Content::meter, true, "cpu.fill", "50%", "CPU"},
         {Content::meter, true, "memorychip.fill", "100%", "MEM"}},
        {"disk meter and network figures", Icon::disk, Icon::network,
         [&](CapsuleSideStatus &s) { s.setDeviceInfo(busy); },
         {Content::meter, true, "internaldrive.fill", "0%", "DSK"},
         {Content::network, true, "arrow.up.arrow.down", "↑0K ↓1.0M", {}, {"1K/s", "1.0M/s", "1K", "1.0M"}}},
        {"clock and lunar date", Icon::clock, Icon::lunar, nothing,
         {Content::symbolAndText, true, "clock.fill", "09:00"},
         {Content::symbolAndText, true, "moon.stars.fill", "正/十四"}},
        {"date and weekday", Icon::date, Icon::weekday, nothing,
         {Content::symbolAndText, true, "calendar", "3/2"},
         {Content::symbolAndText, true, "calendar.circle.fill", "周一"}},
        {"music and the day's progress", Icon::music, Icon::dayProgress,
         [&](CapsuleSideStatus &s) { s.setPlayback(song); },
         {Content::symbolAndText, true, "music.note", "Song"},
         {Content::symbolAndText, true, "sun.max.fill", "38%"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new state per row keeps snapshots of one case from leaking into the next.
        CapsuleSideStatus fresh;
        fresh.setCalendar(utc);
        fresh.setSideIcons(c.left, c.right);
        // Data arrives after the icons were chosen, so the setters themselves have to republish
        // the sides.
        c.given(fresh);
        expectSide(fresh.left(), c.left, c.expectedLeft);
        expectSide(fresh.right(), c.right, c.expectedRight);
    }

    // The weather without a place says how to set one, the same advice as the
    // weather card gives for that state (without a location service, only
    // the place set by hand); live weather says nothing.
    CapsuleSideStatus noPlace;
    noPlace.setSideIcons(Icon::weather, Icon::battery);
    const std::vector<std::pair<const char *, WeatherSnapshot>> noPlaceStates = {
        {"location service off", WeatherSnapshot::locationServicesOff()},
        {"location refused", WeatherSnapshot::locationDenied()},
        {"no location service", WeatherSnapshot::locationUnknownState()},
        {"nothing found", WeatherSnapshot::locationNotFound()},
    };
    // All four states share one short text; only the tooltip, taken from the state's detail, tells
    // them apart.
    for (const auto &[label, state] : noPlaceStates) {
        SCOPED_TRACE(label);
        noPlace.setWeather(state);
        EXPECT_EQ(noPlace.left().statusText, QStringLiteral("无地点"));
        EXPECT_EQ(noPlace.left().toolTip, state.detail);
    }
    // The loop leaves its last state in place, the one where nothing was found, and this check
    // relies on that order.
    EXPECT_EQ(noPlace.left().toolTip, QString::fromUtf8(WeatherSnapshot::manualPlaceAdvice) + QStringLiteral("后重试"));
    noPlace.setWeather(WeatherSnapshot::locationUnknownState());
    EXPECT_EQ(noPlace.left().toolTip, QString::fromUtf8(WeatherSnapshot::manualPlaceAdvice));
    EXPECT_FALSE(noPlace.left().toolTip.contains(QStringLiteral("GeoClue")));
    noPlace.setWeather(WeatherSnapshot::locationServicesOff());
    EXPECT_EQ(noPlace.left().toolTip, QString::fromUtf8(WeatherSnapshot::noPlaceAdvice));
    // A missing place still counts as something to show, whereas an unknown battery does not, so
    // only the left side is on the pill.
    EXPECT_EQ(noPlace.pillContent(), CompactCapsuleContentLayout::PillStatusContent::leftOnly);
    noPlace.setWeather(sunny);
    noPlace.setBattery({80, false});
    EXPECT_TRUE(noPlace.left().toolTip.isEmpty());
    EXPECT_EQ(noPlace.pillContent(), CompactCapsuleContentLayout::PillStatusContent::both);
}

// Switching custom icons off hides the stored choices without losing them; switching them on again
// brings back whatever is stored by then.
TEST_F(CapsuleSideStatusTest, FollowsTheSettingsAndTheCustomIconSwitch)
{
    QTemporaryDir dir;
    // The defaults live in a temporary folder, so the test neither reads nor alters real settings.
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    settings.general().setShowCustomCompactIcons(true);
    settings.home().setCompactLeftSideIcon(Icon::clock);
    settings.home().setCompactRightSideIcon(Icon::battery);
    status.setSettings(&settings);
    // The spy is attached after the settings, so its count leaves out the initial takeover.
    QSignalSpy changes(&status, &CapsuleSideStatus::contentChanged);
    EXPECT_EQ(status.leftIcon(), Icon::clock);
    EXPECT_EQ(status.rightIcon(), Icon::battery);

    settings.general().setShowCustomCompactIcons(false);
    EXPECT_EQ(status.leftIcon(), Icon::none);
    EXPECT_EQ(status.rightIcon(), Icon::none);
    EXPECT_EQ(status.pillContent(), CompactCapsuleContentLayout::PillStatusContent::idleDot);
    // Both icons vanish at once, yet that is a single change signal.
    EXPECT_EQ(changes.size(), 1);

    settings.home().setCompactRightSideIcon(Icon::cpu); // stored, still hidden
    EXPECT_EQ(status.rightIcon(), Icon::none);
    settings.general().setShowCustomCompactIcons(true);
    EXPECT_EQ(status.rightIcon(), Icon::cpu);
    EXPECT_EQ(status.right().meterLabel, QStringLiteral("CPU"));
    // Only the switch added a signal; storing the processor icon while hidden added none.
    EXPECT_EQ(changes.size(), 2);

    // The settings are local to this test while the status belongs to the fixture and lives
    // longer, so it is detached before they go. Detaching keeps the icons shown at that moment.
    status.setSettings(nullptr);
    settings.home().setCompactLeftSideIcon(Icon::weather);
    EXPECT_EQ(status.leftIcon(), Icon::clock) << "a detached state no longer follows the settings";
}

TEST_F(CapsuleSideStatusTest, FollowsThePublishedSnapshotsOfItsProviders)
{
    FakePowerSource power;
    power.sources = {{40.0, 100.0, PowerSourceDescription::State::batteryPower}};
    // The provider starts without a snapshot, so attaching it shows no battery until the first
    // refresh reads the 40 of 100 in the power source.
    BatteryProvider battery(std::nullopt, &power);
    FakeAudioOutputMute mute;
    SystemStatusProvider systemStatus(&mute);
    DeviceInfoSnapshot seeded;
    seeded.cpuPercent = 7;
    // Seeded before it is attached, to show that attaching takes over an existing snapshot without
    // waiting for a change.
    DeviceInfoProvider deviceInfo(seeded);

    status.setSideIcons(Icon::battery, Icon::mute);
    status.setBatteryProvider(&battery);
    status.setSystemStatusProvider(&systemStatus);
    status.setDeviceInfoProvider(&deviceInfo);
    EXPECT_EQ(status.context().deviceInfo.cpuPercent, 7) << "the provider's current snapshot is read at once";
    EXPECT_EQ(status.left().zoneContent, Content::clear) << "no battery known: none shown";

    battery.refresh();
    EXPECT_EQ(leftText(), QStringLiteral("40%"));
    EXPECT_EQ(status.pillContent(), CompactCapsuleContentLayout::PillStatusContent::leftOnly);

    systemStatus.start();
    // The report travels from the fake through the provider to the right side, which turns the
    // pill from left only to both.
    mute.report(true);
    EXPECT_EQ(status.right().zoneContent, Content::symbolAndText);
    EXPECT_EQ(status.pillContent(), CompactCapsuleContentLayout::PillStatusContent::both);
    systemStatus.stop();

    status.setBatteryProvider(nullptr);
    // The source now holds 90 percent and the provider does read it, but the detached status must
    // stay at 40.
    power.sources = {{90.0, 100.0, PowerSourceDescription::State::acPower}};
    battery.refresh();
    EXPECT_EQ(leftText(), QStringLiteral("40%")) << "a detached provider keeps its last snapshot shown";
}

// ---- refreshing on the clock ---------------------------------------------------

TEST_F(CapsuleSideStatusTest, SchedulesNothingWhileNoShownTextFollowsTheClock)
{
    // Sunrise is included on purpose: it shows a time, but its text comes from data and does not
    // move with the clock.
    for (auto [left, right] : {std::pair{Icon::battery, Icon::weather}, std::pair{Icon::none, Icon::none},
                               std::pair{Icon::sunrise, Icon::windDirection}, std::pair{Icon::cpu, Icon::network}}) {
        SCOPED_TRACE(toRaw(left).toStdString() + "/" + toRaw(right).toStdString());
        status.setSideIcons(left, right);
        // Created after the icons are set, so the change of icons is not counted, only what three
        // days of virtual time bring about.
        QSignalSpy changes(&status, &CapsuleSideStatus::contentChanged);
        EXPECT_EQ(clock.pendingCount(), 0);
        clock.advance(3 * 86400);
        EXPECT_EQ(changes.size(), 0);
    }
}

// The wake-up is aimed at the next full minute of the wall clock, not at a minute after the icon
// was chosen.
TEST_F(CapsuleSideStatusTest, TheClockTurnsOverAtEachMinuteBoundaryAndNeverBetween)
{
    // The wall clock has to be set before the icon, since the first wake-up is worked out when the
    // icon is chosen: from 09:00:30 it is 30 s away.
    clock.setWallClock(at(9, 0, 30));
    status.setSideIcons(Icon::clock, Icon::battery);
    QSignalSpy changes(&status, &CapsuleSideStatus::contentChanged);
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_DOUBLE_EQ(clock.nextDueTime() - clock.now(), 30.0);

    // One millisecond short of the minute the old text must still stand, so waking early would
    // fail here.
    clock.advance(29.999);
    EXPECT_EQ(leftText(), QStringLiteral("09:00"));
    clock.advance(0.001);
    EXPECT_EQ(leftText(), QStringLiteral("09:01"));
    EXPECT_EQ(changes.size(), 1);

    // Ten more minutes: one wake-up, one change per minute.
    for (int minute = 2; minute <= 11; ++minute) {
        // After every wake-up the next one is a full 60 s off, which shows that no drift builds
        // up.
        EXPECT_DOUBLE_EQ(clock.nextDueTime() - clock.now(), 60.0);
        clock.advance(60);
        EXPECT_EQ(leftText(), QStringLiteral("09:%1").arg(minute, 2, 10, QLatin1Char('0')));
    }
    // One change at 09:01 plus ten for 09:02 to 09:11.
    EXPECT_EQ(changes.size(), 11);
    EXPECT_EQ(clock.pendingCount(), 1);
}

// The first wake-up is the nearer of the next text change and the catch-up interval.
TEST_F(CapsuleSideStatusTest, ProgressAndDateTextsWakeWhenTheyTurnOverOrToCatchUp)
{
    struct Case {
        const char *label;
        Icon icon;
        QDateTime start;
        // Day progress is 33,264 - 32,400 = 864 s from its turn and wakes exactly then. Midnight
        // is 15 hours away for the date, so the catch-up interval comes first; from 23:50 it is
        // only 600 s away and is used directly.
        double firstWake; // seconds
        QDateTime turnsAt;
        QString before, after;
    };
    const std::vector<Case> cases = {
        // 37.5 % at 09:00; 38.5 % of a day is 33,264 s after midnight.
        {"day progress", Icon::dayProgress, at(9, 0), 864, at(9, 14, 24), "38%", "39%"},
        {"date at midnight", Icon::date, at(9, 0), CapsuleSideStatus::catchUpInterval,
         at(0, 0, 0, 0, QDate(2026, 3, 3)), "3/2", "3/3"},
        {"weekday at midnight", Icon::weekday, at(23, 50), 600, at(0, 0, 0, 0, QDate(2026, 3, 3)), "周一", "周二"},
        {"tomorrow's date at midnight", Icon::calendar, at(23, 59, 59, 500), 0.5, at(0, 0, 0, 0, QDate(2026, 3, 3)),
         "3/3", "3/4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A scheduler of its own gives each case its start time; the state created after it runs
        // on this one, not on the fixture's clock.
        VirtualScheduler local(true, c.start);
        CapsuleSideStatus s;
        s.setCalendar(utc);
        s.setSideIcons(c.icon, Icon::none);
        QSignalSpy changes(&s, &CapsuleSideStatus::contentChanged);
        EXPECT_NEAR(local.nextDueTime() - local.now(), c.firstWake, 1e-6);
        // The virtual time starts at zero, so the seconds from the start to the turn can be passed
        // on as an absolute time.
        const double turn = double(c.start.msecsTo(c.turnsAt)) / 1000.0;
        local.advanceTo(turn - 0.001);
        EXPECT_EQ(s.left().statusText, c.before);
        local.advanceTo(turn);
        EXPECT_EQ(s.left().statusText, c.after);
        // The date case wakes many times to catch up before midnight, but a wake-up that finds the
        // same text must not signal a change.
        EXPECT_EQ(changes.size(), 1);
    }
}

// Moving the wall clock does not move the pending wake-up, which counts in scheduler time. The
// stale date stays until the catch-up wake-up reads the wall clock again.
TEST_F(CapsuleSideStatusTest, AClockSetForwardIsCaughtUpWithinAQuarterHour)
{
    status.setSideIcons(Icon::date, Icon::none);
    clock.advance(60);
    // The machine slept through the night: the wall clock is a day later.
    clock.setWallClock(at(8, 0, 0, 0, QDate(2026, 3, 3)));
    EXPECT_EQ(leftText(), QStringLiteral("3/2"));
    // The wake-up was set 60 s before the jump, so a full interval from here is certain to pass
    // it.
    clock.advance(CapsuleSideStatus::catchUpInterval);
    EXPECT_EQ(leftText(), QStringLiteral("3/3"));
}

// While inactive the wake-up is cancelled and the text may go stale; activating must refresh at
// once as well as schedule again.
TEST_F(CapsuleSideStatusTest, AnInactiveStateSchedulesNothingAndCatchesUpWhenShown)
{
    status.setSideIcons(Icon::clock, Icon::none);
    status.setActive(false);
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(125);
    EXPECT_EQ(leftText(), QStringLiteral("09:00"));
    status.setActive(true);
    EXPECT_EQ(leftText(), QStringLiteral("09:02"));
    // The wall clock stands at 09:02:05 after 125 s, which leaves 55 s to the next minute.
    EXPECT_DOUBLE_EQ(clock.nextDueTime() - clock.now(), 55.0);
}

// A battery snapshot republishes its side, but the refresh due at 09:01 must stay the only one and
// keep its time.
TEST_F(CapsuleSideStatusTest, SnapshotsLeaveThePendingClockRefreshAlone)
{
    status.setSideIcons(Icon::clock, Icon::battery);
    const double due = clock.nextDueTime();
    clock.advance(20);
    status.setBattery({55, false});
    EXPECT_EQ(status.right().statusText, QStringLiteral("55%"));
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_DOUBLE_EQ(clock.nextDueTime(), due);
}

// Guards the split between icons that follow the clock and those that do not: an icon wrongly left
// out of the first group would keep a stale text, because nothing would wake it.
TEST(CapsuleSideStatusRules, TextsOfIconsThatDoNotFollowTheClockNeverChangeWithTheDate)
{
    SideStatusContext context;
    // Real values let the battery and weather texts be compared as more than placeholders.
    context.battery.percent = 64;
    context.weather.temperature = 3;
    // The dates cover both ends of a day, the last day of a year and a later year, so a text
    // depending on time, day, month or year would differ in at least one.
    const QList<QDateTime> dates = {at(0, 0), at(9, 41, 7), at(23, 59, 59, 999), at(12, 0, 0, 0, QDate(2026, 12, 31)),
                                    at(6, 30, 0, 0, QDate(2027, 7, 14))};
    // Runs over the whole enumeration, so a newly added icon is checked without touching this
    // test.
    for (Icon icon : allCasesArray<SettingsHomeSideIcon>()) {
        if (CapsuleSideStatus::followsClock(icon))
            continue;
        SCOPED_TRACE(toRaw(icon).toStdString());
        const QString first = SideIcons::statusText(icon, dates.first(), context, utc);
        for (const QDateTime &date : dates)
            EXPECT_EQ(SideIcons::statusText(icon, date, context, utc), first);
        // An empty result means that there is no moment to wake for, in line with the constant
        // text above.
        EXPECT_FALSE(CapsuleSideStatus::nextTextChange(icon, context, dates.first(), utc, 900));
    }
}

} // namespace
