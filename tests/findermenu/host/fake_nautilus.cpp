// A stand-in for Nautilus 43's command line as the file-manager page uses
// it, on the session bus the tests run on:
//   nautilus [--gapplication-service]  owns org.gnome.Nautilus and serves
//       its actions until asked to quit; when another instance holds the
//       name it hands over to it and exits 0, as GApplication does;
//   nautilus  (without --gapplication-service) does the same and opens a
//       window on the home folder; handed over, the running instance opens
//       it (GApplication's activation);
//   nautilus [--new-window] URI...  opens a window on each location instead
//       (handed over: org.freedesktop.Application.Open to the running one);
//   nautilus -q  asks the running instance to quit over the bus (waiting
//       for its answer as long as the bus lets it), writes a GLib message on
//       standard error and exits 255 even when the instance quit, as 43.2
//       does; with no instance running it also exits 255.
// Each open window is published as GTK publishes an application window's
// actions, at /org/gnome/Nautilus/window/<n> (n from 1), so the windows are
// the child nodes of /org/gnome/Nautilus/window; quitting closes them.
// org.freedesktop.Application.Activate on /org/gnome/Nautilus opens one
// more. What the windows show is the property OpenWindowsWithLocations
// (a{sas}: window path to its locations) of org.freedesktop.FileManager1 at
// /org/freedesktop/FileManager1 on the instance's connection, as Nautilus
// publishes it; FAKE_NAUTILUS_TABS="URI" adds that location as a second tab
// of the first window. The instance writes its process number to $FAKE_NAUTILUS_PIDS (one
// per line), and every start its arguments to $FAKE_NAUTILUS_LOG, when set.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QUrl>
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

using Locations = QMap<QString, QStringList>;

QString homeLocation() { return QUrl::fromLocalFile(QDir::homePath()).toString(); }

class Actions final : public QDBusVirtualObject {
public:
    explicit Actions(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~Actions() override { qDeleteAll(m_windows); }

    void openWindow(const QString &location = homeLocation())
    {
        auto *window = new WindowActions;
        m_windows.append(window);
        const QString path = QStringLiteral("%1/window/%2").arg(QLatin1String(objectPath)).arg(m_windows.size());
        QStringList tabs{location};
        const QByteArray extraTab = qgetenv("FAKE_NAUTILUS_TABS");
        if (m_windows.size() == 1 && !extraTab.isEmpty())
            tabs.append(QString::fromLocal8Bit(extraTab));
        m_locations.insert(path, tabs);
        m_bus.registerVirtualObject(path, window);
    }
    const Locations &locations() const { return m_locations; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.Application")
            && message.member() == QLatin1String("Activate")) {
            openWindow();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.Application")
            && message.member() == QLatin1String("Open")) {
            for (const QString &uri : message.arguments().value(0).toStringList())
                openWindow(uri);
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
    Locations m_locations;
};

// org.freedesktop.FileManager1's properties, read from the windows.
class FileManager1 final : public QDBusVirtualObject {
public:
    explicit FileManager1(const Actions &actions) : m_actions(actions) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties")
            || message.member() != QLatin1String("Get")
            || message.arguments().value(0).toString() != QLatin1String("org.freedesktop.FileManager1"))
            return false;
        const QString property = message.arguments().value(1).toString();
        if (property == QLatin1String("OpenWindowsWithLocations")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_actions.locations())))));
            return true;
        }
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                 QStringLiteral("No such property")));
        return true;
    }

private:
    const Actions &m_actions;
};

// Another instance holds the name: it opens the windows (GApplication hands
// the activation or the locations over), and this one is done.
void activateRunningInstance(const QDBusConnection &bus, const QStringList &uris)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!uris.isEmpty())
        call << uris;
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
    QStringList uris;
    for (const QString &argument : arguments)
        if (!argument.startsWith(u'-'))
            uris.append(QUrl::fromUserInput(argument, QDir::currentPath()).toString());
    qDBusRegisterMetaType<Locations>();
    Actions actions(bus);
    FileManager1 fileManager(actions);
    bus.registerVirtualObject(QString::fromLatin1(objectPath), &actions);
    bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager);
    // Published with the actions, before the name.
    for (const QString &uri : uris)
        actions.openWindow(uri);
    if (!service && uris.isEmpty())
        actions.openWindow();
    const auto reply = bus.interface()->registerService(QString::fromLatin1(busName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Handed over to the running instance.
        if (!service)
            activateRunningInstance(bus, uris);
        return 0;
    }
    return app.exec();
}
