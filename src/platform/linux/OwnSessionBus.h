#pragma once

#include <QString>

#include <memory>
#include <sys/types.h>

// A session bus of the application's own, for a start without one (a
// console, su, ssh, a container). Without it the bus library would
// autolaunch a bus for the display whose activated services (portals, a
// document store with its FUSE mount, a permission store) outlive
// everything. The bus is kept by `tarrowin-bus-keeper`, a small process of
// its own: it lives while a Tarrowin holds on to it and then as long as a
// program Tarrowin started (which inherits its address) may still use it,
// whether Tarrowin quit or died (what Tarrowin starts carries the mark
// BusKeeper::holderVariable; what the bus started for itself does not);
// then it stops with every service it started. A later start in the same
// place joins the same bus.
class OwnSessionBus {
public:
    // Joins the bus of a running keeper, or starts one, and points
    // DBUS_SESSION_BUS_ADDRESS at it when the environment names no session
    // bus and the user's runtime folder has none; null otherwise, or when
    // no bus can be had (the address is then "disabled:", so that no bus is
    // autolaunched for us or what we start). When no bus can be had because
    // another process (another user's, or one that is no keeper) holds the
    // name of the keeper's socket, `refusal` receives that name.
    static std::unique_ptr<OwnSessionBus> startIfMissing(QString *refusal = nullptr);

    // Lets go of the bus: the keeper decides whether it is still used.
    ~OwnSessionBus();
    OwnSessionBus(const OwnSessionBus &) = delete;
    OwnSessionBus &operator=(const OwnSessionBus &) = delete;

    const QString &address() const { return m_address; }
    // The keeper this start made, or 0 when it joined a running one.
    pid_t keeperProcessId() const { return m_keeper; }

private:
    OwnSessionBus(int holder, pid_t keeper, QString address);

    int m_holder;
    pid_t m_keeper;
    QString m_address;
};
