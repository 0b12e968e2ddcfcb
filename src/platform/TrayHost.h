#pragma once

#include <QObject>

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

    // The process's one (the session bus's watcher), unless a test has
    // installed its own (not owned; nullptr goes back to the system's).
    static TrayHost &shared();
    static void setShared(TrayHost *host);

signals:
    void availabilityChanged(bool available);
};
