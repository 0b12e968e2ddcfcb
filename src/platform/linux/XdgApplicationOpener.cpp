#include "platform/linux/XdgApplicationOpener.h"

#include "platform/linux/BusKeeperName.h"
#include "platform/linux/DBusCalls.h"
#include "platform/DesktopEntryIndex.h"
#include "platform/DetachedProcess.h"
#include "platform/linux/DisplayServerSelection.h"
#include "platform/linux/X11Connection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace {

QByteArray stringProperty(xcb_window_t window, xcb_atom_t property)
{
    xcb_connection_t *c = X11::connection();
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    QByteArray bytes;
    if (reply->format == 8)
        bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return bytes;
}

XdgApplicationOpener::WindowIdentity windowIdentity(xcb_window_t window)
{
    XdgApplicationOpener::WindowIdentity identity;
    const QList<QByteArray> parts = stringProperty(window, XCB_ATOM_WM_CLASS).split('\0');
    identity.instance = QString::fromLatin1(parts.value(0));
    identity.windowClass = QString::fromLatin1(parts.value(1));
    for (const char *name : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        QString id = QString::fromUtf8(stringProperty(window, X11::atom(name)));
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (!id.isEmpty()) {
            identity.applicationId = id;
            break;
        }
    }
    const QList<xcb_atom_t> types = X11::atoms(window, "_NET_WM_WINDOW_TYPE");
    identity.desktopOrDock = types.contains(X11::atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
                             || types.contains(X11::atom("_NET_WM_WINDOW_TYPE_DOCK"));
    return identity;
}

// A window class as a desktop-file ID would spell it.
bool namesId(QString windowClass, const QString &id)
{
    windowClass.replace(u' ', u'-');
    return !windowClass.isEmpty() && windowClass.compare(id, Qt::CaseInsensitive) == 0;
}
} // namespace

std::unique_ptr<ApplicationOpener> ApplicationOpener::create()
{
    return std::make_unique<XdgApplicationOpener>();
}

std::optional<QStringList> XdgApplicationOpener::command(const DesktopEntry &entry,
                                                         const DesktopEntryFile::OpenedFile *file)
{
    const auto split = DesktopEntryFile::splitExec(entry.exec);
    if (!split || split->isEmpty())
        return std::nullopt;
    QStringList args = file ? DesktopEntryFile::expandFieldCodes(*split, entry.icon, entry.name, entry.path, *file)
                            : DesktopEntryFile::expandFieldCodes(*split, entry.icon, entry.name, entry.path);
    if (args.isEmpty())
        return std::nullopt;
    if (entry.terminal)
        args = terminalCommand(DesktopEntryIndex::findProgram(QStringLiteral("x-terminal-emulator")), args);
    return args;
}

QStringList XdgApplicationOpener::terminalCommand(const QString &terminal, const QStringList &command)
{
    // The terminal the alternative names decides how it takes a command.
    const QString resolved = terminal.isEmpty() ? QString() : QFileInfo(terminal).canonicalFilePath();
    const QString name = QFileInfo(resolved.isEmpty() ? terminal : resolved).fileName();
    const QString program = terminal.isEmpty() ? QStringLiteral("x-terminal-emulator") : terminal;
    static const QStringList afterDoubleDash = {"gnome-terminal", "gnome-terminal.real", "gnome-terminal.wrapper",
                                                "kgx", "ptyxis", "mate-terminal", "mate-terminal.wrapper",
                                                "tilix", "tilix.wrapper"};
    static const QStringList afterX = {"xfce4-terminal", "xfce4-terminal.wrapper", "terminator"};
    if (afterDoubleDash.contains(name))
        return QStringList{program, QStringLiteral("--")} + command;
    if (afterX.contains(name))
        return QStringList{program, QStringLiteral("-x")} + command;
    // xterm and its kin run a lone word after -e through the shell: "env"
    // in front makes it a program with arguments, run as they are.
    QStringList run = command;
    if (run.size() == 1)
        run.prepend(QStringLiteral("env"));
    return QStringList{program, QStringLiteral("-e")} + run;
}

QProcessEnvironment XdgApplicationOpener::launchEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (const auto original = originalQtPlatformOverride()) {
        if (original->isNull())
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLocal8Bit(*original));
    }
    return env;
}

QString XdgApplicationOpener::activationObjectPath(const QString &desktopId)
{
    QString path = desktopId;
    path.replace(u'.', u'/').replace(u'-', u'_');
    return u'/' + path;
}

bool XdgApplicationOpener::isEntryWindow(const DesktopEntry &entry, const WindowIdentity &window,
                                         const QSet<QString> &claimedByOthers)
{
    if (window.desktopOrDock)
        return false;
    if (!entry.id.isEmpty() && window.applicationId == entry.id)
        return true;
    // A window whose instance another entry names is that entry's (a
    // browser's web-app windows carry the browser's class and an instance
    // of their own), unless this entry names that instance too.
    const bool namesInstance = !entry.startupWMClass.isEmpty() && window.instance == entry.startupWMClass;
    if (!namesInstance && !window.instance.isEmpty() && claimedByOthers.contains(window.instance))
        return false;
    if (!entry.startupWMClass.isEmpty())
        return namesInstance || window.windowClass == entry.startupWMClass;
    if (entry.id.isEmpty() || !window.applicationId.isEmpty())
        return false;
    if (!window.windowClass.isEmpty() && claimedByOthers.contains(window.windowClass))
        return false;
    return namesId(window.instance, entry.id) || namesId(window.windowClass, entry.id);
}

