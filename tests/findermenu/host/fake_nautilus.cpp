// A stand-in for Nautilus 43's command line as the file-manager page uses
// it, on the session bus the tests run on:
//   nautilus [--gapplication-service]  owns org.gnome.Nautilus and serves
//       its actions until asked to quit; when another instance holds the
//       name it hands over to it and exits 0, as GApplication does;
//   nautilus  (without --gapplication-service) does the same and opens a
//       window on the home folder; handed over, the running instance opens
//       it (GApplication's activation);
//   nautilus -q  asks the running instance to quit over the bus (waiting
//       for its answer as long as the bus lets it), writes a GLib message on
//       standard error and exits 255 even when the instance quit, as 43.2
//       does; with no instance running it also exits 255.
// Each open window is published as GTK publishes an application window's
// actions, at /org/gnome/Nautilus/window/<n> (n from 1), so the windows are
// the child nodes of /org/gnome/Nautilus/window; quitting closes them.
// org.freedesktop.Application.Activate on /org/gnome/Nautilus opens one
// more. The instance writes its process number to $FAKE_NAUTILUS_PIDS (one
// per line), and every start its arguments to $FAKE_NAUTILUS_LOG, when set.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QList>
#include <QTime>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
const char *busName = "org.gnome.Nautilus";
const char *objectPath = "/org/gnome/Nautilus";

// A window's published actions (none that the tests use).
class WindowActions final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return false; }
};

class Actions final : public QDBusVirtualObject {
public:
    explicit Actions(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~Actions() override { qDeleteAll(m_windows); }

    void openWindow()
    {
        auto *window = new WindowActions;
        m_windows.append(window);
        m_bus.registerVirtualObject(QStringLiteral("%1/window/%2").arg(QLatin1String(objectPath)).arg(m_windows.size()),
                                    window);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.Application")
            && message.member() == QLatin1String("Activate")) {
            openWindow();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String("org.gtk.Actions")
            || message.member() != QLatin1String("Activate"))
            return false;
        connection.send(message.createReply());
        const QString action = message.arguments().value(0).toString();
        if (action == QLatin1String("kill") || action == QLatin1String("quit"))
            QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
        return true;
    }

private:
    QDBusConnection m_bus;
    QList<WindowActions *> m_windows;
};

// Another instance holds the name: it opens the window (GApplication hands
// the activation over), and this one is done.
void activateRunningInstance(const QDBusConnection &bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariant::fromValue(QVariantMap());
    bus.call(call, QDBus::Block);
}

int quitRunningInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(busName))) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                                           QStringLiteral("org.gtk.Actions"), QStringLiteral("Activate"));
        call << QStringLiteral("kill") << QVariant::fromValue(QVariantList()) << QVariant::fromValue(QVariantMap());
        bus.call(call, QDBus::Block);
    }
    std::fprintf(stderr, "** Message: %s: Connecting to org.freedesktop.Tracker3.Miner.Files\n",
                 qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))));
    return 255;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QByteArray log = qgetenv("FAKE_NAUTILUS_LOG");
    if (!log.isEmpty()) {
        QFile file(QString::fromLocal8Bit(log));
        if (file.open(QIODevice::Append))
            file.write(arguments.join(u' ').toLocal8Bit() + '\n');
    }
    if (arguments.contains(QStringLiteral("-q")) || arguments.contains(QStringLiteral("--quit")))
        return quitRunningInstance();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    // Known before the name is taken, so whoever sees the name finds it.
    const QByteArray pids = qgetenv("FAKE_NAUTILUS_PIDS");
    if (!pids.isEmpty()) {
        QFile file(QString::fromLocal8Bit(pids));
        if (file.open(QIODevice::Append))
            file.write(QByteArray::number(qint64(::getpid())) + '\n');
    }
    const bool service = arguments.contains(QStringLiteral("--gapplication-service"));
    Actions actions(bus);
    bus.registerVirtualObject(QString::fromLatin1(objectPath), &actions);
    if (!service)
        actions.openWindow(); // published with the actions, before the name
    const auto reply = bus.interface()->registerService(QString::fromLatin1(busName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Handed over to the running instance.
        if (!service)
            activateRunningInstance(bus);
        return 0;
    }
    return app.exec();
}
