#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/linux/DBusApplicationBus.h"

namespace {

// Two launches in one process: each on its own bus connection, under a name
// unique to this test run.
class ApplicationBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        name = QStringLiteral("com.personal.Tarrowin.BusTest%1").arg(QCoreApplication::applicationPid());
    }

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
    EXPECT_TRUE(second.forwardOpen(urls));
    ASSERT_EQ(opened.count(), 1);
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
        DBusApplicationBus first(connection("first-gone"), name);
        ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    }
    DBusApplicationBus next(connection("next"), name);
    EXPECT_EQ(next.claim(), ApplicationBus::Role::primary);
}

TEST_F(ApplicationBusTest, ForwardingWithoutAFirstInstanceFails)
{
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
    EXPECT_TRUE(second.forwardOpen({huge, small}));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toStringList(), QStringList{small});

    // Many texts within the length limit still stop at the total.
    const QString large = QStringLiteral("tarrowin://x?") + QString(200 * 1024, QLatin1Char('b'));
    const QStringList many(64, large);
    EXPECT_LE(DBusApplicationBus::acceptedOpenTexts(many).size() * large.size(), DBusApplicationBus::maximumOpenTotalLength);
    EXPECT_EQ(DBusApplicationBus::acceptedOpenTexts(QStringList(5000, small)).size(), DBusApplicationBus::maximumOpenCount);
}

} // namespace
