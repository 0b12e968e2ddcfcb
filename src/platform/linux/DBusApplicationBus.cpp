/*
 * Makes one process the primary instance by owning a name on the session bus, and lets later
 * launches hand it their work. `claim` decides the role. In the primary, calls from the bus arrive
 * at the adaptor, which passes them to the bus object to be emitted as signals. A secondary uses
 * the forward methods, which call the same interface at the same name and path, so both sides must
 * derive the path alike.
 */
#include "platform/linux/DBusApplicationBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include "foundation/AppIdentity.h"

namespace {

constexpr int forwardTimeoutMs = 5000;
const char *interfaceName = "org.freedesktop.Application";

// The freedesktop application interface, exported on the primary instance.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // Being a child of the bus object is what gets the adaptor exported along with it, and also
    // ends its life with it.
    explicit ApplicationAdaptor(DBusApplicationBus *bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

public slots:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        m_bus->deliverActivate();
    }
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        m_bus->deliverOpen(DBusApplicationBus::acceptedOpenTexts(uris));
    }
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        m_bus->deliverAction(actionName, parameter);
    }

private:
    DBusApplicationBus *m_bus;
};

} // namespace

std::unique_ptr<ApplicationBus> ApplicationBus::create(const QString &serviceName)
{
    // An empty name selects the application's own id; another name gives a separate instance
    // group.
    const QString name = serviceName.isEmpty() ? QString::fromLatin1(AppIdentity::applicationId) : serviceName;
    return std::make_unique<DBusApplicationBus>(QDBusConnection::sessionBus(), name);
}

QString DBusApplicationBus::objectPathFor(const QString &serviceName)
{
    // D-Bus paths allow neither dots nor dashes in their elements, so "org.example.my-app" becomes
    // "/org/example/my_app".
    QString path = QLatin1Char('/') + serviceName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

DBusApplicationBus::DBusApplicationBus(const QDBusConnection &connection, const QString &serviceName, QObject *parent)
    : ApplicationBus(parent), m_connection(connection), m_serviceName(serviceName),
      m_objectPath(objectPathFor(serviceName))
{
}

DBusApplicationBus::~DBusApplicationBus()
{
    // Only a primary has anything to take back; a failed claim has already withdrawn its object.
    if (m_registered) {
        m_connection.unregisterObject(m_objectPath);
        m_connection.unregisterService(m_serviceName);
    }
}

ApplicationBus::Role DBusApplicationBus::claim()
{
    // Claiming again once primary changes nothing.
    if (m_registered)
        return Role::primary;
    if (!m_connection.isConnected() || !m_connection.interface())
        return Role::unavailable;
    // The object is exported before the name is taken, so a launch that
    // races us finds the interface as soon as it finds the name.
    if (!findChild<ApplicationAdaptor *>())
        new ApplicationAdaptor(this);
    // Registration exports adaptors by default, not the object's own slots, so the adaptor has to
    // exist by now.
    if (!m_connection.registerObject(m_objectPath, this))
        return Role::unavailable;
    // Without queueing, a taken name is reported at once instead of being handed over when its
    // owner quits. Refusing replacement keeps a later launch from taking the name away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Role::primary;
    }
    // Without the name this process must not keep offering the interface, so the export is undone
    // before the role is returned.
    m_connection.unregisterObject(m_objectPath);
    if (!reply.isValid())
        return Role::unavailable;
    // The bus did answer, so the name belongs to another process and forwarding to it makes sense.
    return Role::secondary;
}

QStringList DBusApplicationBus::acceptedOpenTexts(const QStringList &texts)
{
    // Checked before anything parses them: any caller on the session bus
    // may send, and a text of many megabytes stalled the parsing on the
    // main thread for seconds.
    QStringList accepted;
    qsizetype total = 0;
    qsizetype refused = 0;
    for (const QString &text : texts) {
        // A refused text is skipped without ending the loop, so a shorter one after it can still
        // fit. Sizes are in UTF-16 units, and a total exactly at the limit passes: 16 texts of 256
        // Ki units fill it.
        if (text.size() > maximumOpenURLLength || accepted.size() == maximumOpenCount
            || total + text.size() > maximumOpenTotalLength) {
            ++refused;
            continue;
        }
        total += text.size();
        accepted.append(text);
    }
    if (refused > 0)
        qWarning("DBusApplicationBus: %lld of %lld URLs to open were refused as too long or too many",
                 qlonglong(refused), qlonglong(texts.size()));
    return accepted;
}

bool DBusApplicationBus::forwardOpen(const QStringList &urls)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QString::fromLatin1(interfaceName),
                                                       QStringLiteral("Open"));
    call << urls << QVariantMap();
    // Events keep being processed during the wait, so other slots may run before this returns.
    // False covers an error answer as well as five seconds without any.
    return m_connection.call(call, QDBus::BlockWithGui, forwardTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool DBusApplicationBus::forwardActivate()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QString::fromLatin1(interfaceName),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    return m_connection.call(call, QDBus::BlockWithGui, forwardTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

#include "DBusApplicationBus.moc"
