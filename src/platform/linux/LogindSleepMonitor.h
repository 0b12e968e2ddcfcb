#pragma once

#include <QDBusConnection>

#include "platform/SleepMonitor.h"

// logind's Manager.PrepareForSleep(bool) signal: true before sleeping,
// false after waking.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    explicit LogindSleepMonitor(const QDBusConnection &bus, QObject *parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
};
