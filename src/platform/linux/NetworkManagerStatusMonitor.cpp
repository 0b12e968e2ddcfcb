/*
 * Chooses a source of network status and reports it through statusChanged. NetworkManager on the
 * system bus is tried first, then Qt's reachability backend, and last comes a monitor that reports
 * nothing. The NetworkManager monitor subscribes to changes before it asks for the current state,
 * so that a change during the query is not missed, and m_heardSignal lets such a change win over
 * the reply.
 */
#include "platform/linux/NetworkManagerStatusMonitor.h"

#include "platform/linux/DBusCalls.h"
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QNetworkInformation>

namespace {
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");

// Qt's reachability where NetworkManager is missing.
class QtNetworkInformationMonitor final : public NetworkStatusMonitor {
public:
    explicit QtNetworkInformationMonitor(QNetworkInformation *info)
    {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) { report(r); });
        const auto initial = info->reachability();
        // Queued, because nobody can be connected to statusChanged while the constructor still
        // runs.
        QMetaObject::invokeMethod(this, [this, initial] { report(initial); }, Qt::QueuedConnection);
    }

private:
    void report(QNetworkInformation::Reachability r)
    {
        switch (r) {
        case QNetworkInformation::Reachability::Online:
        case QNetworkInformation::Reachability::Site:
            emit statusChanged(NetworkPathStatus::satisfied);
            break;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Disconnected:
            emit statusChanged(NetworkPathStatus::unsatisfied);
            break;
        // Emits nothing, so listeners keep the last status they were given.
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
};

class SilentNetworkStatusMonitor final : public NetworkStatusMonitor {};
} // namespace

std::unique_ptr<NetworkStatusMonitor> NetworkStatusMonitor::create()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: interface() can be null without a connection. A failed query yields false
    // and falls through to Qt's backend.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value())
        return std::make_unique<NetworkManagerStatusMonitor>(bus);
    // instance() returns null until a backend has been loaded, so loading comes first.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *info = QNetworkInformation::instance())
            return std::make_unique<QtNetworkInformationMonitor>(info);
    }
    return std::make_unique<SilentNetworkStatusMonitor>();
}

// Uses the given bus without looking for the service; on a bus that is not connected the monitor
// stays silent.
std::unique_ptr<NetworkStatusMonitor> NetworkStatusMonitor::create(const QDBusConnection &bus)
{
    return std::make_unique<NetworkManagerStatusMonitor>(bus);
}

NetworkManagerStatusMonitor::NetworkManagerStatusMonitor(const QDBusConnection &bus, QObject *parent)
    : NetworkStatusMonitor(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, service, QStringLiteral("StateChanged"), this, SLOT(stateChanged(uint)));
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, DBusCalls::propertiesInterface(), QStringLiteral("Get"));
    get << service << QStringLiteral("State");
    DBusCalls::whenAnswered(m_bus, get, this, [this](const QDBusMessage &replyMessage) {
        const QDBusReply<QDBusVariant> reply(replyMessage);
        // A change signalled before the reply is newer than what it says.
        if (!reply.isValid() || m_heardSignal)
            return;
        bool ok = false;
        const uint state = reply.value().variant().toUInt(&ok);
        if (ok)
            stateChanged(state);
        // stateChanged sets the flag for the reply as well, so it is cleared to stand for real
        // signals only.
        m_heardSignal = false;
    });
}

// State 0 gives no status, so nothing is emitted for it. Values not listed, such as 50, count as
// unsatisfied.
std::optional<NetworkPathStatus> NetworkManagerStatusMonitor::statusForState(uint state)
{
    switch (state) {
    case 0:
        return std::nullopt;
    case 60:
    case 70:
        return NetworkPathStatus::satisfied;
    case 40:
        return NetworkPathStatus::requiresConnection;
    default:
        return NetworkPathStatus::unsatisfied;
    }
}

void NetworkManagerStatusMonitor::stateChanged(uint state)
{
    // Set even for a state that emits nothing, since that signal too is newer than a pending
    // reply.
    m_heardSignal = true;
    if (const auto status = statusForState(state))
        emit statusChanged(*status);
}
