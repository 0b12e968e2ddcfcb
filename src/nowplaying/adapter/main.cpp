// tarrowin-media-adapter: what the desktop's media players play, for the
// island. Command lines:
//   stream [--debounce=MS]   JSON lines of the now-playing state
//   send N                   0 play, 1 pause, 2 play/pause, 3 stop, 4 next, 5 previous
//   seek MICROSECONDS        move the player
// Exit status 0 on success, 1 on failure, 2 for a command line it does not know.
// It never outlives the process that started it: it is sent SIGTERM when that
// one ends, and a stream also ends at the end of its standard input (the
// application keeps a pipe open and never writes to it).
#include "MprisAdapter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Quits the application once standard input reaches its end (or fails);
// anything written to it is read and dropped.
void quitAtEndOfInput(QCoreApplication &app)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        char bytes[4096];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN)))
            return;
        notifier->setEnabled(false);
        app.quit();
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The parent's end ends the adapter too (one that ends between these
    // lines is seen by the second look).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;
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
        quitAtEndOfInput(app);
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
