#pragma once

#include <QDBusConnection>

#include "platform/ApplicationBus.h"

// org.freedesktop.Application at /com/personal/Tarrowin on the session bus.
class DBusApplicationBus final : public ApplicationBus {
    Q_OBJECT
public:
    DBusApplicationBus(const QDBusConnection &connection, const QString &serviceName, QObject *parent = nullptr);
    ~DBusApplicationBus() override;

    Role claim() override;
    bool forwardOpen(const QStringList &urls) override;
    bool forwardActivate() override;

    static QString objectPathFor(const QString &serviceName);

    // Called by the adaptor.
    void deliverActivate() { emit activateRequested(); }
    void deliverOpen(const QStringList &urls) { emit openRequested(urls); }
    void deliverAction(const QString &name, const QVariantList &parameters) { emit actionRequested(name, parameters); }

private:
    QDBusConnection m_connection;
    QString m_serviceName;
    QString m_objectPath;
    bool m_registered = false;
};
