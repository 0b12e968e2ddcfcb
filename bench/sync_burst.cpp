// sync_burst [N]: sends N (2000) file-manager menu "please send the
// preferences" signals on the session bus at once, as the menu module sends
// one, then waits until the bus has taken every one of them.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>
#include <cstdlib>

#include "findermenu/model/FinderMenuIPC.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "sync_burst: no session bus\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(FinderMenuIPC::objectPath),
                                                         QLatin1String(FinderMenuIPC::interfaceName),
                                                         QLatin1String(FinderMenuIPC::configSyncRequest));
        signal << QString();
        bus.send(signal);
    }
    // Messages leave in order: once the bus answers this call, it has the rest.
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "sync_burst: the bus did not answer\n");
        return 1;
    }
    std::printf("sent=%d\n", count);
    return 0;
}
