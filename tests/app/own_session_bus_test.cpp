// The application started without a session bus runs on one of its own.
// The bus lives as long as a program the application started may still use
// it, whether the application quit or died, and a later start joins it;
// once nothing uses it, nothing it started is left, also where the bus's
// services leave processes of their own behind (the desktop's portals
// mount the document store with a FUSE helper in a session of its own).

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/own_bus_support.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/BusKeeperName.h"
#include "support/TestSupport.h"

namespace {

// Started with the application's defaults written, as a user quits after
// it came up; with the desktop's portals installed, once the document store
// they start has mounted its file system (the FUSE helper then runs outside
// the bus's session, with the bus's address).
void waitUntilStartedUp(const OwnBus::BusFreeHome &home, const QProcess &app)
{
    const QString defaults = home.home.filePath(QStringLiteral("config/com.personal.Tarrowin/defaults.json"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(defaults) || app.state() != QProcess::Running; }));
    ASSERT_EQ(app.state(), QProcess::Running) << "the application ended while starting";
    ASSERT_TRUE(QFile::exists(defaults)) << "the application did not start up";
    const QByteArray address = home.busAddress();
    ASSERT_FALSE(address.isEmpty()) << "no keeper answers";
    if (OwnBus::busCanStart(address, QStringLiteral("org.freedesktop.portal.Documents"))) {
        ASSERT_TRUE(TestSupport::waitFor([&] { return !OwnBus::mountsUnder(home.runtime).isEmpty(); }))
            << "the document store never mounted its file system";
    }
}

// Another program listening on the keeper's socket: it takes every
// connection and closes it at once.
class SocketSquatter {
public:
    explicit SocketSquatter(const QString &runtime)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address =
            BusKeeper::socketAddress(BusKeeper::socketNameFor(QFile::encodeName(runtime).constData()), length);
        m_bound = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), length) == 0
            && ::listen(m_listener, 16) == 0;
        if (m_bound)
            m_thread = std::thread([fd = m_listener] {
                for (int peer; (peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    ::close(peer);
            });
    }
    ~SocketSquatter()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR); // ends the accept
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool bound() const { return m_bound; }

private:
    int m_listener = -1;
    bool m_bound = false;
    std::thread m_thread;
};

} // namespace

TEST(OwnSessionBusTest, WithoutASessionBusTheAppRunsOnItsOwnAndLeavesNothingBehind)
{
    OwnBus::BusFreeHome home;
    ASSERT_TRUE(home.home.isValid());
    QProcess app;
    home.start(app);
    ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs));
    const pid_t appPid = pid_t(app.processId());

    pid_t daemon = 0;
    TestSupport::waitFor([&] {
        for (pid_t child : OwnBus::descendantsOf(appPid))
            if (OwnBus::commandOf(child) == QLatin1String("dbus-daemon"))
                daemon = child;
        return daemon != 0;
    });
    ASSERT_NE(daemon, 0) << "no bus of its own was started";
    EXPECT_TRUE(OwnBus::sessionMembers(daemon).contains(daemon)) << "the bus leads a session of its own";
    pid_t keeper = 0;
    for (pid_t child : OwnBus::childrenOf(appPid))
        if (OwnBus::commandOf(child) == QLatin1String("tarrowin-bus-ke"))
            keeper = child;
    ASSERT_NE(keeper, 0) << "no keeper: " << OwnBus::describe(OwnBus::descendantsOf(appPid)).toStdString();

    // Stopped once started up, as a user would.
    ASSERT_NO_FATAL_FAILURE(waitUntilStartedUp(home, app));
    ::kill(appPid, SIGTERM);
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(app.exitCode(), 0);
    // Nothing the application started uses the bus: its keeper ends the
    // bus and every process it started, and itself.
    EXPECT_EQ(home.leftBehind().toStdString(), "") << "the bus or what it started outlived the application";
    EXPECT_FALSE(OwnBus::runs(keeper)) << "the keeper outlived the application";
}