QSet<QString> XdgApplicationOpener::classesClaimedByOthers(const QString &ownId)
{
    QSet<QString> claimed;
    QSet<QString> seen;
    for (const QString &folder : DesktopEntryIndex::applicationFolders()) {
        for (const DesktopEntry &other : DesktopEntryIndex::scanFolder(folder)) {
            // The highest-ranked copy of an ID stands for it.
            if (seen.contains(other.id))
                continue;
            seen.insert(other.id);
            if (other.hidden || other.id == ownId || other.startupWMClass.isEmpty())
                continue;
            claimed.insert(other.startupWMClass);
        }
    }
    return claimed;
}

bool XdgApplicationOpener::raiseExistingWindow(const DesktopEntry &entry, const QSet<QString> &claimedByOthers)
{
    xcb_window_t match = XCB_WINDOW_NONE;
    for (xcb_window_t window : X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST")) {
        if (isEntryWindow(entry, windowIdentity(window), claimedByOthers)) {
            match = window;
            break;
        }
    }
    if (match == XCB_WINDOW_NONE)
        return false;
    // Source 2: a pager-like request, which window managers honour without
    // focus-stealing prevention.
    const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
    X11::sendRootMessage(match, "_NET_ACTIVE_WINDOW", data);
    xcb_flush(X11::connection());
    return true;
}

ApplicationOpener::Result XdgApplicationOpener::launch(const DesktopEntry &entry,
                                                       const DesktopEntryFile::OpenedFile *file)
{
    const auto args = command(entry, file);
    if (!args)
        return Result::invalidCommand;
    // A terminal entry's own program must exist as well as the terminal.
    const QString own = entry.terminal ? DesktopEntryIndex::findProgram(DesktopEntryFile::splitExec(entry.exec)->first())
                                       : QString();
    const QString program = DesktopEntryIndex::findProgram(args->first());
    if (program.isEmpty() || (entry.terminal && own.isEmpty()))
        return Result::missingProgram;
    DetachedProcess::Options options;
    options.environment = launchEnvironment().toStringList();
    // What the application prints goes nowhere of ours, as from a desktop
    // launcher: it outlives our terminal and our pipes.
    options.discardOutput = true;
    options.workingDirectory = QFile::encodeName(
        !entry.workingDirectory.isEmpty() && QFileInfo(entry.workingDirectory).isDir() ? entry.workingDirectory
                                                                                      : QDir::homePath());
    return DetachedProcess::startWith(program, args->mid(1), options) ? Result::launched : Result::failed;
}

XdgApplicationOpener::XdgApplicationOpener() : m_context(std::make_unique<QObject>()) {}

XdgApplicationOpener::~XdgApplicationOpener() = default;

void XdgApplicationOpener::open(const DesktopEntry &entry, std::function<void(Result)> done)
{
    if (!X11::isAvailable()) {
        startOrActivate(entry, std::move(done));
        return;
    }
    // Which classes other entries claim is read from the entry folders off
    // the main thread; the window is looked for once that is known.
    // A thread of its own: the shared pool can be held by slow work (it has
    // as many threads as the process may use cores, two on a small machine).
    QPointer<QObject> guard(m_context.get());
    QThread *thread = QThread::create([guard, entry, done = std::move(done)]() mutable {
        const QSet<QString> claimed = classesClaimedByOthers(entry.id);
        // Posted to the application: the opener may be gone by now, and its
        // guard is looked at only on the main thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, entry, claimed, done = std::move(done)] {
            if (!guard)
                return;
            if (raiseExistingWindow(entry, claimed)) {
                done(Result::raised);
                return;
            }
            startOrActivate(entry, done);
        }, Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool XdgApplicationOpener::busKeptForWhatWeStart()
{
    const QByteArray mark = qgetenv(BusKeeper::holderVariable);
    return !mark.isEmpty() && mark == qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

void XdgApplicationOpener::startOrActivate(const DesktopEntry &entry, std::function<void(Result)> done)
{
    if (entry.dbusActivatable && !entry.id.isEmpty() && !busKeptForWhatWeStart()) {
        QDBusMessage call = QDBusMessage::createMethodCall(entry.id, activationObjectPath(entry.id),
                                                          QStringLiteral("org.freedesktop.Application"),
                                                          QStringLiteral("Activate"));
        call << QVariantMap();
        // Activation that fails (the service is missing or broken) falls back
        // to the Exec line, as GLib does; only when both fail is it a failure.
        const auto answered = [done, entry](const QDBusMessage &reply) {
            done(reply.type() == QDBusMessage::ErrorMessage ? launch(entry) : Result::activated);
        };
        DBusCalls::whenAnswered(QDBusConnection::sessionBus(), call, nullptr, answered, 25000);
        return;
    }
    // Answers always arrive on a later turn, as the D-Bus path does.
    QTimer::singleShot(0, [done, r = launch(entry)] { done(r); });
}
