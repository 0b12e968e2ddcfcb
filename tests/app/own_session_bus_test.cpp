// The application started without a session bus runs on one of its own,
// and nothing that bus started outlives the application.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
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

} // namespace

TEST(OwnSessionBusTest, WithoutASessionBusTheAppRunsOnItsOwnAndLeavesNothingBehind)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TARROWIN_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs));
    const pid_t appPid = pid_t(app.processId());

    pid_t daemon = 0;
    for (int i = 0; i < 300 && daemon == 0; ++i) {
        for (pid_t child : childrenOf(appPid))
            if (commandOf(child) == QLatin1String("dbus-daemon"))
                daemon = child;
        if (daemon == 0)
            QTest::qWait(20);
    }
    ASSERT_NE(daemon, 0) << "no bus of its own was started";
    EXPECT_TRUE(sessionMembers(daemon).contains(daemon)) << "the bus leads a session of its own";

    // Stopped once started up (its defaults written), as a user would.
    const QString defaults = home.filePath(QStringLiteral("config/com.personal.Tarrowin/defaults.json"));
    for (int i = 0; i < 1500 && !QFile::exists(defaults); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(QFile::exists(defaults)) << "the application did not start up";
    ::kill(appPid, SIGTERM);
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(app.exitCode(), 0);
    // The application's last act kills the bus's session; the kernel ends
    // its members a moment later (the group signal is delivered, each one
    // exits). Members still there at the bound truly outlived it.
    QList<pid_t> left = sessionMembers(daemon);
    for (QDeadlineTimer deadline(TestSupport::eventBoundMs); !left.isEmpty() && !deadline.hasExpired();) {
        QTest::qWait(20);
        left = sessionMembers(daemon);
    }
    QStringList names;
    for (pid_t pid : left)
        names << QStringLiteral("%1 (%2)").arg(pid).arg(commandOf(pid));
    EXPECT_TRUE(left.isEmpty()) << "the bus or what it started outlived the application: "
                                << names.join(QStringLiteral(", ")).toStdString();
}
