#pragma once

#include "platform/SystemCounters.h"

#include <QString>

// Reads the counters from the kernel's text files and the file system:
// /proc/stat (per-core ticks), /proc/meminfo (MemTotal, MemAvailable),
// /proc/net/dev (per-interface byte totals, loopback excluded; only the
// interfaces with a /sys/class/net/<name>/device, plus wireless ones, when
// that folder exists) and statvfs of the home folder. `rootPath` prefixes
// the /proc and /sys paths so tests can point the reader at a fake tree;
// `homePath` is the folder whose volume is measured.
class ProcSystemCounters final : public SystemCounters {
public:
    explicit ProcSystemCounters(QString rootPath = QStringLiteral("/"), QString homePath = QString());

    std::optional<std::vector<CpuCoreTicks>> cpuCoreTicks() const override;
    std::optional<MemoryCounters> memoryCounters() const override;
    std::optional<VolumeCapacity> homeVolumeCapacity() const override;
    std::optional<std::vector<InterfaceByteCount>> interfaceByteCounts() const override;

    // Parsers of the files' contents, exposed for tests.
    static std::optional<std::vector<CpuCoreTicks>> parseStat(const QByteArray &text);
    static std::optional<MemoryCounters> parseMeminfo(const QByteArray &text);
    static std::optional<std::vector<InterfaceByteCount>> parseNetDev(const QByteArray &text);

private:
    std::optional<QByteArray> readProcFile(const char *relativePath) const;

    QByteArray m_root;
    QString m_home;
};