// A program the application started (here GIO's own bus monitor, which ends
// as a GTK program does when its bus goes) keeps its bus when the
// application is killed, and when the next start, which joins the same
// bus, quits; once it ends, the bus and its keeper end too.
TEST(OwnSessionBusTest, TheBusLivesWhileAProgramStartedOnItRunsThroughACrashAndAQuit)
{
    OwnBus::BusFreeHome home;
    ASSERT_TRUE(home.home.isValid());
    QProcess first;
    home.start(first);
    ASSERT_TRUE(first.waitForStarted(TestSupport::eventBoundMs));
    QByteArray address;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        address = home.busAddress();
        return !address.isEmpty() && OwnBus::busNameOwned(address, QStringLiteral("com.personal.Tarrowin"));
    })) << "the application did not come up on a bus of its own";
    pid_t daemon = 0;
    for (pid_t pid : OwnBus::descendantsOf(pid_t(first.processId())))
        if (OwnBus::commandOf(pid) == QLatin1String("dbus-daemon"))
            daemon = pid;
    ASSERT_NE(daemon, 0);

    // As a shortcut's program would: started with the environment the
    // application hands on.
    QProcess program;
    program.setProcessEnvironment(home.programEnvironment(address));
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
        return second.state() != QProcess::Running
            || OwnBus::busNameOwned(address, QStringLiteral("com.personal.Tarrowin"));
    })) << "the next start did not join the bus the program uses";
    ASSERT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(program.state(), QProcess::Running) << "the program lost its bus when the application died";
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(second.exitCode(), 0);
    const pid_t keeper = home.keeper();
    ASSERT_NE(keeper, 0) << "the keeper ended with the quit";
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return OwnBus::waitsFor(keeper, pid_t(program.processId())) || !OwnBus::runs(keeper);
    })) << "the keeper never waited for the program";
    EXPECT_TRUE(OwnBus::busNameOwned(address, QStringLiteral("org.freedesktop.DBus"))) << "the bus went with the quit";
    EXPECT_EQ(program.state(), QProcess::Running) << "the program lost its bus when the application quit";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(home.leftBehind().toStdString(), "") << "the bus outlived its last user";
    EXPECT_TRUE(home.busAddress().isEmpty()) << "the keeper outlived its bus";
}

// Another program holds the name of the keeper's socket: the application
// runs without a bus and says so once in its diagnostics (programs it
// starts have no session bus either), and no bus is autolaunched for its
// display (one that nothing would end).
TEST(OwnSessionBusTest, WhenTheKeepersNameIsTakenTheDiagnosticsSaySo)
{
    OwnBus::BusFreeHome home;
    ASSERT_TRUE(home.home.isValid());
    SocketSquatter squatter(home.runtime);
    ASSERT_TRUE(squatter.bound());
    QProcess app;
    home.start(app);
    ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs));
    const QString defaults = home.home.filePath(QStringLiteral("config/com.personal.Tarrowin/defaults.json"));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return app.state() != QProcess::Running || TestSupport::readFile(defaults).contains("diagnostics.areaErrors");
    })) << "nothing was said";
    ASSERT_EQ(app.state(), QProcess::Running);
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(app.exitCode(), 0);

    UserDefaults stored(defaults);
    AppDiagnosticStore diagnostics(stored);
    QStringList said;
    for (const AppDiagnosticError &error : diagnostics.areaErrors())
        if (error.module == QStringLiteral("会话总线"))
            said << error.summary + QLatin1Char('|') + error.detail.value_or(QString());
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("现在启动的程序没有会话总线"))) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(
        QString::fromStdString(BusKeeper::socketNameFor(QFile::encodeName(home.runtime).constData()))))
        << said.first().toStdString();
    EXPECT_EQ(home.leftBehind().toStdString(), "") << "a keeper or a bus was left";
}
