/*
 * Drives the X server's own screen saver and checks that the coordinator's loop stops when the
 * screen goes dark and resumes when it returns. It needs an X11 session and the xset program.
 */
#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "coordinator_support.h"
#include "platform/SleepMonitor.h"
#include "platform/linux/X11Connection.h"
#include "platform/x11_test_support.h"

using namespace x11test;

TEST(AlertsScreenSaverX11, XScreenSaverPausesAndResumesTheAlerts)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    // Created before the coordinator, which receives a plain pointer to it and is destroyed first.
    std::unique_ptr<SleepMonitor> monitor =
        SleepMonitor::createFollowingXScreenSaver(QDBusConnection(QString()), QDBusConnection(QString()));

    CoordinatorFixture f;
    NotificationCoordinator::Services services;
    services.settings = f.model.get();
    services.presenter = &f.presenter;
    services.defaults = &f.defaults;
    services.sleepMonitor = monitor.get();
    services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
    NotificationCoordinator coordinator(services);
    f.model->setCoordinator(&coordinator);
    coordinator.start();
    ASSERT_TRUE(coordinator.isLoopRunning());

    // Both spies are attached before xset runs. The changes arrive later as events, so the test
    // waits for a signal before it reads the coordinator.
    QSignalSpy dark(monitor.get(), &SleepMonitor::screensDidSleep);
    QSignalSpy back(monitor.get(), &SleepMonitor::screensDidWake);
    run("xset", {"s", "activate"});
    ASSERT_TRUE(waitFor([&] { return dark.count() >= 1; }));
    EXPECT_TRUE(coordinator.isSystemSleeping());
    EXPECT_FALSE(coordinator.isLoopRunning());

    run("xset", {"s", "reset"});
    ASSERT_TRUE(waitFor([&] { return back.count() >= 1; }));
    EXPECT_FALSE(coordinator.isSystemSleeping());
    EXPECT_TRUE(coordinator.isLoopRunning());
}
