#pragma once

#include <QString>

#include <memory>
#include <sys/types.h>

// A session bus of the application's own, for a start without one (a
// console, su, ssh, a container). Without it the bus library would
// autolaunch a bus for the display whose activated services (portals, a
// document store with its FUSE mount, a permission store) outlive the
// application. This bus runs in a session of its own and stops, with
// everything it started, when the object goes.
class OwnSessionBus {
public:
    // Starts one and points DBUS_SESSION_BUS_ADDRESS at it when the
    // environment names no session bus and the user's runtime folder has
    // none; null otherwise, or when dbus-daemon cannot be started.
    static std::unique_ptr<OwnSessionBus> startIfMissing();

    ~OwnSessionBus();
    OwnSessionBus(const OwnSessionBus &) = delete;
    OwnSessionBus &operator=(const OwnSessionBus &) = delete;

    const QString &address() const { return m_address; }
    pid_t processId() const { return m_pid; }

private:
    OwnSessionBus(pid_t pid, QString address);

    pid_t m_pid;
    QString m_address;
};
