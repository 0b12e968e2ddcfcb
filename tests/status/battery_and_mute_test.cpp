/*
 * Checks how battery readings and the state of a mute switch become the snapshots that two
 * providers publish. Battery capacities are first passed straight to readSnapshot, from fake
 * sources and from a fake sysfs tree; after that the providers are taken through start, polling
 * and stop. Time comes from a VirtualScheduler, so polls happen when a test calls advance() and no
 * real waiting is needed. Signal spies count snapshotChanged, which is how the tests tell a new
 * reading from a repeated one.
 */
#include "foundation/Scheduler.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/linux/LinuxPowerSource.h"
#include "platform/testing/FakePowerSource.h"
#include "status/BatteryProvider.h"
#include "status/SystemStatusProvider.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using State = PowerSourceDescription::State;

// Each source holds the current capacity, the maximum capacity and the power state. The expected
// snapshot holds the percentage, empty when no source is usable, and a flag that is true for a
// usable source on external power.
struct ReadCase {
    const char *label;
    std::vector<PowerSourceDescription> sources;
    BatterySnapshot expected;
};

// A source is usable when both capacities are present, the current one is a number and the maximum
// is not 0. The first such source decides alone: 10 of 0 is passed over, and 30 of 60 then gives
// 50. The percentage is held within 100 and rounded half up, so 1 of 200 is 0.5 and becomes 1.
TEST(BatteryProvider, ReadsTheFirstSourceWithAUsableCapacity)
{
    // Comparisons with NaN are false, so an ordinary range check can let it through; that is why
    // it has a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ReadCase> cases = {
        {"no battery", {}, {std::nullopt, false}},
        {"95 of 100 on external power", {{95.0, 100.0, State::acPower}}, {95, true}},
        {"101 of 100 is clamped", {{101.0, 100.0, State::batteryPower}}, {100, false}},
        {"empty battery", {{0.0, 100.0, State::batteryPower}}, {0, false}},
        {"2 of 3 rounds to 67", {{2.0, 3.0, State::batteryPower}}, {67, false}},
        {"1 of 200 rounds half up to 1", {{1.0, 200.0, State::acPower}}, {1, true}},
        {"state unknown is not charging", {{50.0, 100.0, State::unknown}}, {50, false}},
        {"maximum 0 is skipped for the next source",
         {{10.0, 0.0, State::acPower}, {30.0, 60.0, State::batteryPower}},
         {50, false}},
        {"missing capacities are skipped",
         {{std::nullopt, 100.0, State::acPower}, {40.0, std::nullopt, State::acPower}},
         {std::nullopt, false}},
        {"a capacity that is not a number is skipped", {{nan, 100.0, State::acPower}}, {std::nullopt, false}},
        {"later sources are not looked at",
         {{20.0, 100.0, State::batteryPower}, {90.0, 100.0, State::acPower}},
         {20, false}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.label);
        FakePowerSource source;
        source.sources = c.sources;
        EXPECT_EQ(BatteryProvider::readSnapshot(source), c.expected);
    }
}

TEST(BatteryProvider, ReadsAFakePowerSupplyTree)
{
    QTemporaryDir root;
    // SysfsPowerSource takes a root directory, so the usual sysfs path can be laid out below a
    // temporary one.
    const QString battery = root.filePath(QStringLiteral("sys/class/power_supply/BAT0/"));
    TestSupport::writeFile(battery + QStringLiteral("type"), "Battery\n");
    // 20000000 of 30000000 is 66.7 percent, which rounds to 67. The values end in a newline, as
    // sysfs files do, and the parser has to accept that.
    TestSupport::writeFile(battery + QStringLiteral("energy_now"), "20000000\n");
    TestSupport::writeFile(battery + QStringLiteral("energy_full"), "30000000\n");
    // "Full" must set the flag just as external power does.
    TestSupport::writeFile(battery + QStringLiteral("status"), "Full\n");
    const SysfsPowerSource source(root.path());
    EXPECT_EQ(BatteryProvider::readSnapshot(source), (BatterySnapshot{67, true}));

    // The adapter is online here, yet the flag is expected to be false: without a battery there is
    // no percentage and the flag stays off.
    QTemporaryDir desktop;
    TestSupport::writeFile(desktop.filePath(QStringLiteral("sys/class/power_supply/AC/type")), "Mains\n");
    TestSupport::writeFile(desktop.filePath(QStringLiteral("sys/class/power_supply/AC/online")), "1\n");
    EXPECT_EQ(BatteryProvider::readSnapshot(SysfsPowerSource(desktop.path())), (BatterySnapshot{std::nullopt, false}))
        << "a machine without a battery";
}

