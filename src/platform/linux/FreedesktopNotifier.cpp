/*
 * Sends a desktop notification as one D-Bus method call and returns at once; the reply is looked
 * at only to log an error.
 */
#include "platform/linux/FreedesktopNotifier.h"

#include "platform/linux/DBusCalls.h"
#include "foundation/AppIdentity.h"

#include <QDBusMessage>
#include <QDebug>

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QString service, QObject *parent)
    : DesktopNotifier(parent)
    , m_connection(std::move(connection))
    , m_service(std::move(service))
{
}

void FreedesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(AppIdentity::applicationId));
    // The arguments must keep the order and types of Notify: id 0 asks for a new notification
    // instead of replacing one, the icon and action list are empty, and a time-out of -1 leaves
    // the duration to the daemon.
    call << QString::fromLatin1(AppIdentity::displayName) << uint(0) << QString() << summary << body
         << QStringList() << hints << int(-1);
    DBusCalls::whenAnswered(m_connection, call, this, [](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning() << "notification not shown:" << reply.errorMessage();
    });
}
