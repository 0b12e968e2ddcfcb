#include "platform/linux/LogindSleepMonitor.h"

std::unique_ptr<SleepMonitor> SleepMonitor::create()
{
    return create(QDBusConnection::systemBus());
}

std::unique_ptr<SleepMonitor> SleepMonitor::create(const QDBusConnection &bus)
{
    return std::make_unique<LogindSleepMonitor>(bus);
}

LogindSleepMonitor::LogindSleepMonitor(const QDBusConnection &bus, QObject *parent)
    : SleepMonitor(parent), m_bus(bus)
{
    if (m_bus.isConnected())
        m_bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                      SLOT(prepareForSleep(bool)));
}

void LogindSleepMonitor::prepareForSleep(bool sleeping)
{
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}
