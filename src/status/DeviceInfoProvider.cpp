/*
 * Samples processor, memory, disk and network use on a timer and publishes a snapshot when it
 * differs from the last one. A refresh hands copies of the snapshot and sample state to the
 * runner; samplePass reads the counters through the gate, and finishRefresh stores what comes
 * back. Requests made while a refresh is outstanding merge into one follow-up. Processor and
 * network figures are differences between two passes, so the state carries their baselines along.
 * A token ties each result to its refresh, so one that arrives after a stop is dropped.
 */
#include "status/DeviceInfoProvider.h"
#include "foundation/WorkThreads.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

class ThreadPoolSampleRunner final : public DeviceSampleRunner {
public:
    void run(std::function<DeviceInfoSampleResult()> pass, QObject *receiver,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        // The receiver may be destroyed while the pass runs, so the task holds a guarded pointer
        // and tests it only in the queued call.
        QPointer<QObject> guard(receiver);
        WorkThreads::pool().start([pass = std::move(pass), guard, deliver = std::move(deliver)]() {
            DeviceInfoSampleResult result = pass();
            QObject *home = QCoreApplication::instance();
            if (!home)
                return;
            // The call is queued on the application object, not the receiver, which may already be
            // gone when the pass ends. Delivery thus runs on the application object's thread.
            QMetaObject::invokeMethod(
                home,
                [guard, deliver, result = std::move(result)]() mutable {
                    if (guard)
                        deliver(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
};

// Rounds halves away from zero and keeps the value inside 0…100.
int roundedPercent(double value)
{
    // Converting a NaN or an infinity to int is undefined, and clamp would let a NaN through.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 100.0));
}

quint64 roundedRate(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    const double rounded = std::round(value);
    // As a double this literal is 2^64, one more than the largest quint64, so equality must
    // saturate as well; converting it would be undefined.
    if (rounded >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(rounded);
}

} // namespace

// The provider's counters as its passes reach them. Every read runs under
// the lock; the provider's destructor takes the lock (waiting for a read in
// progress) and closes the gate, after which a pass still running reads
// nothing and keeps its fallback values.
struct DeviceCounterGate {
    std::mutex lock;
    // Read and written under the lock; null makes every gated read return nothing.
    const SystemCounters *counters = nullptr;
};

namespace {

// What a sample pass reads: the gated counters, owned with the task.
class GatedCounters final : public SystemCounters {
public:
    explicit GatedCounters(std::shared_ptr<DeviceCounterGate> gate) : m_gate(std::move(gate)) {}

    std::optional<std::vector<CpuCoreTicks>> cpuCoreTicks() const override
    {
        return read([](const SystemCounters &counters) { return counters.cpuCoreTicks(); });
    }
    std::optional<MemoryCounters> memoryCounters() const override
    {
        return read([](const SystemCounters &counters) { return counters.memoryCounters(); });
    }
    std::optional<VolumeCapacity> homeVolumeCapacity() const override
    {
        return read([](const SystemCounters &counters) { return counters.homeVolumeCapacity(); });
    }
    std::optional<std::vector<InterfaceByteCount>> interfaceByteCounts() const override
    {
        return read([](const SystemCounters &counters) { return counters.interfaceByteCounts(); });
    }

private:
    // The return type is spelled out from the reader's because the nullopt branch could not be
    // deduced with it. The lock is held through the reader's call, not just the pointer test, so
    // the destructor cannot return in the middle of a read.
    template <typename Read>
    auto read(Read reader) const -> decltype(reader(std::declval<const SystemCounters &>()))
    {
        std::lock_guard guard(m_gate->lock);
        if (!m_gate->counters)
            return std::nullopt;
        return reader(*m_gate->counters);
    }

    std::shared_ptr<DeviceCounterGate> m_gate;
};

} // namespace

DeviceSampleRunner &DeviceSampleRunner::threadPool()
{
    static ThreadPoolSampleRunner runner;
    return runner;
}

DeviceInfoProvider::DeviceInfoProvider(std::optional<DeviceInfoSnapshot> initialSnapshot,
                                       const SystemCounters *counters, DeviceSampleRunner *runner, QObject *parent)
    : QObject(parent),
      m_counters(counters),
      m_counterGate(std::make_shared<DeviceCounterGate>()),
      m_runner(runner ? runner : &DeviceSampleRunner::threadPool()),
      m_snapshot(initialSnapshot.value_or(DeviceInfoSnapshot{}))
{
    // Passes reach the counters through the gate; m_counters itself only tells refresh whether
    // there is anything to read.
    m_counterGate->counters = counters;
}

DeviceInfoProvider::~DeviceInfoProvider()
{
    // May block for the length of one counter read. The gate is shared with the tasks, so it
    // outlives the provider for passes still running.
    std::lock_guard guard(m_counterGate->lock);
    m_counterGate->counters = nullptr;
}

// ---- lifecycle -------------------------------------------------------------

void DeviceInfoProvider::start(DeviceInfoMetrics metrics)
{
    if (!metrics) {
        stop();
        return;
    }
    const bool hadTimer = m_hasTimer;
    const DeviceInfoMetrics previous = m_activeMetrics;
    m_activeMetrics = metrics;

    // A baseline kept while its metric is off would make the first figure after its return an
    // average over the whole gap.
    if (!metrics.testFlag(DeviceInfoMetric::cpu))
        m_sampleState.cpuLoads.clear();
    if (!metrics.testFlag(DeviceInfoMetric::network))
        m_sampleState.networkSample.reset();

    const double now = Scheduler::instance().now();
    const bool diskAdded = metrics.testFlag(DeviceInfoMetric::disk) && !previous.testFlag(DeviceInfoMetric::disk);
    // A newly added disk metric skips the usual minimum age between disk reads, unless the last
    // one is more recent than addedDiskForceAge.
    const bool forceDisk = diskAdded
        && (!m_sampleState.lastDiskSampleDate || now - *m_sampleState.lastDiskSampleDate >= addedDiskForceAge);

    const double interval = metrics == DeviceInfoMetrics(DeviceInfoMetric::disk) ? diskOnlyInterval : fastInterval;
    // With an unchanged interval the running timer is left alone, so repeated calls to start do
    // not keep pushing the next tick back.
    if (!m_hasTimer || m_currentTimerInterval != interval) {
        m_currentTimerInterval = interval;
        m_hasTimer = true;
        scheduleTick();
    }

    // Only newly added metrics call for a read at once: going from cpu to cpu and disk refreshes,
    // going back waits for the tick.
    const bool added = (metrics & ~previous) != DeviceInfoMetrics();
    if (!hadTimer || added)
        refresh(metrics, forceDisk);
}

void DeviceInfoProvider::stop()
{
    m_timer.cancel();
    m_hasTimer = false;
    m_currentTimerInterval.reset();
    m_activeMetrics = {};
    // Outdates the pass in flight: finishRefresh will ignore its result, so the in-flight flag can
    // be cleared here and a later start need not wait for it.
    ++m_refreshTaskToken;
    m_refreshInFlight = false;
    m_pendingRefreshMetrics.reset();
    m_pendingForceDiskRefresh = false;
    // The disk date is kept, so a quick restart does not by itself force another disk read.
    m_sampleState.cpuLoads.clear();
    m_sampleState.networkSample.reset();
}

void DeviceInfoProvider::scheduleTick()
{
    const double interval = m_currentTimerInterval.value_or(fastInterval);
    m_timer.set(Scheduler::instance().after(interval, this, [this] {
        if (!m_hasTimer)
            return;
        // Armed before refreshing, since a runner that delivers at once lets an observer call
        // stop() inside refresh; arming afterwards would revive the timer.
        scheduleTick();
        if (m_activeMetrics)
            refresh(m_activeMetrics, false);
    }));
}

void DeviceInfoProvider::refresh(DeviceInfoMetrics metrics, bool forceDiskRefresh)
{
    if (!metrics || !m_counters)
        return;
    if (m_refreshInFlight) {
        // Requests are united, not queued: memory and then disk during one pass become a single
        // follow-up, forced if either asked for it.
        m_pendingRefreshMetrics = m_pendingRefreshMetrics.value_or(DeviceInfoMetrics()) | metrics;
        m_pendingForceDiskRefresh = m_pendingForceDiskRefresh || forceDiskRefresh;
        return;
    }
    // The pass may run on another thread, so it gets copies and never touches the provider's
    // members.
    const DeviceInfoSnapshot fallback = m_snapshot;
    DeviceInfoSampleState state = m_sampleState;
    const double now = Scheduler::instance().now();
    const quint64 token = ++m_refreshTaskToken;
    m_refreshInFlight = true;

    m_runner->run(
        [gate = m_counterGate, fallback, state = std::move(state), metrics, now, forceDiskRefresh]() mutable {
            return samplePass(GatedCounters(gate), fallback, std::move(state), metrics, now, forceDiskRefresh);
        },
        this, [this, token](DeviceInfoSampleResult result) { finishRefresh(token, std::move(result)); });
}

void DeviceInfoProvider::finishRefresh(quint64 token, DeviceInfoSampleResult result)
{
    if (token != m_refreshTaskToken)
        return;
    m_sampleState = std::move(result.state);
    // Cleared before the signal so that an observer's refresh starts a pass instead of being left
    // pending.
    m_refreshInFlight = false;
    if (!(result.snapshot == m_snapshot)) {
        m_snapshot = std::move(result.snapshot);
        emit snapshotChanged(m_snapshot);
    }
    // An observer may have stopped the provider, which drops the follow-up.
    if (m_pendingRefreshMetrics) {
        // The pending request is taken out before refreshing. While the provider is active its
        // current metrics replace the pending ones, so a metric switched off meanwhile is not
        // read; pending ones count for refreshes made without a start.
        const DeviceInfoMetrics pending = *std::exchange(m_pendingRefreshMetrics, std::nullopt);
        const bool force = std::exchange(m_pendingForceDiskRefresh, false);
        refresh(m_activeMetrics ? m_activeMetrics : pending, force);
    }
    // A follow-up started above sets the flag again, which postpones the signal until that pass
    // has finished.
    if (!m_refreshInFlight)
        emit refreshSettled();
}

// ---- the sample pass ---------------------------------------------------------

DeviceInfoSampleResult DeviceInfoProvider::samplePass(const SystemCounters &counters,
                                                      const DeviceInfoSnapshot &fallback,
                                                      DeviceInfoSampleState state, DeviceInfoMetrics metrics,
                                                      double now, bool forceDiskRefresh)
{
    // Starting from the fallback lets metrics that are not sampled in this pass keep their last
    // values.
    DeviceInfoSnapshot snapshot = fallback;

    if (metrics.testFlag(DeviceInfoMetric::cpu)) {
        CpuUsage usage = cpuUsagePercent(counters, state.cpuLoads, fallback.cpuPercent);
        snapshot.cpuPercent = usage.percent;
        state.cpuLoads = std::move(usage.loads);
    } else {
        state.cpuLoads.clear();
    }

    if (metrics.testFlag(DeviceInfoMetric::memory))
        snapshot.memoryPercent = memoryUsagePercent(counters, fallback.memoryPercent);

    if (metrics.testFlag(DeviceInfoMetric::disk)
        && (forceDiskRefresh || !state.lastDiskSampleDate
            || now - *state.lastDiskSampleDate >= diskSampleMinimumAge)) {
        DiskUsage disk = diskUsage(counters, fallback);
        snapshot.diskPercent = disk.percent;
        snapshot.usedDiskText = std::move(disk.usedText);
        snapshot.totalDiskText = std::move(disk.totalText);
        // Set after a failed read too, so a volume that gives no capacity is not asked again on
        // every tick.
        state.lastDiskSampleDate = now;
    }

    if (metrics.testFlag(DeviceInfoMetric::network)) {
        NetworkSpeed speed = networkSpeed(counters, state.networkSample, fallback.uploadBytesPerSecond,
                                          fallback.downloadBytesPerSecond, now);
        snapshot.uploadBytesPerSecond = speed.upload;
        snapshot.downloadBytesPerSecond = speed.download;
        state.networkSample = std::move(speed.sample);
    } else {
        state.networkSample.reset();
    }

    return {std::move(snapshot), std::move(state)};
}

// ---- samplers ----------------------------------------------------------------

DeviceInfoProvider::CpuUsage DeviceInfoProvider::cpuUsagePercent(
    const SystemCounters &counters, const std::vector<DeviceInfoCPUCoreLoad> &previousLoads, int fallback)
{
    auto ticks = counters.cpuCoreTicks();
    // A failed read keeps the old baseline, so the next good one covers the longer span.
    if (!ticks || ticks->empty())
        return {fallback, previousLoads};
    std::vector<DeviceInfoCPUCoreLoad> loads = std::move(*ticks);
    // The first pass, or a changed number of cores, has nothing to compare with: the percentage
    // stays and the new ticks become the baseline.
    if (loads.size() != previousLoads.size())
        return {fallback, std::move(loads)};

    // A counter that went backwards counts as no progress; the unsigned subtraction would wrap to
    // a huge value.
    auto delta = [](quint64 now, quint64 before) { return now >= before ? now - before : 0; };
    double sum = 0;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const quint64 user = delta(loads[i].user, previousLoads[i].user);
        const quint64 system = delta(loads[i].system, previousLoads[i].system);
        const quint64 nice = delta(loads[i].nice, previousLoads[i].nice);
        const quint64 idle = delta(loads[i].idle, previousLoads[i].idle);
        const double total = double(user) + double(system) + double(nice) + double(idle);
        // Cores weigh the same however many ticks they report. One with 40 busy ticks of 100 and
        // one fully idle give (0.4 + 0) / 2 = 20 percent; a core without new ticks adds 0 but
        // still counts in the average.
        if (total > 0)
            sum += (total - double(idle)) / total;
    }
    return {roundedPercent(sum / double(loads.size()) * 100.0), std::move(loads)};
}

int DeviceInfoProvider::memoryUsagePercent(const SystemCounters &counters, int fallback)
{
    const auto memory = counters.memoryCounters();
    if (!memory || memory->physicalBytes == 0)
        return fallback;
    const double physical = double(memory->physicalBytes);
    // Capped so that more available than physical memory reads as 0 percent used; 4 of 16 GB
    // available gives 75.
    const double available = std::min(double(memory->availableBytes), physical);
    return roundedPercent((physical - available) / physical * 100.0);
}

DeviceInfoProvider::DiskUsage DeviceInfoProvider::diskUsage(const SystemCounters &counters,
                                                            const DeviceInfoSnapshot &fallback)
{
    const auto capacity = counters.homeVolumeCapacity();
    if (!capacity || capacity->totalBytes <= 0)
        return {fallback.diskPercent, fallback.usedDiskText, fallback.totalDiskText};
    const quint64 total = quint64(capacity->totalBytes);
    // Stays at the total when the available space is unknown, which reads as 100 percent used.
    quint64 used = total;
    if (capacity->availableBytes) {
        // A negative figure must become 0 before the cast, which would turn it into an enormous
        // amount.
        const quint64 available = quint64(std::max<qint64>(*capacity->availableBytes, 0));
        used = available > total ? 0 : total - available;
    }
    return {roundedPercent(double(used) / double(total) * 100.0), formattedBytes(used), formattedBytes(total)};
}

QString DeviceInfoProvider::formattedBytes(quint64 bytes)
{
    const double g = double(bytes) / 1e9;
    // The limit is 999 rather than 1000 so that rounding never yields "1000G": 998.7 gives "999G"
    // and 999.6 gives "1.0T".
    if (g < 999)
        return QString::number(static_cast<qint64>(std::round(g))) + QLatin1Char('G');
    const double t = g / 1000;
    if (t < 10)
        return QString::asprintf("%.1fT", t);
    return QString::number(static_cast<qint64>(std::round(t))) + QLatin1Char('T');
}

std::optional<std::vector<InterfaceByteCount>> DeviceInfoProvider::networkByteTotals(const SystemCounters &counters)
{
    return counters.interfaceByteCounts();
}

DeviceInfoProvider::NetworkSpeed DeviceInfoProvider::networkSpeed(
    const SystemCounters &counters, const std::optional<DeviceInfoNetworkSample> &previousSample,
    quint64 fallbackUpload, quint64 fallbackDownload, double now)
{
    auto totals = networkByteTotals(counters);
    // Keeping the previous sample lets the next successful read average over the whole time since
    // it.
    if (!totals)
        return {fallbackUpload, fallbackDownload, previousSample};

    DeviceInfoNetworkSample sample{std::move(*totals), now};
    const double seconds = previousSample ? now - previousSample->date : 0;
    // Without a baseline, or when the clock has not advanced, there is no rate to compute; the new
    // sample still becomes the baseline.
    if (!previousSample || !(seconds > 0) || !std::isfinite(seconds))
        return {0, 0, std::move(sample)};

    // Holds pointers into the previous sample, which must stay unchanged until the loop below
    // ends. Should a name occur twice, the later entry wins.
    QHash<QString, const InterfaceByteCount *> before;
    before.reserve(qsizetype(previousSample->interfaces.size()));
    for (const InterfaceByteCount &entry : previousSample->interfaces)
        before.insert(entry.name, &entry);

    double sent = 0;
    double received = 0;
    for (const InterfaceByteCount &entry : sample.interfaces) {
        const InterfaceByteCount *old = before.value(entry.name);
        // An interface that has just appeared has no baseline; counting its whole total would show
        // as a burst of traffic.
        if (!old)
            continue;
        // A counter that restarted adds nothing this time; each direction is judged on its own.
        if (entry.sent >= old->sent)
            sent += double(entry.sent - old->sent);
        if (entry.received >= old->received)
            received += double(entry.received - old->received);
    }
    // 3,000,000 more bytes sent over 2 seconds give 1,500,000 per second, summed over the
    // interfaces present in both samples.
    return {roundedRate(sent / seconds), roundedRate(received / seconds), std::move(sample)};
}
