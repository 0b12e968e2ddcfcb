/*
 * Turns logind's PrepareForSleep signal into didWake: the signal carries true before sleep and
 * false after it, so only false is passed on, and without a system bus nothing is subscribed.
 */
#include "platform/SystemSleepMonitor.h"

#include <QDBusConnection>

SystemSleepMonitor::SystemSleepMonitor(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
    }
}

void SystemSleepMonitor::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit didWake();
}
