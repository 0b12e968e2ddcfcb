/*
 * Checks how the Linux CPU, memory, network and volume counters are read, in two layers. The first
 * tests hand literal text to the static parsers, whose result is empty when the text can't be
 * used. Later ones write a small proc and sys tree into a temporary folder, pass that folder to
 * the constructor and call the readers, so path handling and the choice of interfaces don't depend
 * on the machine. The last test reads the running system.
 */
#include "platform/linux/ProcSystemCounters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Columns are user, nice, system, idle, iowait, irq, softirq, steal and two guest counters. The
// summary "cpu" line is not the sum of the cores (user 100 against 10 + 20), so taking it for a
// core would show in both the count and the values.
const QByteArray kStat = "cpu  100 20 30 400 50 6 7 8 0 0\n"
                         "cpu0 10 1 2 100 4 1 1 1 0 0\n"
                         "cpu1 20 2 3 200 5 0 0 0 0 0\n"
                         "intr 12345 0 0\n"
                         "ctxt 999\n";

// After the name, column 1 is bytes received and column 9 bytes sent. "wlan0:300" has no space
// after the colon, so the name has to be split off at the colon and not at white space.
const QByteArray kNetDev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
    "    lo: 5000 10 0 0 0 0 0 0 5000 10 0 0 0 0 0 0\n"
    "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
    "wlan0:300 3 0 0 0 0 0 0 400 4 0 0 0 0 0 0\n";

TEST(ProcSystemCounters, ReadsPerCoreTicksWithWaitAsIdleAndInterruptsAsSystem)
{
    const auto cores = ProcSystemCounters::parseStat(kStat);
    ASSERT_TRUE(cores);
    ASSERT_EQ(cores->size(), 2u);
    // user, system (+irq, softirq, steal), nice, idle (+iowait)
    EXPECT_EQ((*cores)[0], (CpuCoreTicks{10, 2 + 1 + 1 + 1, 1, 100 + 4}));
    // The file lists nice before system, the struct system before nice. Idle is 200 + 5 iowait.
    EXPECT_EQ((*cores)[1], (CpuCoreTicks{20, 3, 2, 205}));
}

TEST(ProcSystemCounters, StatWithoutCoresOrWithGarbageIsUnreadable)
{
    EXPECT_FALSE(ProcSystemCounters::parseStat("cpu  1 2 3 4\nintr 1\n"));
    // One bad number makes the whole result empty; the core is not just left out.
    EXPECT_FALSE(ProcSystemCounters::parseStat("cpu0 1 x 3 4\n"));
    EXPECT_FALSE(ProcSystemCounters::parseStat(""));
    // Old kernels list only four counters.
    const auto old = ProcSystemCounters::parseStat("cpu0 1 2 3 4\n");
    ASSERT_TRUE(old);
    // Columns that are absent count as zero, so system stays 3 and idle stays 4.
    EXPECT_EQ(old->front(), (CpuCoreTicks{1, 3, 2, 4}));
}

TEST(ProcSystemCounters, MemoryComesFromMemTotalAndMemAvailable)
{
    const auto memory = ProcSystemCounters::parseMeminfo("MemTotal:       16000000 kB\n"
                                                         "MemFree:         1000000 kB\n"
                                                         "MemAvailable:    4000000 kB\n"
                                                         "Buffers:          100 kB\n");
    ASSERT_TRUE(memory);
    // A "kB" here is 1024 bytes. The ull suffix keeps the product in 64 bits, as it is far beyond
    // 32.
    EXPECT_EQ(memory->physicalBytes, 16000000ull * 1024);
    EXPECT_EQ(memory->availableBytes, 4000000ull * 1024);

    // MemFree is no substitute: without MemAvailable there is no result.
    EXPECT_FALSE(ProcSystemCounters::parseMeminfo("MemTotal: 16000000 kB\nMemFree: 100 kB\n"));
}

TEST(ProcSystemCounters, NetworkTotalsPerInterfaceWithoutLoopback)
{
    // The parser drops "lo" by itself, from the text alone.
    const auto interfaces = ProcSystemCounters::parseNetDev(kNetDev);
    ASSERT_TRUE(interfaces);
    ASSERT_EQ(interfaces->size(), 2u);
    EXPECT_EQ((*interfaces)[0], (InterfaceByteCount{QStringLiteral("eth0"), 1000, 2000}));
    EXPECT_EQ((*interfaces)[1], (InterfaceByteCount{QStringLiteral("wlan0"), 300, 400}));

    EXPECT_FALSE(ProcSystemCounters::parseNetDev("not the file\n"));
}

