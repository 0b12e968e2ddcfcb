#pragma once

#include "platform/NetworkStatusMonitor.h"

#include <QDBusConnection>

#include <optional>

// NetworkManager's global state: CONNECTED_GLOBAL (70) and CONNECTED_SITE
// (60) are satisfied, CONNECTING (40) requires a connection, UNKNOWN (0)
// reports nothing and every other state is unsatisfied. The current state is
// read once at start; later ones arrive with its StateChanged signal. Replies
// and signals are handled one at a time in arrival order.
class NetworkManagerStatusMonitor final : public NetworkStatusMonitor {
    Q_OBJECT
public:
    explicit NetworkManagerStatusMonitor(const QDBusConnection &bus, QObject *parent = nullptr);

    static std::optional<NetworkPathStatus> statusForState(uint state);

private slots:
    void stateChanged(uint state);

private:
    QDBusConnection m_bus;
    bool m_heardSignal = false;
};
