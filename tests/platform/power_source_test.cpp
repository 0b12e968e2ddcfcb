/*
 * Tests three readers of battery state: one over the kernel's sysfs files, one over the UPower
 * D-Bus service, and one that combines them. For sysfs, a small tree is written below a temporary
 * folder that is passed as the root. For UPower, two objects with properties are exported on the
 * session bus, and the test changes their fields between reads. The combined reader gets such a
 * tree and no UPower, and must give the sysfs answer.
 */
#include "platform/linux/LinuxPowerSource.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using State = PowerSourceDescription::State;

// One supply folder: attribute name → contents.
struct Supply {
    const char *name;
    std::vector<std::pair<const char *, const char *>> attributes;
};

// BAT0 with capacity 57 becomes sys/class/power_supply/BAT0/capacity below the root, holding "57"
// and a newline as the kernel writes it, so the reader has to cope with the line end. An empty
// list creates nothing, which also covers a missing class folder.
void writeTree(const QTemporaryDir &root, const std::vector<Supply> &supplies)
{
    for (const Supply &supply : supplies) {
        const QString folder = root.filePath(QStringLiteral("sys/class/power_supply/") + QLatin1String(supply.name));
        for (const auto &[attribute, value] : supply.attributes)
            TestSupport::writeFile(folder + QLatin1Char('/') + QLatin1String(attribute), QByteArray(value) + '\n');
    }
}

struct SysfsCase {
    const char *label;
    std::vector<Supply> supplies;
    std::vector<PowerSourceDescription> expected;
};

TEST(SysfsPowerSource, ReadsBatteriesFromThePowerSupplyClass)
{
    // An expected entry is the current level, the full level and the state. A capacity is a
    // percentage, so its full level is 100, while energy counters are passed on unscaled: 20000000
    // of 40000000 stands for half. Skipped supplies leave no entry at all, whereas a battery with
    // unknown levels keeps its entry with both levels empty.
    const std::vector<SysfsCase> cases = {
        {"no power supplies at all", {}, {}},
        {"desktop with only an adapter", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {}},
        {"battery discharging",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Discharging"}}}},
         {{57.0, 100.0, State::batteryPower}}},
        {"battery charging", {{"BAT0", {{"type", "Battery"}, {"capacity", "95"}, {"status", "Charging"}}}},
         {{95.0, 100.0, State::acPower}}},
        {"full battery on external power counts as charging",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}},
         {{100.0, 100.0, State::acPower}}},
        {"unknown status falls back to the adapter",
         {{"ADP1", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Unknown"}}}},
         {{80.0, 100.0, State::acPower}}},
        {"unknown status without adapter stays unknown",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Unknown"}}}},
         {{80.0, 100.0, State::unknown}}},
        {"energy counters when no capacity is given",
         {{"BAT1", {{"type", "Battery"}, {"energy_now", "20000000"}, {"energy_full", "40000000"},
                    {"status", "Discharging"}}}},
         {{20000000.0, 40000000.0, State::batteryPower}}},
        {"a mouse battery is not a power source of the machine",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "30"}}}},
         {}},
        {"an absent battery is skipped",
         {{"BAT0", {{"type", "Battery"}, {"present", "0"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "40"}, {"status", "Discharging"}}}},
         {{40.0, 100.0, State::batteryPower}}},
        {"a battery without any capacity is listed without one",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         {{std::nullopt, std::nullopt, State::batteryPower}}},
    };
    for (const SysfsCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, removed at the end of the round, so supplies of one case
        // cannot show up in the next.
        QTemporaryDir root;
        writeTree(root, c.supplies);
        EXPECT_EQ(SysfsPowerSource(root.path()).powerSources(), c.expected);
    }
}

// ---- UPower ------------------------------------------------------------------

class FakeUPowerDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)
public:
    bool onBattery() const { return battery; }
    // Written directly by the test. The property getter returns the current value, so the next
    // read over the bus sees it.
    bool battery = false;
};

// The class info sets the interface name under which the properties are found on the bus. The
// property names belong to that interface too, so they keep its spelling while the C++ fields are
// free to differ.
class FakeUPowerDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(bool IsPresent READ isPresent)
    Q_PROPERTY(double Percentage READ percentage)
    Q_PROPERTY(uint State READ state)
public:
    bool isPresent() const { return present; }
    double percentage() const { return percent; }
    uint state() const { return deviceState; }
    bool present = true;
    // The fraction shows that the percentage reaches the result unrounded.
    double percent = 42.4;
    // Stays the same through the whole test while the expected power state flips, so the state has
    // to follow the daemon's OnBattery and not this value.
    uint deviceState = 2;
};

class UPowerPowerSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        // The process id keeps test processes that share a bus from claiming the same name, and
        // the real UPower name stays untouched.
        service = QStringLiteral("com.personal.Tarrowin.TestUPower%1").arg(QCoreApplication::applicationPid());
        // Both objects are exported before the service name is claimed, so whoever sees the name
        // also finds them.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/UPower"), &daemon,
                                       QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &device,
                                       QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService(service));
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped the test, and then there is nothing to take back.
        if (!bus.isConnected())
            return;
        bus.unregisterService(service);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/UPower"));
    }

    // QDBusConnection has no default constructor, so the member starts as an unconnected one until
    // SetUp assigns the session bus.
    QDBusConnection bus = QDBusConnection(QString());
    QString service;
    FakeUPowerDaemon daemon;
    FakeUPowerDevice device;
};

TEST_F(UPowerPowerSourceTest, ReadsTheDisplayDeviceAndTheDaemonsPowerState)
{
    // One reader serves all the reads below, so it has to ask the service each time and may not
    // keep an earlier answer.
    const UPowerPowerSource upower(bus, service);

    auto sources = upower.read();
    ASSERT_TRUE(sources);
    EXPECT_EQ(*sources, (std::vector<PowerSourceDescription>{{42.4, 100.0, State::acPower}}));

    daemon.battery = true;
    sources = upower.read();
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->front().state, State::batteryPower);

    // The result still holds a value, an empty list. That differs from the missing result of an
    // absent service, and callers must keep the two apart: the first is final, the second leaves
    // room for another source.
    device.present = false;
    sources = upower.read();
    ASSERT_TRUE(sources) << "UPower answers, so its word that there is no battery holds";
    EXPECT_TRUE(sources->empty());
}

TEST_F(UPowerPowerSourceTest, AServiceThatIsNotThereIsNoAnswer)
{
    EXPECT_FALSE(UPowerPowerSource(bus, QStringLiteral("com.personal.Tarrowin.NoSuchService")).read());
}

TEST(LinuxPowerSource, WithoutUPowerTheKernelsPowerSupplyClassIsRead)
{
    QTemporaryDir root;
    writeTree(root, {{"BAT0", {{"type", "Battery"}, {"capacity", "12"}, {"status", "Discharging"}}}});
    const std::vector<PowerSourceDescription> expected{{12.0, 100.0, State::batteryPower}};

    // No bus at all.
    EXPECT_EQ(LinuxPowerSource(root.path(), QDBusConnection(QStringLiteral("tarrowin-no-bus"))).powerSources(),
              expected);
    // A bus without UPower (the private session bus of the tests has none).
    const QDBusConnection session = QDBusConnection::sessionBus();
    // The connection is checked first, because an unconnected one has no bus interface to ask.
    if (session.isConnected()
        && !session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UPower")).value()) {
        EXPECT_EQ(LinuxPowerSource(root.path(), session).powerSources(), expected);
    }
}

} // namespace

#include "power_source_test.moc"
