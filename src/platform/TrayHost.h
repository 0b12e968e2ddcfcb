#pragma once

#include <QObject>

#include <memory>

// Whether the desktop draws tray items (StatusNotifierItem): a
// StatusNotifierWatcher runs on the session bus and a host has registered
// with it. Many window managers (openbox among them) have neither; what
// would go to the tray stays where it was while there is none.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayHost() override = default;

    virtual bool isAvailable() const = 0;

    // The session bus's watcher (StatusNotifierTrayHost). The application
    // makes one and hands it to what follows the tray; tests hand a
    // FakeTrayHost.
    static std::unique_ptr<TrayHost> create();

signals:
    void availabilityChanged(bool available);
};