TEST(BatteryProvider, PollsEvery30SecondsWhileStartedAndPublishesOnlyChanges)
{
    // The clock is not passed to the provider, yet its pending count includes the provider's
    // timer. Create it before the provider starts.
    VirtualScheduler clock;
    FakePowerSource source;
    source.setBattery(80, 100, State::batteryPower);
    // The initial 90 differs from the 80 in the source, so the first reading is a change and gets
    // published.
    BatteryProvider provider(BatterySnapshot{90, false}, &source);
    QSignalSpy published(&provider, &BatteryProvider::snapshotChanged);

    EXPECT_EQ(source.readCount, 0) << "constructing reads nothing";
    provider.start();
    EXPECT_EQ(source.readCount, 1);
    EXPECT_EQ(provider.snapshot(), (BatterySnapshot{80, false}));
    EXPECT_EQ(published.count(), 1);

    provider.start(); // refreshes, keeps one timer
    EXPECT_EQ(source.readCount, 2);
    EXPECT_EQ(clock.pendingCount(), 1);

    // Both starts happened at the same virtual time, so the first poll is due 30 seconds after
    // either: none at 29.9, one after another 0.1.
    clock.advance(29.9);
    EXPECT_EQ(source.readCount, 2);
    clock.advance(0.1);
    EXPECT_EQ(source.readCount, 3);
    EXPECT_EQ(published.count(), 1) << "an unchanged reading publishes nothing";

    // Level and power state change together and must arrive as one signal, not two.
    source.setBattery(81, 100, State::acPower);
    clock.advance(30);
    EXPECT_EQ(source.readCount, 4);
    EXPECT_EQ(provider.snapshot(), (BatterySnapshot{81, true}));
    EXPECT_EQ(published.count(), 2);

    provider.stop();
    // 120 seconds would hold four polls if the timer were still running.
    clock.advance(120);
    EXPECT_EQ(source.readCount, 4);
    EXPECT_EQ(provider.snapshot(), (BatterySnapshot{81, true})) << "stopping keeps the last reading";

    provider.start(); // refreshes at once and polls again
    EXPECT_EQ(source.readCount, 5);
    // The new period counts from the restart, so one poll falls in these 30 seconds.
    clock.advance(30);
    EXPECT_EQ(source.readCount, 6);
}

TEST(SystemStatusProvider, ReadsAtOnceThenPollsEvery2SecondsAndFollowsReports)
{
    VirtualScheduler clock;
    FakeAudioOutputMute mute;
    // Set before the provider exists, so the "not muted" below shows that the constructor does not
    // read the switch and that start() does.
    mute.report(true);
    SystemStatusProvider provider(&mute);
    QSignalSpy published(&provider, &SystemStatusProvider::snapshotChanged);
    EXPECT_FALSE(provider.snapshot().isMuted) << "created not muted";

    provider.start();
    EXPECT_TRUE(provider.snapshot().isMuted);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(clock.nextDueTime() - clock.now(), 2);
    provider.start();
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_EQ(published.count(), 1);

    // The clock is not advanced here, so the change must come from the report and not from a poll.
    mute.report(false); // the sound system reports a change
    EXPECT_FALSE(provider.snapshot().isMuted);
    EXPECT_EQ(published.count(), 2);

    // Ten seconds cover five polls. One pending entry afterwards shows that polling goes on
    // without timers piling up.
    clock.advance(10);
    EXPECT_EQ(published.count(), 2) << "unchanged polls publish nothing";
    EXPECT_EQ(clock.pendingCount(), 1);

    provider.stop();
    EXPECT_EQ(clock.pendingCount(), 0);
    // Stopping has to end the reports as well as the timer, or this one would change the snapshot.
    mute.report(true);
    EXPECT_FALSE(provider.snapshot().isMuted) << "a stopped provider keeps its last value";
}

TEST(SystemStatusProvider, SetsTheSwitchOnlyWhereItCanBeSet)
{
    FakeAudioOutputMute mute;
    SystemStatusProvider provider(&mute);
    // Setting goes through to the switch without start() having been called.
    provider.setMuted(true);
    EXPECT_TRUE(mute.isMuted());
    provider.setMuted(false);
    EXPECT_FALSE(mute.isMuted());

    mute.hasSettableDevice = false;
    provider.setMuted(true);
    EXPECT_FALSE(mute.isMuted()) << "a switch that cannot be set keeps its state";

    // With no switch passed in, setMuted() has nothing to act on and start() leaves the default
    // snapshot in place.
    SystemStatusProvider withoutSwitch;
    withoutSwitch.setMuted(true);
    withoutSwitch.start();
    EXPECT_FALSE(withoutSwitch.snapshot().isMuted) << "without a switch nothing is read or set";
}

} // namespace
