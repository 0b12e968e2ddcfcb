#pragma once

#include "platform/DesktopNotifier.h"

#include <QDBusConnection>

// org.freedesktop.Notifications on the session bus (any notification
// daemon). The call is asynchronous and never waits for the daemon.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    static constexpr const char *defaultService = "org.freedesktop.Notifications";

    explicit FreedesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                 QString service = QString::fromLatin1(defaultService), QObject *parent = nullptr);
    void notify(const QString &summary, const QString &body) override;

private:
    QDBusConnection m_connection;
    QString m_service;
};
