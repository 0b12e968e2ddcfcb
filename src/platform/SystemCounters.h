#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The machine's raw counters behind the device readings: processor ticks per
// core, physical and available memory, the capacity of the volume that holds
// the user's home folder, and byte totals per network interface.
//
// Every reader answers nullopt when the system cannot be read. Readers keep no
// state and may be called from any thread.

// Tick counters of one processor core since boot.
struct CpuCoreTicks {
    quint64 user = 0;
    quint64 system = 0;
    quint64 nice = 0;
    quint64 idle = 0;

    friend bool operator==(const CpuCoreTicks &, const CpuCoreTicks &) = default;
};

struct MemoryCounters {
    quint64 physicalBytes = 0;
    quint64 availableBytes = 0;
};

struct VolumeCapacity {
    // Total size in bytes; not positive when the volume reports none.
    qint64 totalBytes = 0;
    // Bytes an ordinary user may still write; absent when not reported.
    std::optional<qint64> availableBytes;
};

// Byte totals of one network interface since it came up.
struct InterfaceByteCount {
    QString name;
    quint64 received = 0;
    quint64 sent = 0;

    friend bool operator==(const InterfaceByteCount &, const InterfaceByteCount &) = default;
};

class SystemCounters {
public:
    virtual ~SystemCounters() = default;

    // One entry per core, in the system's order.
    virtual std::optional<std::vector<CpuCoreTicks>> cpuCoreTicks() const = 0;
    virtual std::optional<MemoryCounters> memoryCounters() const = 0;
    virtual std::optional<VolumeCapacity> homeVolumeCapacity() const = 0;
    // Every interface that carries outside traffic (loopback excluded).
    virtual std::optional<std::vector<InterfaceByteCount>> interfaceByteCounts() const = 0;

    // The machine's own counters.
    static std::unique_ptr<SystemCounters> create();
};
