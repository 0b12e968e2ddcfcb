#pragma once

#include "platform/TrayHost.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

// The tray host as org.kde.StatusNotifierWatcher reports it: available while
// the watcher owns its name and says a host is registered
// (IsStatusNotifierHostRegistered, and the StatusNotifierHostRegistered
// signal). A watcher that does not answer the property counts as having a
// host. Main thread only.
class StatusNotifierTrayHost final : public TrayHost {
    Q_OBJECT
public:
    explicit StatusNotifierTrayHost(QDBusConnection connection, QObject *parent = nullptr);

    bool isAvailable() const override { return m_available; }

    static constexpr const char *watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char *watcherPath = "/StatusNotifierWatcher";
    static constexpr const char *watcherInterface = "org.kde.StatusNotifierWatcher";

private slots:
    void onHostRegistered();

private:
    void readHost();
    void setAvailable(bool available);

    QDBusConnection m_connection;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_available = false;
    quint64 m_generation = 0;
};
