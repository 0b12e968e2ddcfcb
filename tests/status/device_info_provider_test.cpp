/*
 * Tests the sampling of CPU, memory, disk and network figures at three levels. Some cases hand
 * fixed counters straight to the provider's static calculations and compare the results. Others
 * drive a whole provider, where start or refresh gives a pass to a sample runner, the pass reads
 * the counters, and its delivered result updates the snapshot. Those use a virtual clock, so time
 * moves only when the test advances it, and with the next-turn runner a result is visible only
 * after the clock has run its pending work. The last cases use the provider's own thread pool
 * runner and real time, including destruction in the middle of a pass.
 */
#include "platform/linux/ProcSystemCounters.h"
#include "platform/testing/FakeSystemCounters.h"
#include "status/DeviceInfoProvider.h"
#include "status/status_test_support.h"
#include "support/TestSupport.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Metric = DeviceInfoMetric;

// Builds one per-core line of /proc/stat. The kernel's field order is user, nice, system, idle and
// then further counters, so nice and everything after idle are fixed at 0 and a core's total is
// simply user + system + idle.
QByteArray statLine(int core, quint64 user, quint64 system, quint64 idle)
{
    // Chained arg calls fill the lowest place marker left, so the order of the calls must stay
    // core, user, system, idle.
    return QStringLiteral("cpu%1 %2 0 %3 %4 0 0 0 0 0 0\n").arg(core).arg(user).arg(system).arg(idle).toLatin1();
}

// Builds the text of /proc/net/dev: two header lines, a loopback line and one line per given
// interface. The loopback totals are the same in each text, so they add no difference between two
// samples.
QByteArray netDev(const std::vector<InterfaceByteCount> &interfaces)
{
    QByteArray text = "Inter-|   Receive                            |  Transmit\n"
                      " face |bytes    packets errs drop fifo frame compressed multicast|bytes\n"
                      "    lo: 999999 1 0 0 0 0 0 0 999999 1 0 0 0 0 0 0\n";
    // Received bytes are the first field after the colon and sent bytes the ninth, so seven zeros
    // must stand between them.
    for (const InterfaceByteCount &i : interfaces)
        text += QStringLiteral("%1: %2 0 0 0 0 0 0 0 %3 0 0 0 0 0 0 0\n").arg(i.name).arg(i.received).arg(i.sent).toLatin1();
    return text;
}

// A fake /proc tree read by the real reader.
class FakeProcTree {
public:
    // Both root arguments point into the temporary folder, so nothing is read from the machine's
    // real /proc and the tests give the same numbers anywhere.
    FakeProcTree() : counters(root.path(), root.path()) {}
    void write(const char *file, const QByteArray &text) { TestSupport::writeFile(root.filePath(QLatin1String(file)), text); }

    // Declared before the reader, because members are built in this order: the folder's path must
    // exist when the reader is constructed, and the folder is removed only after the reader is
    // gone.
    QTemporaryDir root;
    ProcSystemCounters counters;
};

