#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeMprisPlayer.h"

#include "foundation/Scheduler.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads a player's status once and waits for the answer.
std::optional<MediaPlayerStatus> readStatus(MprisMediaPlayerBus &bus, const QString &busName)
{
    QObject context;
    bool answered = false;
    std::optional<MediaPlayerStatus> status;
    bus.readStatus(busName, &context, [&](std::optional<MediaPlayerStatus> s) {
        answered = true;
        status = std::move(s);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, TestSupport::eventBoundMs)) << busName.toStdString();
    return status;
}

// The track a player was read with is kept while it plays on, and goes
// with the player when it leaves the bus, either way a player leaves:
// giving up its name (it quits), or its connection closing (it crashes or
// is killed). A player that comes back under the same name is read anew.
TEST(MprisMediaPlayerBusTest, APlayerLeavingTheBusTakesItsKeptTrackWithIt)
{
    VirtualScheduler clock; // calls never time out: every answer is awaited
    MprisMediaPlayerBus bus(QDBusConnection::sessionBus());
    const struct {
        const char *suffix;
        bool quits; // else its connection closes
    } cases[] = {{"leavesByQuitting", true}, {"leavesByClosing", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        auto player = std::make_unique<FakeMprisPlayer>(QString::fromLatin1(c.suffix));
        ASSERT_TRUE(player->isRegistered());
        player->setPlaybackStatus(QStringLiteral("Playing"));
        player->setTrack(QStringLiteral("/t/1"), QStringLiteral("First"), {QStringLiteral("A")}, QStringLiteral("L"),
                         200'000'000);
        const QString name = player->busName();
        ASSERT_EQ(readStatus(bus, name).value_or(MediaPlayerStatus()).title, QStringLiteral("First"));
        ASSERT_EQ(readStatus(bus, name).value_or(MediaPlayerStatus()).title, QStringLiteral("First"));
        EXPECT_EQ(player->metadataReads(), 1) << "the kept track is not read again";
        EXPECT_TRUE(bus.cachedTrackPlayers().contains(name));

        if (c.quits)
            player->quit();
        else
            player->closeConnection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.cachedTrackPlayers().contains(name); },
                                    TestSupport::eventBoundMs))
            << "the track of a player that left is still kept";
        player.reset();

        // Back under the same name with another track: read in full at once.
        FakeMprisPlayer again{QString::fromLatin1(c.suffix)};
        ASSERT_TRUE(again.isRegistered());
        again.setTrack(QStringLiteral("/t/2"), QStringLiteral("Second"), {QStringLiteral("B")}, QStringLiteral("L"),
                       100'000'000);
        EXPECT_EQ(readStatus(bus, name).value_or(MediaPlayerStatus()).title, QStringLiteral("Second"));
        EXPECT_EQ(again.statusReads(), 1) << "one read of the whole player, no status read of a stale track first";
        again.quit();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.cachedTrackPlayers().contains(name); },
                                    TestSupport::eventBoundMs));
    }
}

// The application's bus is the session bus's: it lists a player there and
// reads what it plays.
TEST(MprisMediaPlayerBusTest, TheApplicationsBusIsTheSessionBus)
{
    VirtualScheduler clock;
    FakeMprisPlayer player(QStringLiteral("sessionPlayer"));
    ASSERT_TRUE(player.isRegistered());
    player.setTrack(QStringLiteral("/t/1"), QStringLiteral("Song"), {QStringLiteral("A")}, QStringLiteral("L"),
                    100'000'000);
    const std::unique_ptr<MediaPlayerBus> bus = MediaPlayerBus::create();
    QObject context;
    std::optional<std::optional<QStringList>> players;
    bus->listPlayers(&context, [&](std::optional<QStringList> names) { players = std::move(names); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.has_value(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(players->has_value());
    EXPECT_TRUE((*players)->contains(player.busName()));
    std::optional<std::optional<MediaPlayerStatus>> status;
    bus->readStatus(player.busName(), &context, [&](std::optional<MediaPlayerStatus> s) { status = std::move(s); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(status->value_or(MediaPlayerStatus()).title, QStringLiteral("Song"));
}

} // namespace
