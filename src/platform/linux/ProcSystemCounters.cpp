/*
 * Reads system counters afresh on each call and keeps nothing between calls but the two paths set
 * at construction. The CPU, memory and network getters load a file through readProcFile() and pass
 * its text to a static parser, while the disk getter asks the file system directly. A source that
 * can't be read or understood gives nothing instead of zeros, so a caller can tell a failure from
 * an idle system.
 */
#include "platform/linux/ProcSystemCounters.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <limits>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The whole field must be a decimal number that fits 64 bits: "12kB", "-1", an empty field and an
// overflowing value are all refused.
std::optional<quint64> toUnsigned(QByteArrayView field)
{
    quint64 value = 0;
    const char *begin = field.data();
    const char *end = begin + field.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || field.isEmpty())
        return std::nullopt;
    return value;
}

// Fields of a line separated by runs of blanks.
QList<QByteArrayView> fields(QByteArrayView line)
{
    // The views point into the caller's text, which must outlive them. Blanks at either end add no
    // empty field: " a  b " gives "a" and "b".
    QList<QByteArrayView> out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.append(line.sliced(start, i - start));
    }
    return out;
}

// Calls fn with each line without its newline, including a last line that has none. Empty lines
// are passed on too, and a return inside fn skips just that line.
template <typename Fn>
void forEachLine(const QByteArray &text, Fn fn)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        fn(QByteArrayView(text.constData() + start, end - start));
        start = end + 1;
    }
}

} // namespace

std::unique_ptr<SystemCounters> SystemCounters::create()
{
    return std::make_unique<ProcSystemCounters>();
}

ProcSystemCounters::ProcSystemCounters(QString rootPath, QString homePath)
    : m_home(homePath.isEmpty() ? QDir::homePath() : std::move(homePath))
{
    if (rootPath.isEmpty())
        rootPath = QStringLiteral("/");
    // The relative paths are appended directly, so "/tmp/fake" must become "/tmp/fake/" to give
    // "/tmp/fake/proc/stat".
    if (!rootPath.endsWith(QLatin1Char('/')))
        rootPath += QLatin1Char('/');
    m_root = QFile::encodeName(rootPath);
}

std::optional<QByteArray> ProcSystemCounters::readProcFile(const char *relativePath) const
{
    // The kernel's files report size 0, so read until the end.
    const QByteArray path = m_root + relativePath;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.append(buffer, got);
        // Past 8 MiB reading stops and what was read so far is returned, possibly ending in the
        // middle of a line.
        if (data.size() > (8 << 20)) // not a counters file
            break;
    }
    ::close(fd);
    return data;
}

std::optional<std::vector<CpuCoreTicks>> ProcSystemCounters::parseStat(const QByteArray &text)
{
    // "cpuN user nice system idle iowait irq softirq steal guest guest_nice";
    // the summary line "cpu" is skipped. Time waiting for input counts as
    // idle; interrupt and stolen time count as system time. Guest time is
    // already counted in user and nice time.
    std::vector<CpuCoreTicks> cores;
    bool malformed = false;
    forEachLine(text, [&](QByteArrayView line) {
        // The fourth character separates "cpu0" from the summary line, which has a blank there.
        // The size is tested first so that line[3] exists.
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            return;
        const auto f = fields(line);
        // The name and the first four counters are required. Later columns may be missing and then
        // count as 0.
        if (f.size() < 5) {
            malformed = true;
            return;
        }
        quint64 v[8] = {};
        for (int i = 0; i < 8 && i + 1 < f.size(); ++i) {
            const auto parsed = toUnsigned(f[i + 1]);
            if (!parsed) {
                malformed = true;
                return;
            }
            v[i] = *parsed;
        }
        CpuCoreTicks core;
        core.user = v[0];
        core.nice = v[1];
        // "cpu0 100 5 30 800 20 2 3 1 0 0" gives user 100, nice 5, system 30+2+3+1 = 36 and idle
        // 800+20 = 820.
        core.system = v[2] + v[5] + v[6] + v[7];
        core.idle = v[3] + v[4];
        cores.push_back(core);
    });
    // One bad core line discards the whole reading, because leaving out that core would shift the
    // position of those after it.
    if (malformed || cores.empty())
        return std::nullopt;
    return cores;
}

