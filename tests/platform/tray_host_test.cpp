#include <QDBusConnection>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/linux/StatusNotifierTrayHost.h"
#include "support/TestSupport.h"

// A StatusNotifierWatcher with or without a tray host registered.
class TrayHostTestWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    bool hosted = false;
    bool hostRegistered() const { return hosted; }
signals:
    void StatusNotifierHostRegistered();
};

namespace {

constexpr const char *trayHostServices = "tray-host-services";

// Against a watcher of the test's own on the private session bus: none at
// first (openbox and friends), then one without a host, a host registering,
// and the watcher going away.
TEST(StatusNotifierTrayHostTest, FollowsTheWatcherAndItsHost)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(StatusNotifierTrayHost::watcherService)))
        GTEST_SKIP() << "a real desktop owns the watcher";
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, trayHostServices);
    TrayHostTestWatcher watcher;

    StatusNotifierTrayHost host(bus);
    EXPECT_FALSE(host.isAvailable()) << "no watcher, no tray";
    QSignalSpy changes(&host, &TrayHost::availabilityChanged);

    services.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
    ASSERT_TRUE(services.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    // A watcher without a host: still no tray (a round trip of our own on
    // the same connection lets the host's question be answered first).
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
    }, TestSupport::eventBoundMs));
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                      QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    QDBusPendingCall roundTrip = bus.asyncCall(get);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roundTrip.isFinished(); }, TestSupport::eventBoundMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.isAvailable());
    EXPECT_TRUE(changes.isEmpty() || !changes.constLast().constFirst().toBool());

    watcher.hosted = true;
    emit watcher.StatusNotifierHostRegistered();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.isAvailable(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(changes.constLast().constFirst().toBool(), true);

    services.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.isAvailable(); }, TestSupport::eventBoundMs));

    // A watcher that comes back with its host: the tray takes over again.
    ASSERT_TRUE(services.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.isAvailable(); }, TestSupport::eventBoundMs));

    services.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    services.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(trayHostServices);
}

} // namespace

#include "tray_host_test.moc"
#include "support/TestSupport.h"