// Walks one provider through successive samples, where each step relies on the baseline left by
// the step before. The provider is never started, so advancing the clock only changes the time
// between samples and runs no pass by itself.
TEST(DeviceInfoProvider, SamplesAFakeProcTree)
{
    VirtualScheduler clock;
    FakeProcTree proc;
    NextTurnSampleRunner runner;
    DeviceInfoSnapshot initial;
    // A value other than the default 0, so that a kept initial value can be told apart from a
    // computed 0.
    initial.cpuPercent = 7;
    DeviceInfoProvider provider(initial, &proc.counters, &runner);

    proc.write("proc/stat", statLine(0, 100, 100, 800) + statLine(1, 100, 100, 800));
    // Used memory is total less available: (1000 - 250) / 1000 = 75%. Counting from MemFree would
    // give 99% instead.
    proc.write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n");
    proc.write("proc/net/dev", netDev({{"eth0", 1000, 2000}}));
    provider.refresh(Metric::cpu | Metric::memory | Metric::network);
    // The runner reads the files inside refresh but delivers on the next turn, so the snapshot is
    // still the old one until this call.
    clock.runPending();
    EXPECT_EQ(provider.snapshot().cpuPercent, 7) << "the first CPU sample has no baseline";
    EXPECT_EQ(provider.snapshot().memoryPercent, 75);
    EXPECT_EQ(provider.snapshot().uploadBytesPerSecond, 0u) << "the first network sample has no baseline";

    // Core 0: 50 busy of 100 ticks; core 1: 100 busy of 100.
    proc.write("proc/stat", statLine(0, 130, 120, 850) + statLine(1, 160, 140, 800));
    // eth0 moved 3000 down and 6000 up in 3 s; wlan0 appeared with its
    // lifetime total, which must not count as throughput.
    proc.write("proc/net/dev", netDev({{"eth0", 4000, 8000}, {"wlan0", 5'000'000'000, 7'000'000'000}}));
    // The clock must move between the two network samples, because the byte difference is divided
    // by the elapsed time: (4000 - 1000) / 3 = 1000 down and (8000 - 2000) / 3 = 2000 up.
    clock.advance(3);
    provider.refresh(Metric::cpu | Metric::network);
    clock.runPending();
    // The total is the mean of the cores: (50 + 100) / 2 = 75.
    EXPECT_EQ(provider.snapshot().cpuPercent, 75);
    EXPECT_EQ(provider.snapshot().downloadBytesPerSecond, 1000u);
    EXPECT_EQ(provider.snapshot().uploadBytesPerSecond, 2000u);

    // eth0's counter was reset (the interface went down and up): it
    // contributes 0; wlan0 moved 600 down and 300 up in 3 s.
    proc.write("proc/net/dev", netDev({{"eth0", 10, 20}, {"wlan0", 5'000'000'600, 7'000'000'300}}));
    // Another 3 s, counted from the previous network sample: 600 / 3 = 200 down and 300 / 3 = 100
    // up. Had the reset eth0 been counted as a difference, 10 - 4000 would have gone negative or
    // wrapped round.
    clock.advance(3);
    provider.refresh(Metric::network);
    clock.runPending();
    EXPECT_EQ(provider.snapshot().downloadBytesPerSecond, 200u);
    EXPECT_EQ(provider.snapshot().uploadBytesPerSecond, 100u);

    // Unreadable files keep the previous values.
    QFile::remove(proc.root.filePath(QStringLiteral("proc/meminfo")));
    QFile::remove(proc.root.filePath(QStringLiteral("proc/stat")));
    provider.refresh(Metric::cpu | Metric::memory);
    clock.runPending();
    EXPECT_EQ(provider.snapshot().cpuPercent, 75);
    EXPECT_EQ(provider.snapshot().memoryPercent, 75);
}

// Calls the CPU calculation directly with a baseline and a fallback of 9. The fallback differs
// from the computed results, so each expectation shows which path was taken.
TEST(DeviceInfoProvider, CpuSamplers)
{
    FakeSystemCounters counters;
    const std::vector<DeviceInfoCPUCoreLoad> before{{10, 10, 0, 80}, {10, 10, 0, 80}};

    // The first core has not moved at all, so its total difference is 0 and must not be divided
    // by. The second gained 50 busy and 50 idle ticks, which is 50%, and the mean is (0 + 50) / 2
    // = 25.
    counters.cpu = std::vector<DeviceInfoCPUCoreLoad>{{10, 10, 0, 80}, {60, 10, 0, 130}};
    auto usage = DeviceInfoProvider::cpuUsagePercent(counters, before, 9);
    EXPECT_EQ(usage.percent, 25) << "an idle core counts as 0, the other is half busy";

    // The first core's counters fell and the second's stood still. Both count as 0, and the result
    // is a computed 0, not the fallback.
    counters.cpu = std::vector<DeviceInfoCPUCoreLoad>{{5, 5, 0, 70}, {10, 10, 0, 80}};
    EXPECT_EQ(DeviceInfoProvider::cpuUsagePercent(counters, before, 9).percent, 0) << "counters that went down";

    // One core now against two in the baseline: the cores can't be paired, so no percentage is
    // computed, but the new reading is returned for the next call to compare with.
    counters.cpu = std::vector<DeviceInfoCPUCoreLoad>{{20, 20, 0, 90}};
    usage = DeviceInfoProvider::cpuUsagePercent(counters, before, 9);
    EXPECT_EQ(usage.percent, 9) << "a changed core count gives the fallback";
    EXPECT_EQ(usage.loads.size(), 1u) << "and a new baseline";

    // An empty optional stands for a failed read. Unlike the changed core count, it must not
    // replace the baseline, or the next good sample would have nothing to compare with.
    counters.cpu.reset();
    usage = DeviceInfoProvider::cpuUsagePercent(counters, before, 9);
    EXPECT_EQ(usage.percent, 9);
    EXPECT_EQ(usage.loads, before) << "an unreadable system keeps the old baseline";
}

