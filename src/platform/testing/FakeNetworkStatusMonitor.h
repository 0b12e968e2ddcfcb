#pragma once

#include "platform/NetworkStatusMonitor.h"

// A network monitor that tests drive by hand.
class FakeNetworkStatusMonitor final : public NetworkStatusMonitor {
    Q_OBJECT
public:
    using NetworkStatusMonitor::NetworkStatusMonitor;
    void report(NetworkPathStatus status) { emit statusChanged(status); }
};
