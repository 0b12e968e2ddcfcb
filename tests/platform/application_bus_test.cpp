/*
 * Checks how a second start of the program finds the first and hands its work over, through a
 * D-Bus name and through a socket tied to a settings folder and display. In both, claim() comes
 * before forwarding, and its order decides the roles: the earlier object becomes primary, a later
 * one with the same key secondary. What the secondary forwards comes out of the primary as
 * openRequested or activateRequested, which the tests record with signal spies. The bus tests
 * forward on the test's own thread; the socket test forwards from a second thread while the
 * primary runs its event loop.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

#include "platform/linux/DBusApplicationBus.h"
#include "platform/linux/InstanceSocket.h"
#include "support/TestSupport.h"

namespace {

// Two launches in one process: each on its own bus connection, under a name
// unique to this test run.
class ApplicationBusTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the bodies can rely on a connected bus
    // and a filled name.
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // The process id keeps test runs going on at the same time on one session bus from
        // claiming each other's name.
        name = QStringLiteral("com.personal.Tarrowin.BusTest%1").arg(QCoreApplication::applicationPid());
    }

    // Qt hands back the existing connection when a tag is already in use. Two instances sharing a
    // tag would be one client on the bus, so each object in these tests gets a tag of its own.
    static QDBusConnection connection(const QString &tag)
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, tag);
    }

    QString name;
};

TEST_F(ApplicationBusTest, SecondLaunchHandsItsUrlsToTheFirstInOrder)
{
    DBusApplicationBus first(connection("first-open"), name);
    ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    DBusApplicationBus second(connection("second-open"), name);
    ASSERT_EQ(second.claim(), ApplicationBus::Role::secondary);

    QSignalSpy opened(&first, &ApplicationBus::openRequested);
    const QStringList urls = {"tarrowin://finder-action?payload=AAAA", "https://example.org/x",
                              "TARROWIN://FINDER-NEW-FILE?dir=/tmp&template=txt"};
    // No event loop is run between this call and the count, so the primary must have emitted its
    // signal by the time forwardOpen returns.
    EXPECT_TRUE(second.forwardOpen(urls));
    ASSERT_EQ(opened.count(), 1);
    // The list has to arrive unchanged: same order, the https link kept, and the upper-case scheme
    // not folded to lower case.
    EXPECT_EQ(opened.first().first().toStringList(), urls);
}

TEST_F(ApplicationBusTest, SecondLaunchWithoutArgumentsActivatesTheFirst)
{
    DBusApplicationBus first(connection("first-activate"), name);
    ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    DBusApplicationBus second(connection("second-activate"), name);
    ASSERT_EQ(second.claim(), ApplicationBus::Role::secondary);

    QSignalSpy activated(&first, &ApplicationBus::activateRequested);
    EXPECT_TRUE(second.forwardActivate());
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(ApplicationBusTest, NameIsFreeAgainWhenTheFirstInstanceEnds)
{
    {
        // The inner scope destroys the first instance before the next one claims; the claim below
        // depends on that destruction giving the name up.
        DBusApplicationBus first(connection("first-gone"), name);
        ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    }
    DBusApplicationBus next(connection("next"), name);
    EXPECT_EQ(next.claim(), ApplicationBus::Role::primary);
}

TEST_F(ApplicationBusTest, ForwardingWithoutAFirstInstanceFails)
{
    // No object claims the name with this suffix, not even this one, so the forwarded call has
    // nobody to answer it.
    DBusApplicationBus lonely(connection("lonely"), name + QStringLiteral(".Absent"));
    EXPECT_FALSE(lonely.forwardActivate());
}

TEST_F(ApplicationBusTest, AnOversizedUrlIsRefusedBeforeAnyoneParsesIt)
{
    DBusApplicationBus first(connection("first-huge"), name);
    ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    DBusApplicationBus second(connection("second-huge"), name);
    ASSERT_EQ(second.claim(), ApplicationBus::Role::secondary);

    QSignalSpy opened(&first, &ApplicationBus::openRequested);
    const QString huge = QStringLiteral("tarrowin://finder-action?payload=") + QString(8 * 1024 * 1024, QLatin1Char('A'));
    const QString small = QStringLiteral("tarrowin://finder-action?payload=AAAA");
    // Dropping one text does not fail the handover: the call still reports success, and the
    // primary opens what is left of the list.
    EXPECT_TRUE(second.forwardOpen({huge, small}));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toStringList(), QStringList{small});

    // Many texts within the length limit still stop at the total.
    const QString large = QStringLiteral("tarrowin://x?") + QString(200 * 1024, QLatin1Char('b'));
    const QStringList many(64, large);
    // 64 texts of 204,813 characters would come to 13,108,032; the accepted ones together must
    // stay within the total.
    EXPECT_LE(DBusApplicationBus::acceptedOpenTexts(many).size() * large.size(), DBusApplicationBus::maximumOpenTotalLength);
    // Here the count is what cuts the list: 5000 texts of 37 characters are only 185,000 in all,
    // less than one of the large texts above.
    EXPECT_EQ(DBusApplicationBus::acceptedOpenTexts(QStringList(5000, small)).size(), DBusApplicationBus::maximumOpenCount);
}

// Starts on different buses (or none) find the first start of their
// settings folder and display through its instance socket: a later one
// hands its URLs, in order, or an activation over and is answered.
TEST(InstanceSocketTest, ALaterStartOfTheSameFolderAndDisplayHandsItsRequestsToTheFirst)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString display = QStringLiteral("x11 :97");
    InstanceSocket first(config.path(), display);
    ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    first.serve();
    // Another display, another settings folder: starts of their own.
    InstanceSocket otherDisplay(config.path(), QStringLiteral("x11 :98"));
    EXPECT_EQ(otherDisplay.claim(), ApplicationBus::Role::primary);
    InstanceSocket otherFolder(config.filePath(QStringLiteral("other")), display);
    EXPECT_EQ(otherFolder.claim(), ApplicationBus::Role::primary);

    QSignalSpy opened(&first, &ApplicationBus::openRequested);
    QSignalSpy activated(&first, &ApplicationBus::activateRequested);
    // The second URL holds characters outside ASCII, so the comparison below also covers the text
    // encoding used across the socket.
    const QStringList urls = {"tarrowin://finder-action?payload=AAAA", QString::fromUtf8("tarrowin://x?名=值"),
                              "TARROWIN://FINDER-NEW-FILE?dir=/tmp&template=txt"};
    InstanceSocket second(config.path(), display);
    ASSERT_EQ(second.claim(), ApplicationBus::Role::secondary);
    // The later start waits for its answer as the first handles events.
    std::future<bool> handed = std::async(std::launch::async, [&] { return second.forwardOpen(urls); });
    // Waiting runs this thread's event loop, which the primary needs to take the request. Calling
    // handed.get() first would block that loop while the other thread waits for its answer.
    ASSERT_TRUE(opened.wait(TestSupport::eventBoundMs)) << "the first was not asked to open";
    EXPECT_TRUE(handed.get()) << "the later start got no answer";
    EXPECT_EQ(opened.first().first().toStringList(), urls);

    InstanceSocket third(config.path(), display);
    ASSERT_EQ(third.claim(), ApplicationBus::Role::secondary);
    std::future<bool> asked = std::async(std::launch::async, [&] { return third.forwardActivate(); });
    ASSERT_TRUE(activated.wait(TestSupport::eventBoundMs)) << "the first was not activated";
    EXPECT_TRUE(asked.get());
    // Still the one open from before: an activation must not also come out as a request to open
    // something.
    EXPECT_EQ(opened.count(), 1);
}

TEST(InstanceSocketTest, TheNameIsFreeOnceTheFirstStartEnds)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    {
        InstanceSocket first(config.path(), QStringLiteral("offscreen"));
        ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    }
    InstanceSocket next(config.path(), QStringLiteral("offscreen"));
    EXPECT_EQ(next.claim(), ApplicationBus::Role::primary);
}

// One display, however a start names it.
TEST(InstanceSocketTest, OneDisplayHasOneName)
{
    struct Case {
        QStringList arguments;
        QString display;
    };
    // The screen number is dropped (":0.1" gives ":0"), "unix:0.0" counts as the local ":0", and
    // options after the platform name are ignored ("xcb:nograb" is still x11). A remote host stays
    // part of the name, and a platform without a display is named by itself.
    const Case cases[] = {
        {{"-platform", "xcb", "-display", ":0"}, "x11 :0"},
        {{"-platform", "xcb", "-display", ":0.1"}, "x11 :0"},
        {{"-platform", "xcb", "-display", "unix:0.0"}, "x11 :0"},
        {{"-platform", "xcb:nograb", "-display", "host.example:10.0"}, "x11 host.example:10"},
        {{"-platform", "offscreen"}, "offscreen"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstanceSocket::displayOf(c.arguments), c.display) << c.arguments.join(' ').toStdString();
}

} // namespace