// Used space is total less available, held between 0 and the total. For the first case 1000G -
// 250G = 750G, or 75%. Without a total above 0 there is nothing to divide by, and the fallback's
// values come back unchanged.
TEST(DeviceInfoProvider, DiskUsage)
{
    FakeSystemCounters counters;
    // Only the percentage and the used text are set. The total text keeps the snapshot's default,
    // which the fallback cases expect to be "--".
    DeviceInfoSnapshot fallback;
    fallback.diskPercent = 12;
    fallback.usedDiskText = QStringLiteral("x");
    struct Case {
        const char *label;
        // An empty optional means the volume could not be read at all. A volume whose available
        // capacity alone is missing is a different case and counts as full.
        std::optional<VolumeCapacity> volume;
        int percent;
        const char *used;
        const char *total;
    };
    const Case cases[] = {
        {"quarter free", VolumeCapacity{1'000'000'000'000, 250'000'000'000}, 75, "750G", "1.0T"},
        {"no available capacity: all used", VolumeCapacity{500'000'000'000, std::nullopt}, 100, "500G", "500G"},
        {"available above total", VolumeCapacity{100'000'000'000, 200'000'000'000}, 0, "0G", "100G"},
        {"negative available counts as 0", VolumeCapacity{100'000'000'000, -5}, 100, "100G", "100G"},
        {"no total: the fallback", VolumeCapacity{0, 10}, 12, "x", "--"},
        {"unreadable: the fallback", std::nullopt, 12, "x", "--"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        counters.disk = c.volume;
        const auto disk = DeviceInfoProvider::diskUsage(counters, fallback);
        EXPECT_EQ(disk.percent, c.percent);
        EXPECT_EQ(disk.usedText, QLatin1String(c.used));
        EXPECT_EQ(disk.totalText, QLatin1String(c.total));
    }
}

TEST(DeviceInfoProvider, FormattedBytes)
{
    // Units are decimal: 1G is 10^9 bytes. Gigabytes are rounded to whole numbers, so 499.6 gives
    // 500G. The switch to terabytes comes at 999G, not 1000G, so 998.6 still prints as 999G while
    // 999 prints as 1.0T. Terabytes carry one decimal at first, and 9.96 shows as 10.0T because
    // the format is chosen before rounding; 12.4 has lost its decimal.
    const std::vector<std::pair<quint64, const char *>> cases = {
        {0, "0G"},
        {499'600'000'000, "500G"},
        {998'400'000'000, "998G"},
        {998'600'000'000, "999G"},
        {999'000'000'000, "1.0T"},
        {1'500'000'000'000, "1.5T"},
        {9'960'000'000'000, "10.0T"},
        {12'400'000'000'000, "12T"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(DeviceInfoProvider::formattedBytes(bytes), QLatin1String(text)) << bytes;
}

TEST(DeviceInfoProvider, NetworkSpeedWithoutBaselineOrTimeIsZero)
{
    FakeSystemCounters counters;
    counters.network = std::vector<InterfaceByteCount>{{"eth0", 5000, 5000}};
    // The earlier sample: 1000 bytes each way, taken at second 10. The calls below pass the
    // current time as their last argument.
    const DeviceInfoNetworkSample previous{{{"eth0", 1000, 1000}}, 10};

    // Now equals the sample's time, so the elapsed time is 0. The result is 0 rather than a
    // division by zero, and it is not the fallback of 7 either.
    auto speed = DeviceInfoProvider::networkSpeed(counters, previous, 7, 7, 10);
    EXPECT_EQ(speed.upload, 0u) << "no time passed";
    // Two seconds later the counters are 4000 bytes higher: 4000 / 2 = 2000 each way.
    speed = DeviceInfoProvider::networkSpeed(counters, previous, 7, 7, 12);
    EXPECT_EQ(speed.upload, 2000u);
    EXPECT_EQ(speed.download, 2000u);

    counters.network.reset();
    // The fallback rates are upload first, then download. They differ here so that swapping them
    // would fail the test.
    speed = DeviceInfoProvider::networkSpeed(counters, previous, 7, 8, 12);
    EXPECT_EQ(speed.upload, 7u) << "unreadable counters keep the fallback rates";
    EXPECT_EQ(speed.download, 8u);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(speed.sample);
    EXPECT_EQ(speed.sample->date, 10) << "and the previous sample";
}

// ---- timing ------------------------------------------------------------------

class DeviceInfoTiming : public ::testing::Test {
protected:
    // Gives each metric something readable. The provider member is already built when this body
    // runs, which is fine because it reads no counters until it is started or refreshed.
    DeviceInfoTiming()
    {
        counters.cpu = std::vector<DeviceInfoCPUCoreLoad>{{1, 1, 1, 1}};
        counters.memory = MemoryCounters{1000, 500};
        counters.disk = VolumeCapacity{1'000'000'000'000, 500'000'000'000};
        counters.network = std::vector<InterfaceByteCount>{{"eth0", 0, 0}};
    }

    // The member order matters. The clock comes first so that it is installed for the provider's
    // whole life, and the provider comes last so that it is destroyed before the counters and the
    // runner it points to.
    VirtualScheduler clock;
    FakeSystemCounters counters;
    NextTurnSampleRunner runner;
    DeviceInfoProvider provider{std::nullopt, &counters, &runner};
};

// Neither a provider that was not started nor one started with an empty set may sample, and the
// empty set must leave no timer behind on the clock.
TEST_F(DeviceInfoTiming, NothingWantedSamplesNothing)
{
    clock.advance(600);
    EXPECT_EQ(runner.passes, 0);
    provider.start({});
    clock.advance(600);
    EXPECT_EQ(runner.passes, 0);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(DeviceInfoTiming, EveryThreeSecondsWhileCpuMemoryOrNetworkIsWanted)
{
    // Single metrics are wrapped in the flags type so that the list has one element type. The last
    // entry shows that the disk together with a fast metric follows the 3-second rhythm.
    for (DeviceInfoMetrics metrics : {DeviceInfoMetrics(Metric::cpu), DeviceInfoMetrics(Metric::memory),
                                      DeviceInfoMetrics(Metric::network), Metric::disk | Metric::network}) {
        SCOPED_TRACE(int(metrics));
        // The fixture lives through all rounds of the loop, so the count starts over for each one.
        runner.passes = 0;
        provider.start(metrics);
        EXPECT_EQ(provider.currentTimerInterval(), 3.0);
        // The runner counts a pass inside run, so no turn of the clock is needed before this
        // check.
        EXPECT_EQ(runner.passes, 1) << "a first start samples at once";
        clock.advance(30);
        // One pass at the start and 30 / 3 = 10 from the timer.
        EXPECT_EQ(runner.passes, 11);
        provider.stop();
        clock.advance(30);
        EXPECT_EQ(runner.passes, 11) << "stopped";
    }
}

TEST_F(DeviceInfoTiming, EverySixtySecondsForTheDiskAlone)
{
    provider.start(Metric::disk);
    EXPECT_EQ(provider.currentTimerInterval(), 60.0);
    clock.runPending();
    EXPECT_EQ(counters.diskReads, 1);
    // Stops one second short of the minute, so the next single second shows that the timer fires
    // at 60 and not before.
    clock.advance(59);
    EXPECT_EQ(runner.passes, 1);
    clock.advance(1);
    EXPECT_EQ(runner.passes, 2);
    EXPECT_EQ(counters.diskReads, 2);
    EXPECT_EQ(counters.cpuReads + counters.memoryReads + counters.networkReads, 0) << "only what is asked for";

    // Now 70 s after the start, with the last disk reading at 60 s.
    clock.advance(10);
    provider.start(Metric::disk | Metric::cpu); // the 60-second timer is replaced
    EXPECT_EQ(provider.currentTimerInterval(), 3.0);
    EXPECT_EQ(runner.passes, 3) << "an added metric samples at once";
    clock.advance(3);
    EXPECT_EQ(runner.passes, 4);
    EXPECT_EQ(counters.diskReads, 2) << "the disk is read at most once a minute";
    // The passes now fall at 70, 73, 76 and so on. At 118 s the disk reading is 58 s old and is
    // left alone; the pass at 121 s finds it 61 s old and reads again.
    clock.advance(48);
    EXPECT_EQ(counters.diskReads, 3);
}

TEST_F(DeviceInfoTiming, AddingAndRemovingMetricsKeepsTheTimer)
{
    provider.start(Metric::cpu);
    clock.advance(1);
    // The first timer is due 3 s after the start, which is 2 s from here. The value is kept to
    // show that later start calls do not push it back.
    const double due = clock.nextDueTime();
    EXPECT_EQ(runner.passes, 1);

    provider.start(Metric::cpu | Metric::network);
    EXPECT_EQ(runner.passes, 2) << "one immediate refresh for the added metric";
    // The result of the extra pass is itself queued on the clock. It has to be delivered first, or
    // nextDueTime would report it instead of the timer.
    clock.runPending();
    EXPECT_EQ(clock.nextDueTime(), due) << "the timer is kept";
    EXPECT_EQ(counters.networkReads, 1);

    provider.start(Metric::cpu);
    EXPECT_EQ(runner.passes, 2) << "removing a metric samples nothing";
    EXPECT_EQ(clock.nextDueTime(), due);

    // The network baseline was dropped: bytes moved meanwhile do not count
    // when network comes back.
    counters.network = std::vector<InterfaceByteCount>{{"eth0", 90'000, 90'000}};
    clock.advance(5);
    // Measured against the old baseline, 90,000 bytes over the 5 s since the last network sample
    // would show as 18,000 per second.
    provider.start(Metric::cpu | Metric::network);
    clock.runPending();
    EXPECT_EQ(provider.snapshot().downloadBytesPerSecond, 0u);
}

// Adding a metric samples at once, but a disk that was read recently is skipped even then. The age
// limit for this lies between the 10 s and 20 s tried here, well below the minute that applies to
// regular passes.
TEST_F(DeviceInfoTiming, ANewlyAddedDiskIsForcedOnlyWhenItsLastReadingIsOld)
{
    provider.start(Metric::cpu | Metric::disk);
    clock.runPending();
    EXPECT_EQ(counters.diskReads, 1);

    clock.advance(5);
    provider.start(Metric::cpu);
    clock.advance(5);
    provider.start(Metric::cpu | Metric::disk); // last disk reading 10 s old
    clock.runPending();
    EXPECT_EQ(counters.diskReads, 1);

    provider.start(Metric::cpu);
    clock.advance(10);
    // The once-a-minute rule alone would not allow this read yet, so it can only come from
    // forcing.
    provider.start(Metric::cpu | Metric::disk); // 20 s old
    clock.runPending();
    EXPECT_EQ(counters.diskReads, 2);
}

TEST(DeviceInfoProvider, RequestsDuringAPassBecomeOneFollowUp)
{
    // The clock is not advanced in this test, so the disk reading stays 0 s old and a second read
    // can only come from a forced request. No timer fires either.
    VirtualScheduler clock;
    FakeSystemCounters counters;
    counters.disk = VolumeCapacity{1'000'000'000'000, 0};
    ManualSampleRunner runner;
    DeviceInfoProvider provider(std::nullopt, &counters, &runner);

    provider.refresh(Metric::disk);
    runner.completeNext();
    EXPECT_EQ(counters.diskReads, 1);

    // This pass stays in the runner. The two requests after it find it unfinished and are merged:
    // their metrics are joined, and one forced request is enough to force the follow-up.
    provider.refresh(Metric::memory);
    provider.refresh(Metric::cpu, false);
    provider.refresh(Metric::disk, true);
    ASSERT_EQ(runner.jobs.size(), 1u);
    // Delivering the result makes the provider queue the follow-up, which is why the queue holds
    // one job again afterwards.
    runner.completeNext();
    ASSERT_EQ(runner.jobs.size(), 1u) << "exactly one follow-up";
    runner.completeNext();
    EXPECT_TRUE(runner.jobs.empty());
    EXPECT_EQ(counters.cpuReads, 1);
    EXPECT_EQ(counters.memoryReads, 1);
    EXPECT_EQ(counters.diskReads, 2) << "the follow-up forces the disk although it was just read";
    // The available capacity is 0, so the whole volume counts as used.
    EXPECT_EQ(provider.snapshot().diskPercent, 100);

    // While started the follow-up samples the active metrics.
    provider.start(Metric::network);
    // The CPU request arrives during the network pass of start. Its follow-up reads the network,
    // the only active metric, so the CPU count stays at 1.
    provider.refresh(Metric::cpu);
    runner.completeNext();
    runner.completeNext();
    EXPECT_EQ(counters.networkReads, 2);
    EXPECT_EQ(counters.cpuReads, 1);
}

TEST(DeviceInfoProvider, APassThatEndsAfterStopPublishesNothing)
{
    VirtualScheduler clock;
    FakeSystemCounters counters;
    counters.memory = MemoryCounters{1000, 100};
    ManualSampleRunner runner;
    DeviceInfoProvider provider(std::nullopt, &counters, &runner);
    QSignalSpy published(&provider, &DeviceInfoProvider::snapshotChanged);

    provider.start(Metric::memory);
    provider.stop();
    // The pass still reads the counters after stop. Only its result is dropped, so the memory
    // value stays at its default of 0.
    runner.completeNext();
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(provider.snapshot().memoryPercent, 0);

    // A refresh works without start. The stopped pass must no longer count as running, or this
    // request would wait for a result that has already been dropped.
    provider.refresh(Metric::memory);
    EXPECT_EQ(runner.jobs.size(), 1u) << "the stale pass no longer blocks new ones";
    runner.completeNext();
    // (1000 - 100) / 1000 = 90%.
    EXPECT_EQ(provider.snapshot().memoryPercent, 90);
    EXPECT_EQ(published.count(), 1);
    provider.refresh(Metric::memory);
    runner.completeNext();
    EXPECT_EQ(published.count(), 1) << "an unchanged snapshot is not published again";
}

TEST(DeviceInfoProvider, ThreadPoolRunnerDeliversOnTheMainThread)
{
    FakeSystemCounters counters;
    counters.memory = MemoryCounters{1000, 400};
    // Without a runner argument the provider uses its thread pool runner. No virtual clock is
    // installed here, so the result arrives in real time.
    DeviceInfoProvider provider(std::nullopt, &counters);
    QSignalSpy published(&provider, &DeviceInfoProvider::snapshotChanged);
    provider.refresh(Metric::memory);
    // The wait runs the event loop, which the posted result needs in order to arrive.
    ASSERT_TRUE(published.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(provider.snapshot().memoryPercent, 60);
}

// Counters whose every read takes a while, as /proc or a home folder on a
// slow mount can. Each read says when it starts, reads the object's own
// fields at its end (freed memory there is a fault under the sanitizer) and
// counts reads that began or ended after the object was destroyed, in a
// record that outlives it.
class SlowCounters final : public SystemCounters {
public:
    // Shared by the test and the counters through a shared pointer. The flag and the count are
    // atomic because the test's thread destroys the object while a pool thread may be reading.
    struct Record {
        QSemaphore readStarted;
        std::atomic<bool> destroyed = false;
        std::atomic<int> readsAfterDestruction = 0;
    };

    explicit SlowCounters(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    // The body of a destructor runs before the members are destroyed, so the flag is up before any
    // field goes away.
    ~SlowCounters() override { m_record->destroyed = true; }

    std::optional<std::vector<CpuCoreTicks>> cpuCoreTicks() const override { return slowly(m_cpu); }
    std::optional<MemoryCounters> memoryCounters() const override { return slowly(m_memory); }
    std::optional<VolumeCapacity> homeVolumeCapacity() const override { return slowly(m_disk); }
    std::optional<std::vector<InterfaceByteCount>> interfaceByteCounts() const override { return slowly(m_network); }

private:
    template <typename T>
    std::optional<T> slowly(const T &value) const
    {
        // A local copy keeps the record alive during the sleep, even if this object and its own
        // pointer are destroyed meanwhile.
        const std::shared_ptr<Record> record = m_record;
        if (record->destroyed)
            ++record->readsAfterDestruction;
        // Released at the start of the read, so the test can act while the read is still sleeping.
        record->readStarted.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (record->destroyed)
            ++record->readsAfterDestruction;
        // Copies from the object's own field after the sleep. This is the access that must not
        // happen once the object is gone.
        return value;
    }

    std::shared_ptr<Record> m_record;
    std::vector<CpuCoreTicks> m_cpu{{10, 10, 0, 80}, {20, 20, 0, 60}};
    MemoryCounters m_memory{1000, 400};
    VolumeCapacity m_disk{1000, 500};
    std::vector<InterfaceByteCount> m_network{{QStringLiteral("eth0"), 1000, 2000}};
};

// The owner of a provider destroys it and then its counters while a pass on
// the thread pool is still reading them (a test ending, the application
// quitting): the pass must not read them any more.
TEST(DeviceInfoProvider, CountersMayGoRightAfterTheProviderWhileAPassRuns)
{
    for (int round = 0; round < 3; ++round) {
        // Each round has its own record, so neither the flag nor the semaphore carries over from
        // the round before.
        auto record = std::make_shared<SlowCounters::Record>();
        auto counters = std::make_unique<SlowCounters>(record);
        auto provider = std::make_unique<DeviceInfoProvider>(std::nullopt, counters.get());
        // Four metrics at 60 ms or more per read leave plenty of the pass to run when the provider
        // is destroyed.
        provider->refresh(Metric::cpu | Metric::memory | Metric::disk | Metric::network);
        ASSERT_TRUE(record->readStarted.tryAcquire(1, TestSupport::eventBoundMs)) << "the pass never started";
        // The provider holds a bare pointer to the counters. Once this call returns, no read may
        // touch them again, because the next line frees them.
        provider.reset();
        counters.reset();
        // The count is final only when the pool is idle; checked earlier, it could miss a late
        // read.
        ASSERT_TRUE(TestSupport::waitForBackgroundWork(TestSupport::eventBoundMs));
        EXPECT_EQ(record->readsAfterDestruction.load(), 0) << "round " << round;
        // What the finished pass posted back finds no provider.
        QCoreApplication::processEvents();
    }
}

} // namespace

