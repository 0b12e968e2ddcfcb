/*
 * Turns D-Bus signals about system sleep and the screen saver into the sleep monitor's own
 * signals. System sleep comes from logind on the system bus; screen changes come from the session
 * bus if one is given, and in one variant also from an X11 watch. Nothing is polled: the
 * constructors subscribe, and the slots translate each boolean into one of two signals.
 */
#include "platform/linux/LogindSleepMonitor.h"

#include <QDBusConnectionInterface>

#include "platform/linux/X11ScreenSaverWatch.h"

std::unique_ptr<SleepMonitor> SleepMonitor::create()
{
    // Without a session bus the monitor reports system sleep only, not the screens.
    return create(QDBusConnection::systemBus());
}

std::unique_ptr<SleepMonitor> SleepMonitor::create(const QDBusConnection &bus)
{
    return std::make_unique<LogindSleepMonitor>(bus);
}

std::unique_ptr<SleepMonitor> SleepMonitor::create(const QDBusConnection &systemBus, const QDBusConnection &sessionBus)
{
    return std::make_unique<LogindSleepMonitor>(systemBus, sessionBus);
}

std::unique_ptr<SleepMonitor> SleepMonitor::createFollowingXScreenSaver(const QDBusConnection &systemBus,
                                                                        const QDBusConnection &sessionBus)
{
    auto monitor = std::make_unique<LogindSleepMonitor>(systemBus, sessionBus);
    // The monitor owns the watch as its child, so the raw pointer captured below can't outlive the
    // monitor.
    auto *watch = new X11ScreenSaverWatch(monitor.get());
    QObject::connect(watch, &X11ScreenSaverWatch::activeChanged, monitor.get(), [m = monitor.get()](bool active) {
        if (active)
            emit m->screensDidSleep();
        else
            emit m->screensDidWake();
    });
    return monitor;
}

LogindSleepMonitor::LogindSleepMonitor(const QDBusConnection &bus, const QDBusConnection &sessionBus, QObject *parent)
    : LogindSleepMonitor(bus, parent)
{
    // The delegated constructor has already subscribed to logind, so a session bus that isn't
    // connected costs only the screen signals.
    m_sessionBus = sessionBus;
    if (!m_sessionBus->isConnected())
        return;
    // Desktops that offer both names send the same change twice; GNOME's is
    // heard only while the freedesktop name has no owner.
    m_sessionBus->connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                          SLOT(freedesktopScreenSaverActive(bool)));
    m_sessionBus->connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                          QStringLiteral("ActiveChanged"), this, SLOT(gnomeScreenSaverActive(bool)));
}

void LogindSleepMonitor::freedesktopScreenSaverActive(bool active)
{
    if (active)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

void LogindSleepMonitor::gnomeScreenSaverActive(bool active)
{
    // Ownership is asked at each signal, since a screen saver service may come or go while the
    // monitor runs. If the bus can't be asked, the change is passed on.
    const auto *iface = m_sessionBus ? m_sessionBus->interface() : nullptr;
    if (iface && iface->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")).value())
        return;
    freedesktopScreenSaverActive(active);
}

LogindSleepMonitor::LogindSleepMonitor(const QDBusConnection &bus, QObject *parent)
    : SleepMonitor(parent), m_bus(bus)
{
    // logind sends true before the system sleeps and false after it wakes. SLOT() is matched by
    // text at run time, so renaming the slot or changing its argument breaks this without a
    // compile error.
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
