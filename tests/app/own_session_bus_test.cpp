// The application started without a session bus runs on one of its own.
// The bus lives as long as a program the application started may still use
// it, whether the application quit or died, and a later start joins it;
// once nothing uses it, nothing it started is left.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/BusKeeperName.h"
#include "support/TestSupport.h"

namespace {

QList<pid_t> childrenOf(pid_t pid)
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

QList<pid_t> descendantsOf(pid_t pid)
{
    QList<pid_t> out = childrenOf(pid);
    for (qsizetype i = 0; i < out.size(); ++i)
        out.append(childrenOf(out[i]));
    return out;
}

QString commandOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

// Every process whose session is led by `leader`.
QList<pid_t> sessionMembers(pid_t leader)
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // After "pid (comm) ": state ppid pgrp session ...
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 3 && fields[3].toLongLong() == leader && fields[0] != "Z")
            out.append(pid);
    }
    return out;
}

bool runs(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

QString describe(const QList<pid_t> &pids)
{
    QStringList names;
    for (pid_t pid : pids)
        names << QStringLiteral("%1 (%2)").arg(pid).arg(commandOf(pid));
    return names.join(QStringLiteral(", "));
}

// A start of the application on a machine without a session bus, in a
// home of its own.
struct BusFreeHome {
    QTemporaryDir home;
    QString runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    BusFreeHome()
    {
        runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    }

    void start(QProcess &app) const
    {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(TARROWIN_BINARY), {});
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
};

// Whether the bus at `address` owns `name`.
bool busNameOwned(const QByteArray &address, const QString &name)
{
    QProcess call;
    call.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + QString::fromLocal8Bit(address), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
    return call.waitForFinished(TestSupport::eventBoundMs) && call.exitCode() == 0
        && call.readAllStandardOutput().contains("boolean true");
}

} // namespace

TEST(OwnSessionBusTest, WithoutASessionBusTheAppRunsOnItsOwnAndLeavesNothingBehind)
{
    BusFreeHome home;
    ASSERT_TRUE(home.home.isValid());
    QProcess app;
    home.start(app);
    ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs));
    const pid_t appPid = pid_t(app.processId());

    pid_t daemon = 0;
    TestSupport::waitFor([&] {
        for (pid_t child : descendantsOf(appPid))
            if (commandOf(child) == QLatin1String("dbus-daemon"))
                daemon = child;
        return daemon != 0;
    });
    ASSERT_NE(daemon, 0) << "no bus of its own was started";
    EXPECT_TRUE(sessionMembers(daemon).contains(daemon)) << "the bus leads a session of its own";
    pid_t keeper = 0;
    for (pid_t child : childrenOf(appPid))
        if (commandOf(child) == QLatin1String("tarrowin-bus-ke"))
            keeper = child;
    ASSERT_NE(keeper, 0) << "no keeper: " << describe(descendantsOf(appPid)).toStdString();

    // Stopped once started up (its defaults written), as a user would.
    const QString defaults = home.home.filePath(QStringLiteral("config/com.personal.Tarrowin/defaults.json"));
    TestSupport::waitFor([&] { return QFile::exists(defaults); });
    ASSERT_TRUE(QFile::exists(defaults)) << "the application did not start up";
    ::kill(appPid, SIGTERM);
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(app.exitCode(), 0);
    // Nothing the application started uses the bus: its keeper ends the
    // bus's session and itself; the kernel ends the members a moment later.
    // Members still there at the bound truly outlived it.
    QList<pid_t> left = sessionMembers(daemon);
    for (QDeadlineTimer deadline(TestSupport::eventBoundMs);
         (!left.isEmpty() || runs(keeper)) && !deadline.hasExpired();) {
        QTest::qWait(20);
        left = sessionMembers(daemon);
    }
    if (runs(keeper))
        left.append(keeper);
    EXPECT_TRUE(left.isEmpty()) << "the bus or what it started outlived the application: "
                                << describe(left).toStdString();
}

// A program the application started (here GIO's own bus monitor, which ends
// as a GTK program does when its bus goes) keeps its bus when the
// application is killed, and when the next start, which joins the same
// bus, quits; once it ends, the bus and its keeper end too.
TEST(OwnSessionBusTest, TheBusLivesWhileAProgramStartedOnItRunsThroughACrashAndAQuit)
{
    BusFreeHome home;
    ASSERT_TRUE(home.home.isValid());
    QProcess first;
    home.start(first);
    ASSERT_TRUE(first.waitForStarted(TestSupport::eventBoundMs));
    QByteArray address;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        address = home.busAddress();
        return !address.isEmpty() && busNameOwned(address, QStringLiteral("com.personal.Tarrowin"));
    })) << "the application did not come up on a bus of its own";
    pid_t daemon = 0;
    for (pid_t pid : descendantsOf(pid_t(first.processId())))
        if (commandOf(pid) == QLatin1String("dbus-daemon"))
            daemon = pid;
    ASSERT_NE(daemon, 0);

    // As a shortcut's program would: started with the bus's address.
    QProcess program;
    QProcessEnvironment programEnvironment = home.environment;
    programEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(address));
    program.setProcessEnvironment(programEnvironment);
    program.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"),
                                            QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus")});
    ASSERT_TRUE(program.waitForStarted(TestSupport::eventBoundMs));
    QByteArray said;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        said += program.readAllStandardOutput();
        return program.state() != QProcess::Running || said.contains("is owned by");
    }));
    ASSERT_EQ(program.state(), QProcess::Running) << "the monitor did not connect";

    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(TestSupport::eventBoundMs));

    // The next start joins the same bus and takes the application's name.
    QProcess second;
    home.start(second);
    ASSERT_TRUE(second.waitForStarted(TestSupport::eventBoundMs));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return second.state() != QProcess::Running || busNameOwned(address, QStringLiteral("com.personal.Tarrowin"));
    })) << "the next start did not join the bus the program uses";
    ASSERT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(program.state(), QProcess::Running) << "the program lost its bus when the application died";
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(busNameOwned(address, QStringLiteral("org.freedesktop.DBus"))) << "the bus went with the quit";
    EXPECT_EQ(program.state(), QProcess::Running) << "the program lost its bus when the application quit";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(TestSupport::eventBoundMs));
    QList<pid_t> left = sessionMembers(daemon);
    for (QDeadlineTimer deadline(TestSupport::eventBoundMs); !left.isEmpty() && !deadline.hasExpired();) {
        QTest::qWait(20);
        left = sessionMembers(daemon);
    }
    EXPECT_TRUE(left.isEmpty()) << "the bus outlived its last user: " << describe(left).toStdString();
    EXPECT_TRUE(home.busAddress().isEmpty()) << "the keeper outlived its bus";
}
