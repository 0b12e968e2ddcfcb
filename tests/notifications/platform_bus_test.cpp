#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "coordinator_support.h"
#include "platform/NetworkStatusMonitor.h"
#include "platform/SleepMonitor.h"
#include "platform/linux/NetworkManagerStatusMonitor.h"

namespace {

// NetworkManager's State property, served on the test's own session bus
// (which stands for the system bus).
class FakeNetworkManagerObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
public:
    uint state() const { return m_state; }
    // This value stays at 70 while the test emits other states, so a lost alert must come from the
    // value carried by the signal, not from reading the property again.
    uint m_state = 70;
};

// A bus peer with a private connection, so its signals travel through the bus to the monitors on
// the shared session connection, as those of a real service would. The object holds the service
// name for as long as it lives.
struct FakeService {
    QString connectionName;
    QDBusConnection connection;
    QString service;
    FakeService(const QString &name, const QString &serviceName)
        : connectionName(name), connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
          service(serviceName)
    {
        if (connection.isConnected())
            connection.registerService(service);
    }
    ~FakeService()
    {
        // The name is given up while the connection is still open; closing goes by the
        // connection's name, which is why that string is kept.
        connection.unregisterService(service);
        QDBusConnection::disconnectFromBus(connectionName);
    }
    void emitSignal(const QString &path, const QString &interface, const QString &member, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal << value;
        // Sending does not wait for a receiver. The signal takes effect once the test runs its
        // event loop, so callers wait on a spy afterwards.
        connection.send(signal);
    }
};

const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString nmInterface = QStringLiteral("org.freedesktop.NetworkManager");

} // namespace

TEST(NetworkManagerStatus, StatesMapToPathStatuses)
{
    using M = NetworkManagerStatusMonitor;
    EXPECT_EQ(M::statusForState(70), NetworkPathStatus::satisfied);
    EXPECT_EQ(M::statusForState(60), NetworkPathStatus::satisfied);
    EXPECT_EQ(M::statusForState(40), NetworkPathStatus::requiresConnection);
    // The mapping is not a simple limit: 50 is unsatisfied although the lower 40 is
    // requiresConnection.
    EXPECT_EQ(M::statusForState(50), NetworkPathStatus::unsatisfied);
    EXPECT_EQ(M::statusForState(20), NetworkPathStatus::unsatisfied);
    EXPECT_EQ(M::statusForState(10), NetworkPathStatus::unsatisfied);
    // State 0 yields no status at all, so it cannot be taken for a lost connection.
    EXPECT_FALSE(M::statusForState(0));
}

TEST(NotificationPlatformBus, NetworkManagerChangesBecomeAlerts)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakeService nm(QStringLiteral("fake-nm"), nmInterface);
    FakeNetworkManagerObject object;
    // The object has to be on the bus before the monitor is created, because the first status is
    // read from its property.
    ASSERT_TRUE(nm.connection.registerObject(nmPath, &object, QDBusConnection::ExportAllProperties));

    CoordinatorFixture f;
    // The real monitor over the test bus in place of the fake one.
    NotificationCoordinator::Services services;
    services.settings = f.model.get();
    services.presenter = &f.presenter;
    services.defaults = &f.defaults;
    services.makeNetworkMonitor = [] { return NetworkStatusMonitor::create(QDBusConnection::sessionBus()); };
    NotificationCoordinator coordinator(services);
    // The model now passes setting changes to this coordinator, so the setDevice call below starts
    // it and its monitor, not the fixture's.
    f.model->setCoordinator(&coordinator);
    QStringList ids;
    QObject::connect(&coordinator, &NotificationCoordinator::alertDelivered,
                     [&](const QString &id) { ids << id; });
    WeatherNotificationSettings w;
    w.isEnabled = false;
    f.model->setWeather(w);
    DeviceNotificationSettings d;
    d.isEnabled = true;
    f.model->setDevice(d);
    ASSERT_TRUE(coordinator.isNetworkMonitorRunning());

    // 70 (read at start) is recorded; 20 is lost; 70 is restored.
    QElapsedTimer deadline;
    deadline.start();
    // The first status raises no alert, so there is no signal to wait for and the recorded value
    // is polled. The limit is in real time, since the virtual clock does not move by itself.
    while (!coordinator.lastNetworkStatus() && deadline.elapsed() < TestSupport::eventBoundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(coordinator.lastNetworkStatus(), NetworkPathStatus::satisfied);
    QSignalSpy delivered(&coordinator, &NotificationCoordinator::alertDelivered);
    // The `u` suffix sends the state as an unsigned value, the type of the State property; a plain
    // 20 would travel as a signed one.
    nm.emitSignal(nmPath, nmInterface, QStringLiteral("StateChanged"), QVariant::fromValue(20u));
    ASSERT_TRUE(delivered.wait(TestSupport::eventBoundMs));
    f.clock.advance(61);
    nm.emitSignal(nmPath, nmInterface, QStringLiteral("StateChanged"), QVariant::fromValue(70u));
    ASSERT_TRUE(delivered.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(ids, (QStringList{"qrell.device.network-lost", "qrell.device.network-restored"}));
}

TEST(NotificationPlatformBus, PrepareForSleepPausesAndResumes)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakeService logind(QStringLiteral("fake-alerts-login1"), QStringLiteral("org.freedesktop.login1"));
    std::unique_ptr<SleepMonitor> monitor = SleepMonitor::create(QDBusConnection::sessionBus());
    // The answer is not used. This blocking call goes over the same connection as the monitor's
    // subscription, so when it returns the bus has handled what was sent before it, and the signal
    // emitted later is not missed.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));

    CoordinatorFixture f;
    NotificationCoordinator::Services services;
    services.settings = f.model.get();
    services.presenter = &f.presenter;
    services.defaults = &f.defaults;
    services.sleepMonitor = monitor.get();
    // An empty monitor keeps the network out of this test; the loop runs for the weather rule,
    // which is on by default.
    services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
    NotificationCoordinator coordinator(services);
    f.model->setCoordinator(&coordinator);
    coordinator.start();
    ASSERT_TRUE(coordinator.isLoopRunning());

    QSignalSpy sleeping(monitor.get(), &SleepMonitor::willSleep);
    logind.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                      QStringLiteral("PrepareForSleep"), true);
    ASSERT_TRUE(sleeping.wait(TestSupport::eventBoundMs));
    // The spy returns as soon as the monitor has emitted its signal; work queued by that signal
    // needs another round of events before the coordinator's state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator.isSystemSleeping());
    EXPECT_FALSE(coordinator.isLoopRunning());

    QSignalSpy waking(monitor.get(), &SleepMonitor::didWake);
    logind.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                      QStringLiteral("PrepareForSleep"), false);
    ASSERT_TRUE(waking.wait(TestSupport::eventBoundMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator.isSystemSleeping());
    EXPECT_TRUE(coordinator.isLoopRunning());
    // Waiting for the bus has not moved the virtual clock, so the full 20 seconds of quiet after
    // the wake are still ahead. The alert is refused and leaves no sent date, and it is accepted
    // once the clock has advanced by 20.
    EXPECT_FALSE(coordinator.deliver("qrell.test", "t", "b", 0));
    EXPECT_FALSE(coordinator.lastSentDates().contains("qrell.test"));
    f.clock.advance(20);
    EXPECT_TRUE(coordinator.deliver("qrell.test", "t", "b", 0));
}

#include "platform_bus_test.moc"
#include "support/TestSupport.h"
