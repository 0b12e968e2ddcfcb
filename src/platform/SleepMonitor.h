#pragma once

#include <QObject>

#include <memory>

class QDBusConnection;

// Tells when the machine is about to sleep and when it woke up, and when the
// screens went dark (the session's screen saver) and came back.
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
    // Also follows the screen saver's ActiveChanged on `sessionBus`
    // (org.freedesktop.ScreenSaver, or GNOME's own when only that one is
    // there). Either bus may be disconnected: it then reports nothing.
    static std::unique_ptr<SleepMonitor> create(const QDBusConnection &systemBus, const QDBusConnection &sessionBus);
    // The same, and also the X server's own screen saver (the alerts pause
    // for either).
    static std::unique_ptr<SleepMonitor> createFollowingXScreenSaver(const QDBusConnection &systemBus,
                                                                     const QDBusConnection &sessionBus);

signals:
    void willSleep();
    void didWake();
    // The screen saver turned on (the screens sleep) and off again.
    void screensDidSleep();
    void screensDidWake();
};