std::optional<MemoryCounters> ProcSystemCounters::parseMeminfo(const QByteArray &text)
{
    std::optional<quint64> total;
    std::optional<quint64> available;
    forEachLine(text, [&](QByteArrayView line) {
        const bool isTotal = line.startsWith("MemTotal:");
        const bool isAvailable = line.startsWith("MemAvailable:");
        if (!isTotal && !isAvailable)
            return;
        const auto f = fields(line);
        if (f.size() < 2)
            return;
        // 2048 kB becomes 2097152 bytes. A value above 2^54-1 would lose bits in the shift, so it
        // is capped at the largest 64-bit number.
        auto value = toUnsigned(f[1]);
        if (!value)
            return;
        // Values are in kibibytes ("kB").
        const quint64 bytes = *value > (~quint64(0) >> 10) ? ~quint64(0) : *value << 10;
        (isTotal ? total : available) = bytes;
    });
    // Both values are needed; a kernel that reports no MemAvailable gives nothing, and no estimate
    // is made from other lines.
    if (!total || !available)
        return std::nullopt;
    return MemoryCounters{*total, *available};
}

std::optional<std::vector<InterfaceByteCount>> ProcSystemCounters::parseNetDev(const QByteArray &text)
{
    // Two header lines, then "name: rx_bytes rx_packets ... (8 receive
    // fields) tx_bytes ...".
    std::vector<InterfaceByteCount> out;
    bool sawHeader = false;
    forEachLine(text, [&](QByteArrayView line) {
        // The name is split off at the colon and not at a blank, since a count may follow the
        // colon directly.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            if (line.contains('|'))
                sawHeader = true;
            return;
        }
        const QByteArrayView name = line.first(colon).trimmed();
        if (name.isEmpty() || name == "lo")
            return;
        const auto f = fields(line.sliced(colon + 1));
        if (f.size() < 9)
            return;
        const auto received = toUnsigned(f[0]);
        // Eight receive fields come first, so index 8 is the first transmit field. "eth0: 1000 10
        // 0 0 0 0 0 0 500 5" gives 1000 received and 500 sent.
        const auto sent = toUnsigned(f[8]);
        if (!received || !sent)
            return;
        out.push_back({QString::fromUtf8(name), *received, *sent});
    });
    // The header tells a machine with no interface but loopback, which gives an empty list, from
    // text that isn't this file.
    if (!sawHeader)
        return std::nullopt;
    return out;
}

std::optional<std::vector<CpuCoreTicks>> ProcSystemCounters::cpuCoreTicks() const
{
    const auto text = readProcFile("proc/stat");
    if (!text)
        return std::nullopt;
    return parseStat(*text);
}

std::optional<MemoryCounters> ProcSystemCounters::memoryCounters() const
{
    const auto text = readProcFile("proc/meminfo");
    if (!text)
        return std::nullopt;
    return parseMeminfo(*text);
}

std::optional<std::vector<InterfaceByteCount>> ProcSystemCounters::interfaceByteCounts() const
{
    const auto text = readProcFile("proc/net/dev");
    if (!text)
        return std::nullopt;
    auto interfaces = parseNetDev(*text);
    // Only the interfaces backed by a device, plus wireless ones: virtual
    // interfaces (containers' veth pairs, bridges, VPN tunnels) carry the
    // same traffic again. Without a sysfs tree every interface counts.
    const QString net = QFile::decodeName(m_root) + QStringLiteral("sys/class/net/");
    if (interfaces && QFileInfo(net).isDir()) {
        std::erase_if(*interfaces, [&net](const InterfaceByteCount &interface) {
            // The name becomes part of a path below, so one that could point outside its folder,
            // such as "..", is dropped.
            if (interface.name.contains(QLatin1Char('/')) || interface.name.startsWith(QLatin1Char('.')))
                return true;
            const QString folder = net + interface.name;
            return !QFileInfo::exists(folder + QStringLiteral("/device"))
                && !QFileInfo::exists(folder + QStringLiteral("/wireless"))
                && !QFileInfo::exists(folder + QStringLiteral("/phy80211"));
        });
    }
    return interfaces;
}

std::optional<VolumeCapacity> ProcSystemCounters::homeVolumeCapacity() const
{
    struct statvfs info {};
    const QByteArray path = QFile::encodeName(m_home);
    int rc;
    do {
        rc = ::statvfs(path.constData(), &info);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in when a file system reports 0 there.
    const unsigned long fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
    const long double total = static_cast<long double>(info.f_blocks) * fragment;
    // f_bavail leaves out blocks reserved for the superuser, so total minus available can be more
    // than the space in use.
    const long double available = static_cast<long double>(info.f_bavail) * fragment;
    // The products are formed in floating point because they may exceed 64 bits, and converting a
    // value of 2^63 or more to qint64 is undefined, so such sizes are capped. One million blocks
    // of 4096 bytes give 4096000000.
    constexpr long double limit = static_cast<long double>(std::numeric_limits<qint64>::max());
    VolumeCapacity capacity;
    capacity.totalBytes = total >= limit ? std::numeric_limits<qint64>::max() : static_cast<qint64>(total);
    capacity.availableBytes = available >= limit ? std::numeric_limits<qint64>::max() : static_cast<qint64>(available);
    return capacity;
}
