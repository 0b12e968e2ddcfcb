#include "platform/linux/FreedesktopNotifier.h"

#include "foundation/AppIdentity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    call << QString::fromLatin1(AppIdentity::displayName) << uint(0) << QString() << summary << body
         << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qWarning() << "notification not shown:" << reply.error().message();
        w->deleteLater();
    });
}
