#pragma once

#include <QObject>

#include <memory>

class QDBusConnection;

// Whether the machine can reach the network, as the alerts see it.
enum class NetworkPathStatus {
    satisfied,          // connected (globally or to the site)
    unsatisfied,        // no usable connection
    requiresConnection, // a connection is being set up
};

// Reports the network status once when it is first known and then on every
// change. A monitor without a source never reports.
class NetworkStatusMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkStatusMonitor() override = default;

    // NetworkManager's "State" on the system bus; without NetworkManager,
    // Qt's network information when a backend loads; else a silent monitor.
    static std::unique_ptr<NetworkStatusMonitor> create();
    // NetworkManager on the given bus only (tests run a fake on their own bus).
    static std::unique_ptr<NetworkStatusMonitor> create(const QDBusConnection &bus);

signals:
    void statusChanged(NetworkPathStatus status);
};
