#pragma once

#include <QDBusConnection>

#include <optional>

#include "platform/SleepMonitor.h"

// logind's Manager.PrepareForSleep(bool) signal: true before sleeping,
// false after waking.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    explicit LogindSleepMonitor(const QDBusConnection &bus, QObject *parent = nullptr);
    // Also follows the screen saver on `sessionBus`.
    LogindSleepMonitor(const QDBusConnection &bus, const QDBusConnection &sessionBus, QObject *parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);
    void freedesktopScreenSaverActive(bool active);
    void gnomeScreenSaverActive(bool active);

private:
    QDBusConnection m_bus;
    std::optional<QDBusConnection> m_sessionBus;
};
