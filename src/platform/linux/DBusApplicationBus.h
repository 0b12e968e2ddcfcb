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

    // Limits of one Open call, far above any URL of ours (the file manager's
    // requests stay under 64 KiB): longer texts are refused, and texts past
    // the count or the total are dropped, before anything parses them.
    static constexpr qsizetype maximumOpenURLLength = 256 * 1024;
    static constexpr qsizetype maximumOpenTotalLength = 4 * 1024 * 1024;
    static constexpr qsizetype maximumOpenCount = 1024;
    static QStringList acceptedOpenTexts(const QStringList &texts);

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
