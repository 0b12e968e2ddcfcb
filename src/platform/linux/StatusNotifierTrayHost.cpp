/*
 * Tracks over the session bus whether a status notifier host is there to show a tray icon. The
 * constructor subscribes to the watcher's name and to its host signal before it asks for the
 * current state, and later changes arrive through those callbacks. The property query is answered
 * asynchronously, so a shared generation counter drops a reply that a newer query or the watcher's
 * departure has overtaken.
 */
#include "platform/linux/StatusNotifierTrayHost.h"

#include "platform/linux/DBusCalls.h"
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <memory>

std::unique_ptr<TrayHost> TrayHost::create()
{
    return std::make_unique<StatusNotifierTrayHost>(QDBusConnection::sessionBus());
}

StatusNotifierTrayHost::StatusNotifierTrayHost(QDBusConnection connection, QObject *parent)
    : TrayHost(parent), m_connection(std::move(connection))
{
    // Without a bus no watcher is made and m_available stays false for the life of the object.
    if (!m_connection.isConnected())
        return;
    const QString service = QString::fromLatin1(watcherService);
    m_watcher = new QDBusServiceWatcher(service, m_connection,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { readHost(); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Makes a reply still under way stale; otherwise it could report a host after the watcher
        // has gone.
        ++m_generation;
        setAvailable(false);
    });
    m_connection.connect(service, QString::fromLatin1(watcherPath), QString::fromLatin1(watcherInterface),
                         QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
    // Known at once when the watcher runs; its host is confirmed after.
    QDBusConnectionInterface *bus = m_connection.interface();
    if (bus && bus->isServiceRegistered(service).value()) {
        // Set directly, without the signal, since nothing can be connected to an object still
        // under construction.
        m_available = true;
        readHost();
    }
}

void StatusNotifierTrayHost::onHostRegistered()
{
    setAvailable(true);
}

void StatusNotifierTrayHost::readHost()
{
    const quint64 generation = ++m_generation;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService),
                                                      QString::fromLatin1(watcherPath),
                                                      DBusCalls::propertiesInterface(), QStringLiteral("Get"));
    get << QString::fromLatin1(watcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    const auto answered = [this, generation](const QDBusMessage &reply) {
        // With queries 1 and 2 sent, the reply to 1 finds m_generation at 2 and is dropped.
        if (generation != m_generation)
            return;
        bool hosted = true; // a watcher that does not say counts as hosting
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Get wraps the property in a variant. An argument of another type unwraps to an
            // invalid one, which leaves hosted true.
            const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
            if (value.isValid())
                hosted = value.toBool();
        }
        setAvailable(hosted);
    };
    DBusCalls::whenAnswered(m_connection, get, this, answered, 2000);
}

void StatusNotifierTrayHost::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}
