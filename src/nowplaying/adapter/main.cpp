// tarrowin-media-adapter: what the desktop's media players play, for the
// island. Command lines:
//   stream [--debounce=MS]   JSON lines of the now-playing state
//   send N                   0 play, 1 pause, 2 play/pause, 3 stop, 4 next, 5 previous
//   seek MICROSECONDS        move the player
// Exit status 0 on success, 1 on failure, 2 for a command line it does not know.
#include "MprisAdapter.h"

#include <QCoreApplication>
#include <QDBusConnection>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    MprisAdapter adapter(bus);
    const QString command = args.first();
    if (command == QLatin1String("stream")) {
        int debounce = 100;
        for (const QString &arg : args.mid(1)) {
            if (arg.startsWith(QLatin1String("--debounce=")))
                debounce = arg.mid(11).toInt();
        }
        adapter.startStreaming(debounce);
        return app.exec();
    }
    bool ok = false;
    if (command == QLatin1String("send") && args.size() == 2) {
        const int number = args[1].toInt(&ok);
        return ok && adapter.send(number) ? 0 : 1;
    }
    if (command == QLatin1String("seek") && args.size() == 2) {
        const qint64 microseconds = args[1].toLongLong(&ok);
        return ok && adapter.seek(microseconds) ? 0 : 1;
    }
    return 2;
}
