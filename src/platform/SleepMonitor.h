#pragma once

#include <QObject>

#include <memory>

class QDBusConnection;

// Tells when the machine is about to sleep and when it woke up.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

    // logind's PrepareForSleep on the system bus; a monitor that never
    // reports when logind is not there.
    static std::unique_ptr<SleepMonitor> create();
    // The same on the given bus (tests run a fake logind on their own bus).
    static std::unique_ptr<SleepMonitor> create(const QDBusConnection &bus);

signals:
    void willSleep();
    void didWake();
};