TEST(ProcSystemCounters, ReadsAFakeTreeAndMissingFilesAreUnreadable)
{
    QTemporaryDir root;
    TestSupport::writeFile(root.filePath(QStringLiteral("proc/stat")), kStat);
    TestSupport::writeFile(root.filePath(QStringLiteral("proc/meminfo")),
                           "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    TestSupport::writeFile(root.filePath(QStringLiteral("proc/net/dev")), kNetDev);

    // The first argument is the root that holds proc and sys, the second the home folder whose
    // volume is measured.
    const ProcSystemCounters counters(root.path(), root.path());
    EXPECT_EQ(counters.cpuCoreTicks()->size(), 2u);
    EXPECT_EQ(counters.memoryCounters()->availableBytes, 250u * 1024);
    // This tree has no sys/class/net, and both interfaces still count: an absent folder must not
    // filter them out.
    EXPECT_EQ(counters.interfaceByteCounts()->size(), 2u);
    const auto volume = counters.homeVolumeCapacity();
    ASSERT_TRUE(volume);
    // The volume is the real one under the temporary folder, so only bounds can be checked, not
    // exact sizes.
    EXPECT_GT(volume->totalBytes, 0);
    ASSERT_TRUE(volume->availableBytes);
    EXPECT_LE(*volume->availableBytes, volume->totalBytes);

    QTemporaryDir empty;
    const ProcSystemCounters missing(empty.path(), empty.filePath(QStringLiteral("no-such-home")));
    EXPECT_FALSE(missing.cpuCoreTicks());
    EXPECT_FALSE(missing.memoryCounters());
    EXPECT_FALSE(missing.interfaceByteCounts());
    EXPECT_FALSE(missing.homeVolumeCapacity());
}

TEST(ProcSystemCounters, OnlyInterfacesBackedByADeviceOrWirelessCount)
{
    QTemporaryDir root;
    TestSupport::writeFile(root.filePath(QStringLiteral("proc/net/dev")),
                           "Inter-|   Receive |  Transmit\n"
                           " face |bytes    packets errs drop fifo frame compressed multicast|bytes\n"
                           "    lo: 5000 10 0 0 0 0 0 0 5000 10 0 0 0 0 0 0\n"
                           "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
                           " wlan0: 300 3 0 0 0 0 0 0 400 4 0 0 0 0 0 0\n"
                           "docker0: 900 9 0 0 0 0 0 0 900 9 0 0 0 0 0 0\n"
                           "veth1a2b: 900 9 0 0 0 0 0 0 900 9 0 0 0 0 0 0\n"
                           "   br0: 800 8 0 0 0 0 0 0 800 8 0 0 0 0 0 0\n"
                           "  tun0: 700 7 0 0 0 0 0 0 700 7 0 0 0 0 0 0\n"
                           "   wg0: 600 6 0 0 0 0 0 0 600 6 0 0 0 0 0 0\n");
    // As in sysfs: a physical interface links to its device, a wireless one
    // has its "wireless" folder; virtual ones have neither.
    const QString net = root.filePath(QStringLiteral("sys/class/net/"));
    // Every interface gets its folder, so a virtual one is left out for what its folder lacks and
    // not because the folder is missing.
    for (const char *name : {"lo", "eth0", "wlan0", "docker0", "veth1a2b", "br0", "tun0", "wg0"})
        ASSERT_TRUE(QDir().mkpath(net + QLatin1String(name)));
    // The target is made before the link, since an existence check that follows a dangling link
    // would report nothing there.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("sys/devices/pci0000:00/0000:00:1f.6"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("sys/devices/pci0000:00/0000:00:1f.6")), net + "eth0/device"));
    ASSERT_TRUE(QDir().mkpath(net + "wlan0/wireless"));
    // A subfolder of another name doesn't make an interface count: br0 must still be left out.
    ASSERT_TRUE(QDir().mkpath(net + "br0/bridge"));

    const ProcSystemCounters counters(root.path(), root.path());
    const auto interfaces = counters.interfaceByteCounts();
    ASSERT_TRUE(interfaces);
    // eth0 passes by its device link alone and wlan0 by its wireless folder alone, so either one
    // is enough.
    ASSERT_EQ(interfaces->size(), 2u);
    EXPECT_EQ((*interfaces)[0].name, QStringLiteral("eth0"));
    EXPECT_EQ((*interfaces)[1].name, QStringLiteral("wlan0"));
}

TEST(ProcSystemCounters, TheRealSystemIsReadable)
{
    const ProcSystemCounters counters;
    EXPECT_TRUE(counters.cpuCoreTicks());
    EXPECT_TRUE(counters.memoryCounters());
    EXPECT_TRUE(counters.interfaceByteCounts());
}

} // namespace
