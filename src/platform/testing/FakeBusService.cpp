/*
 * Runs a fake service on its own bus connection, passing calls on its virtual object to the test's
 * `handle`. `start()` registers object and name, `quit()` withdraws both, and `closeConnection()`
 * just drops the connection.
 */
#include "platform/testing/FakeBusService.h"

#include <QDBusVirtualObject>

namespace {
// Qt returns the existing connection for a name already in use, so the counter keeps them apart:
// tag `x` gives `x-1`, then `x-2`.
int connectionCounter = 0;
} // namespace

class FakeBusService::Object final : public QDBusVirtualObject {
public:
    Object(std::function<bool(const QDBusMessage &)> handle, const QString &introspection)
        : m_handle(std::move(handle)), m_introspection(introspection)
    {
    }
    QString introspect(const QString &) const override { return m_introspection; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override { return m_handle(message); }

private:
    std::function<bool(const QDBusMessage &)> m_handle;
    QString m_introspection;
};

FakeBusService::FakeBusService(const QString &connectionTag, std::function<bool(const QDBusMessage &)> handle,
                               const QString &introspection)
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("%1-%2").arg(connectionTag).arg(++connectionCounter)))
    , m_object(std::make_unique<Object>(std::move(handle), introspection))
{
}

FakeBusService::~FakeBusService()
{
    quit();
    closeConnection();
}

void FakeBusService::closeConnection()
{
    m_registered = false;
    const QString name = m_connection.name();
    // Already closed: the destructor comes here again after an explicit `closeConnection()`.
    if (name.isEmpty())
        return;
    // Qt keeps a connection open while a QDBusConnection still refers to it, so ours is let go
    // before disconnecting.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool FakeBusService::start(const QString &service, const QString &path, bool tree)
{
    m_service = service;
    m_path = path;
    m_tree = tree;
    // The object is registered before the name, so whoever sees the name appear can already call
    // it.
    m_registered = m_connection.isConnected()
        && m_connection.registerVirtualObject(path, m_object.get(),
                                              tree ? QDBusConnection::SubPath : QDBusConnection::SingleNode)
        && m_connection.registerService(service);
    return m_registered;
}

void FakeBusService::quit()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_connection.unregisterService(m_service);
    m_connection.unregisterObject(m_path, m_tree ? QDBusConnection::UnregisterTree : QDBusConnection::UnregisterNode);
}
