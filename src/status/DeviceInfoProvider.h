#pragma once

#include "foundation/Scheduler.h"
#include "platform/SystemCounters.h"

#include <QFlags>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a user of the device readings asks to be sampled.
enum class DeviceInfoMetric : quint8 {
    cpu = 1,
    memory = 2,
    disk = 4,
    network = 8,
};
Q_DECLARE_FLAGS(DeviceInfoMetrics, DeviceInfoMetric)
Q_DECLARE_OPERATORS_FOR_FLAGS(DeviceInfoMetrics)

struct DeviceInfoSnapshot {
    int cpuPercent = 0;    // load over all cores, 0 to 100
    int memoryPercent = 0; // memory in use, 0 to 100
    int diskPercent = 0;   // used share of the home volume, 0 to 100
    QString usedDiskText = QStringLiteral("--");
    QString totalDiskText = QStringLiteral("--");
    quint64 uploadBytesPerSecond = 0;
    quint64 downloadBytesPerSecond = 0;

    friend bool operator==(const DeviceInfoSnapshot &, const DeviceInfoSnapshot &) = default;
};

// Tick counters of one core from the previous processor sample.
using DeviceInfoCPUCoreLoad = CpuCoreTicks;

// The byte totals of every interface at one moment (monotonic seconds).
struct DeviceInfoNetworkSample {
    std::vector<InterfaceByteCount> interfaces;
    double date = 0;
};

// What one sample pass hands to the next.
struct DeviceInfoSampleState {
    std::vector<DeviceInfoCPUCoreLoad> cpuLoads;
    std::optional<DeviceInfoNetworkSample> networkSample;
    std::optional<double> lastDiskSampleDate;
};

struct DeviceInfoSampleResult {
    DeviceInfoSnapshot snapshot;
    DeviceInfoSampleState state;
};

// Runs one sample pass away from the main thread and hands its result to
// `deliver` on the main thread, unless `receiver` is gone by then.
class DeviceSampleRunner {
public:
    virtual ~DeviceSampleRunner() = default;
    virtual void run(std::function<DeviceInfoSampleResult()> pass, QObject *receiver,
                     std::function<void(DeviceInfoSampleResult)> deliver) = 0;

    // The shared runner on Qt's global thread pool.
    static DeviceSampleRunner &threadPool();
};

struct DeviceCounterGate;

// Samples processor load, memory use, the home volume's use and network
// throughput, and publishes them as one snapshot.
//
// Users ask only for the metrics they show: while processor, memory or
// network are asked for, a sample is taken every 3 seconds; for the disk
// alone every 60 seconds; with nothing asked for, nothing runs. The disk is
// read at most once a minute unless a newly added disk request forces it.
// Each sample pass runs on the runner's thread with copies of the previous
// readings; its result is applied on the main thread only while it is
// current (a stop makes it stale), and only a changed snapshot is published.
// A pass reads the counters only while the provider lives: its destructor
// waits for a read in progress, and a pass still running after it reads
// nothing more, so the counters may go right after the provider.
// Requests that arrive while a pass runs are merged into one follow-up.
class DeviceInfoProvider : public QObject {
    Q_OBJECT
public:
    // `counters` (not owned, outliving the provider) is what it reads;
    // without them (the settings preview's) nothing is sampled. `runner`
    // (not owned) defaults to the thread pool.
    explicit DeviceInfoProvider(std::optional<DeviceInfoSnapshot> initialSnapshot = std::nullopt,
                                const SystemCounters *counters = nullptr, DeviceSampleRunner *runner = nullptr,
                                QObject *parent = nullptr);
    ~DeviceInfoProvider() override;

    const DeviceInfoSnapshot &snapshot() const { return m_snapshot; }
    DeviceInfoMetrics activeMetrics() const { return m_activeMetrics; }
    // The period of the running timer, absent while stopped.
    std::optional<double> currentTimerInterval() const { return m_currentTimerInterval; }
    bool isSampling() const { return m_refreshInFlight; }

    // Periodic sampling of `metrics`; an empty set stops.
    void start(DeviceInfoMetrics metrics);
    // Ends the timer and makes a running pass stale; the snapshot stays.
    void stop();
    // One sample of `metrics` now, merged with one in flight.
    void refresh(DeviceInfoMetrics metrics, bool forceDiskRefresh = false);

    static constexpr double fastInterval = 3;
    static constexpr double diskOnlyInterval = 60;
    static constexpr double diskSampleMinimumAge = 60;
    static constexpr double addedDiskForceAge = 15;

    // ---- samplers (any thread) ---------------------------------------------

    struct CpuUsage {
        int percent;
        std::vector<DeviceInfoCPUCoreLoad> loads;
    };
    // Busy share over all cores since `previousLoads`; the fallback on the
    // first sample, when the core count changed or when the counters cannot
    // be read (then the previous loads are kept).
    static CpuUsage cpuUsagePercent(const SystemCounters &counters,
                                    const std::vector<DeviceInfoCPUCoreLoad> &previousLoads, int fallback);
    // Memory in use: physical minus available, of physical.
    static int memoryUsagePercent(const SystemCounters &counters, int fallback);

    struct DiskUsage {
        int percent;
        QString usedText;
        QString totalText;
    };
    static DiskUsage diskUsage(const SystemCounters &counters, const DeviceInfoSnapshot &fallback);
    // Decimal units: "500G", "1.0T", "12T".
    static QString formattedBytes(quint64 bytes);

    static std::optional<std::vector<InterfaceByteCount>> networkByteTotals(const SystemCounters &counters);

    struct NetworkSpeed {
        quint64 upload;
        quint64 download;
        std::optional<DeviceInfoNetworkSample> sample;
    };
    // Bytes per second since `previousSample`, summed over the interfaces
    // present in both samples, each from its own previous count. An interface
    // that appeared, or whose counter went down (reset or wrapped),
    // contributes 0 to that sample. No baseline or no elapsed time gives 0.
    static NetworkSpeed networkSpeed(const SystemCounters &counters,
                                     const std::optional<DeviceInfoNetworkSample> &previousSample,
                                     quint64 fallbackUpload, quint64 fallbackDownload, double now);

    // One sample pass over copies of the provider's state.
    static DeviceInfoSampleResult samplePass(const SystemCounters &counters, const DeviceInfoSnapshot &fallback,
                                             DeviceInfoSampleState state, DeviceInfoMetrics metrics, double now,
                                             bool forceDiskRefresh);

signals:
    void snapshotChanged(const DeviceInfoSnapshot &snapshot);
    // A pass and every follow-up it chained have finished: nothing is
    // sampling any more.
    void refreshSettled();

private:
    void scheduleTick();
    void finishRefresh(quint64 token, DeviceInfoSampleResult result);

    const SystemCounters *m_counters;
    // The counters as the passes reach them, closed by the destructor.
    std::shared_ptr<DeviceCounterGate> m_counterGate;
    DeviceSampleRunner *m_runner;
    DeviceInfoSnapshot m_snapshot;

    TaskSlot m_timer;
    bool m_hasTimer = false;
    std::optional<double> m_currentTimerInterval;
    DeviceInfoMetrics m_activeMetrics;
    bool m_refreshInFlight = false;
    quint64 m_refreshTaskToken = 0;
    std::optional<DeviceInfoMetrics> m_pendingRefreshMetrics;
    bool m_pendingForceDiskRefresh = false;
    DeviceInfoSampleState m_sampleState;
};
