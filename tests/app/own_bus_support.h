#pragma once

// The application started without a session bus, in a home and a runtime
// folder of its own: what its bus started is found by that runtime folder
// (every process of the bus was started with it), and whatever the run
// leaves behind (the keeper, the bus, its services, the document store's
// FUSE mount) is ended when the home goes, whatever the test's outcome.

#include <QDeadlineTimer>
#include <QStringList>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/BusKeeperName.h"
#include "support/TestSupport.h"

namespace OwnBus {

inline QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> out;
    const QByteArray text = [&] {
        QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const QByteArray &part : text.simplified().split(' '))
        if (!part.isEmpty())
            out.append(pid_t(part.toLongLong()));
    return out;
}

inline QList<pid_t> descendantsOf(pid_t pid)
{
    QList<pid_t> out = childrenOf(pid);
    for (qsizetype i = 0; i < out.size(); ++i)
        out.append(childrenOf(out[i]));
    return out;
}

inline QString commandOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

// The fields of /proc/PID/stat after "pid (comm) ": state ppid pgrp
// session ...; empty for a process that is gone.
inline QList<QByteArray> statOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

inline bool runs(pid_t pid)
{
    const QList<QByteArray> fields = statOf(pid);
    return !fields.isEmpty() && fields[0] != "Z";
}

inline QList<pid_t> allProcesses()
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (number)
            out.append(pid);
    }
    return out;
}

// Every running process whose session is led by `leader`.
inline QList<pid_t> sessionMembers(pid_t leader)
{
    QList<pid_t> out;
    for (pid_t pid : allProcesses()) {
        const QList<QByteArray> fields = statOf(pid);
        if (fields.size() > 3 && fields[3].toLongLong() == leader && fields[0] != "Z")
            out.append(pid);
    }
    return out;
}

// Every running process started with `entry` ("NAME=value") in its
// environment (those whose environment can be read).
inline QList<pid_t> processesWith(const QByteArray &entry)
{
    QList<pid_t> out;
    const pid_t self = ::getpid();
    for (pid_t pid : allProcesses()) {
        if (pid == self || !runs(pid))
            continue;
        QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(entry))
            out.append(pid);
    }
    return out;
}

// The mount points at or below `folder`.
inline QStringList mountsUnder(const QString &folder)
{
    QStringList out;
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString prefix = folder + QLatin1Char('/');
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // Spaces and the like are written as octal escapes; these paths
        // have none.
        const QString point = QString::fromLocal8Bit(fields[1]);
        if (point == folder || point.startsWith(prefix))
            out.append(point);
    }
    return out;
}

// Whether `keeper` waits for the end of process `pid` (holds a process
// descriptor of it): the keeper keeps the bus for it.
inline bool waitsFor(pid_t keeper, pid_t pid)
{
    const QString folder = QStringLiteral("/proc/%1/fdinfo").arg(keeper);
    for (const QString &entry : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + entry);
        if (f.open(QIODevice::ReadOnly) && f.readAll().split('\n').contains("Pid:\t" + QByteArray::number(pid)))
            return true;
    }
    return false;
}

inline QString describe(const QList<pid_t> &pids)
{
    QStringList names;
    for (pid_t pid : pids)
        names << QStringLiteral("%1 (%2)").arg(pid).arg(commandOf(pid));
    return names.join(QStringLiteral(", "));
}

// Whether the bus at `address` owns `name`.
inline bool busNameOwned(const QByteArray &address, const QString &name)
{
    QProcess call;
    call.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + QString::fromLocal8Bit(address), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
    return call.waitForFinished(TestSupport::eventBoundMs) && call.exitCode() == 0
        && call.readAllStandardOutput().contains("boolean true");
}

// Whether the bus at `address` can start a service named `name`.
inline bool busCanStart(const QByteArray &address, const QString &name)
{
    QProcess call;
    call.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + QString::fromLocal8Bit(address), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.ListActivatableNames")});
    return call.waitForFinished(TestSupport::eventBoundMs) && call.exitCode() == 0
        && call.readAllStandardOutput().contains(QByteArray(QByteArray("\"") + name.toUtf8() + '"'));
}

// A start of the application on a machine without a session bus, in a
// home of its own.
struct BusFreeHome {
    QTemporaryDir home;
    QString runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit BusFreeHome(const QString &platform = QStringLiteral("offscreen"))
    {
        runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QString::fromLatin1(BusKeeper::holderVariable));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    }

    ~BusFreeHome() { endWhatRuns(); }
    BusFreeHome(const BusFreeHome &) = delete;
    BusFreeHome &operator=(const BusFreeHome &) = delete;

    void start(QProcess &app) const
    {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(TARROWIN_BINARY), {});
    }

    // What runs on this home's behalf: every process started with its
    // runtime folder (the keeper, the bus and all it started, wherever
    // they went).
    QList<pid_t> processes() const
    {
        return processesWith("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime));
    }

    // The keeper of this home's bus, or 0.
    pid_t keeper() const
    {
        for (pid_t pid : processes())
            if (commandOf(pid) == QLatin1String("tarrowin-bus-ke"))
                return pid;
        return 0;
    }

    // What outlived this home's bus, in words (empty when nothing did):
    // waits, within the suite's event bound, for the end of the keeper (the
    // event that ends the bus: it ends only once the bus and everything the
    // bus started have ended, its file systems unmounted), then names what
    // still runs on this home's behalf or stays mounted in it at once.
    QString leftBehind() const
    {
        QStringList left;
        if (!TestSupport::waitFor([&] { return keeper() == 0; }))
            left << QStringLiteral("the keeper still runs");
        if (const QList<pid_t> running = processes(); !running.isEmpty())
            left << QStringLiteral("running: ") + describe(running);
        if (const QStringList mounted = mountsUnder(runtime); !mounted.isEmpty())
            left << QStringLiteral("mounted: ") + mounted.join(QStringLiteral(", "));
        return left.join(QStringLiteral("; "));
    }

    // Ends whatever still runs on this home's behalf and unmounts what is
    // mounted in it (a FUSE file system whose server was killed stays
    // mounted until then).
    void endWhatRuns() const
    {
        QList<pid_t> left = processes();
        for (QDeadlineTimer deadline(TestSupport::eventBoundMs); !left.isEmpty() && !deadline.hasExpired();) {
            for (pid_t pid : left)
                ::kill(pid, SIGKILL);
            QTest::qWait(20);
            left = processes();
        }
        for (const QString &point : mountsUnder(home.path())) {
            QProcess unmount;
            unmount.start(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), point});
            unmount.waitForFinished(TestSupport::eventBoundMs);
        }
    }

    // The bus's address as the keeper of this home gives it to a start; the
    // connection is let go at once.
    QByteArray busAddress() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address =
            BusKeeper::socketAddress(BusKeeper::socketNameFor(QFile::encodeName(runtime).constData()), length);
        QByteArray line;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
            char buffer[512];
            ssize_t n = 0;
            while (!line.contains('\n') && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                line.append(buffer, n);
        }
        if (fd >= 0)
            ::close(fd);
        return line.contains('\n') ? line.left(line.indexOf('\n')) : QByteArray();
    }

    // The environment of a program the application starts on the bus at
    // `address`, as it hands it on.
    QProcessEnvironment programEnvironment(const QByteArray &address) const
    {
        QProcessEnvironment out = environment;
        out.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(address));
        out.insert(QString::fromLatin1(BusKeeper::holderVariable), QString::fromLocal8Bit(address));
        return out;
    }
};

} // namespace OwnBus
