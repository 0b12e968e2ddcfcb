#pragma once

#include "platform/SystemCounters.h"

#include <QMutex>

// Counters for tests: each reader answers the value the test set (nullopt
// means the system could not be read) and counts its calls. Safe to read from
// a worker thread while the test holds no reference into it.
class FakeSystemCounters final : public SystemCounters {
public:
    std::optional<std::vector<CpuCoreTicks>> cpuCoreTicks() const override
    {
        QMutexLocker lock(&m_mutex);
        ++cpuReads;
        return cpu;
    }
    std::optional<MemoryCounters> memoryCounters() const override
    {
        QMutexLocker lock(&m_mutex);
        ++memoryReads;
        return memory;
    }
    std::optional<VolumeCapacity> homeVolumeCapacity() const override
    {
        QMutexLocker lock(&m_mutex);
        ++diskReads;
        return disk;
    }
    std::optional<std::vector<InterfaceByteCount>> interfaceByteCounts() const override
    {
        QMutexLocker lock(&m_mutex);
        ++networkReads;
        return network;
    }

    std::optional<std::vector<CpuCoreTicks>> cpu;
    std::optional<MemoryCounters> memory;
    std::optional<VolumeCapacity> disk;
    std::optional<std::vector<InterfaceByteCount>> network;

    mutable int cpuReads = 0;
    mutable int memoryReads = 0;
    mutable int diskReads = 0;
    mutable int networkReads = 0;

private:
    mutable QMutex m_mutex;
};
