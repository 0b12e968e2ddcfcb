/*
 * Drives a SleepMonitor with signals from fake services on a real session bus, and checks that a
 * MirrorCameraController stops and restarts its camera backend, and that two screen savers
 * reporting one change count once. Signals travel from a FakeService through the bus to the
 * monitor, and from there to the controller or to signal spies. The order matters: the monitor is
 * created and a blocking bus call made before the first signal goes out, since the bus does not
 * keep signals for later subscribers. Without a session bus the tests are skipped.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "camera/MirrorCameraController.h"
#include "camera/testing/FakeCameraAccess.h"
#include "camera/testing/FakeCameraBackend.h"
#include "foundation/Scheduler.h"
#include "platform/SleepMonitor.h"
#include "support/TestSupport.h"

namespace {

// Fake logind and screen saver on the test's own session bus, which stands
// for the system bus too.
struct FakeService {
    QString connectionName;
    // A named connection of its own, apart from the shared sessionBus() the monitor listens on, so
    // the signals really cross the bus.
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
        // The name is given up explicitly: the connection member still holds a reference here, so
        // disconnecting by name does not close the connection yet.
        connection.unregisterService(service);
        QDBusConnection::disconnectFromBus(connectionName);
    }
    void emitSignal(const QString &path, const QString &interface, const QString &member, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal << value;
        // send() does not wait for a receiver; the caller has to run the event loop before the
        // monitor can see the signal.
        connection.send(signal);
    }
};

} // namespace

TEST(MirrorCameraSleepBus, LogindAndScreenSaverStopAndRestartTheCamera)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    VirtualScheduler clock;
    FakeService logind(QStringLiteral("fake-camera-login1"), QStringLiteral("org.freedesktop.login1"));
    FakeService saver(QStringLiteral("fake-camera-saver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(logind.connection.isConnected());

    std::unique_ptr<SleepMonitor> monitor =
        SleepMonitor::create(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    // A call on the same connection: the bus has the match rules after it.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));

    FakeCameraAccess access;
    MirrorCameraController::Services services;
    auto fake = std::make_unique<FakeCameraBackend>();
    // Ownership moves on into the controller's services, so this plain pointer is how the test
    // still reads the backend's running flag.
    FakeCameraBackend *backend = fake.get();
    backend->startsAtOnce = true;
    services.backend = std::move(fake);
    // Access and monitor are passed as plain pointers; both are declared before the controller and
    // therefore outlive it.
    services.access = &access;
    services.sleepMonitor = monitor.get();
    MirrorCameraController camera(std::move(services));
    QSignalSpy anyEvent(&camera, &MirrorCameraController::changed);

    const auto settleUntil = [&](auto condition) {
        // Waits for the bus (a signal from the monitor), not for time.
        for (int i = 0; i < 20 && !condition(); ++i) {
            // Scheduled work runs on both sides of the event loop: first what is already due, then
            // what the delivered events have just scheduled.
            clock.runPending();
            QCoreApplication::processEvents();
            clock.runPending();
            if (!condition())
                anyEvent.wait(250);
        }
        return condition();
    };
    using State = MirrorCameraController::State;
    camera.start();
    // The camera has to be running before the first sleep signal, or reaching idle would prove
    // nothing.
    ASSERT_TRUE(settleUntil([&] { return camera.state() == State::running; }));

    const struct {
        FakeService *service;
        QString path, interface, member;
        bool sleepValue;
    } sources[] = {
        {&logind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
         QStringLiteral("PrepareForSleep"), true},
        {&saver, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
         QStringLiteral("ActiveChanged"), true},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.member.toStdString());
        source.service->emitSignal(source.path, source.interface, source.member, source.sleepValue);
        // State and backend are both checked, so a controller that reports idle while its backend
        // still runs fails. Each round ends running again, which is where the next source starts.
        EXPECT_TRUE(settleUntil([&] { return camera.state() == State::idle && !backend->running; }));
        source.service->emitSignal(source.path, source.interface, source.member, !source.sleepValue);
        EXPECT_TRUE(settleUntil([&] { return camera.state() == State::running && backend->running; }));
    }
}

TEST(MirrorCameraSleepBus, GnomeScreenSaverCountsOnlyWithoutTheFreedesktopOne)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakeService gnome(QStringLiteral("fake-gnome-saver"), QStringLiteral("org.gnome.ScreenSaver"));
    std::unique_ptr<SleepMonitor> monitor = SleepMonitor::create(QDBusConnection(QString()), QDBusConnection::sessionBus());
    // The answer is ignored; only the round trip counts, as in the test above.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.gnome.ScreenSaver"));
    QSignalSpy sleeping(monitor.get(), &SleepMonitor::screensDidSleep);
    QSignalSpy waking(monitor.get(), &SleepMonitor::screensDidWake);
    const QString path = QStringLiteral("/org/gnome/ScreenSaver"), iface = QStringLiteral("org.gnome.ScreenSaver");
    gnome.emitSignal(path, iface, QStringLiteral("ActiveChanged"), true);
    EXPECT_TRUE(sleeping.wait(TestSupport::eventBoundMs));
    // Ends the first sleep, so that the next true is a new change and not a repeat.
    gnome.emitSignal(path, iface, QStringLiteral("ActiveChanged"), false);
    EXPECT_TRUE(waking.wait(TestSupport::eventBoundMs));

    // With the freedesktop name present, GNOME's copy of the change is not
    // counted twice.
    FakeService freedesktop(QStringLiteral("fake-fd-saver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    gnome.emitSignal(path, iface, QStringLiteral("ActiveChanged"), true);
    freedesktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                           QStringLiteral("ActiveChanged"), true);
    EXPECT_TRUE(sleeping.wait(TestSupport::eventBoundMs));
    sleeping.wait(200); // a second (wrong) report would arrive meanwhile
    // The spy is never cleared: one report from GNOME alone earlier, plus one for the change both
    // services announced. Counting GNOME's copy too would give 3.
    EXPECT_EQ(sleeping.count(), 2);
}
