/*
 * Runs a playback provider against fake MPRIS players on the session bus and checks the snapshot
 * it publishes, its diagnostic line and the calls the players receive. Two kinds of time are kept
 * apart: bus answers arrive through the real event loop and are awaited with waitFor(), while poll
 * ticks, pauses and time-outs follow a virtual clock that tests move by hand. A usual test adds
 * players, starts the provider, waits for a poll, then changes a player and waits for the next
 * result. The order matters: moving the clock before an answer or a delay is in place would fire
 * the wrong thing or nothing.
 */
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/ShownTextCap.h"
#include "foundation/UserDefaults.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/PlaybackPoll.h"
#include "nowplaying/PlaybackProvider.h"
#include "nowplaying/nowplaying_support.h"
#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QDBusObjectPath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// MPRIS gives positions and track lengths in microseconds, while snapshots use seconds.
constexpr qint64 oneSecond = 1'000'000;

// A provider on the virtual clock reading the players of the test's private
// session bus, with its own adapter bridge (no adapter unless a test sets one).
class PlaybackProviderTest : public ::testing::Test {
protected:
    PlaybackProviderTest()
        : defaults(folder.filePath(QStringLiteral("defaults.json")))
        , settings(defaults, loginItems)
        , bus(QDBusConnection::sessionBus())
    {
        bridge.setRestartTimer(&restartTimer);
        // The path names a file that does not exist, so no real adapter starts unless a test
        // writes a script and sets it.
        bridge.setAdapterProgram(folder.filePath(QStringLiteral("missing-adapter")));
        // The bridge stamps what it receives with the virtual wall clock, so stream positions move
        // with the tests' clock and not with real time.
        bridge.setClock([this] { return clock.wallClock(); });
    }

    PlaybackProvider &make(bool monitoring = true)
    {
        // A second call builds the new provider before the assignment destroys the old one, so
        // both exist for a moment. References from an earlier call are dead afterwards.
        provider = std::make_unique<PlaybackProvider>(settings, monitoring, bus, bridge);
        // Emissions of this signal stand for applied polls. The count belongs to the fixture and
        // survives a new provider, so a test that makes several has to reset it.
        QObject::connect(provider.get(), &PlaybackProvider::diagnosticTextChanged, provider.get(),
                         [this] { ++appliedPolls; });
        return *provider;
    }
    // The reference stays valid when more players are added, because the vector holds pointers. It
    // ends when the vector is cleared. The default is a 200 s track titled "Song " plus the
    // suffix, which tells players apart in the checks.
    FakeMprisPlayer &player(const QString &suffix, const QString &status = QStringLiteral("Playing"))
    {
        players.push_back(std::make_unique<FakeMprisPlayer>(suffix));
        FakeMprisPlayer &p = *players.back();
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a reference.
        EXPECT_TRUE(p.isRegistered());
        p.setPlaybackStatus(status);
        p.setTrack(QStringLiteral("/track/1"), QStringLiteral("Song ") + suffix, {QStringLiteral("Band")},
                   QStringLiteral("Album"), 200 * oneSecond);
        return p;
    }
    // Waits (on the event loop, never on the clock) for `condition`.
    bool waitFor(const std::function<bool()> &condition, int ms = TestSupport::eventBoundMs)
    {
        return QTest::qWaitFor(
            [&] {
                // Work that is already due on the virtual clock runs before each look at the
                // condition. Time itself does not move here, so anything with a remaining delay
                // keeps waiting.
                clock.runPending();
                return condition();
            },
            ms);
    }
    // Moves the clock by `seconds` once something is due within them (a wait
    // the provider starts when a player's answer arrives).
    void advanceWhenDue(double seconds)
    {
        // Advancing too early would use up the time before the delay exists, and the delay would
        // then start from the later moment. The 1e-9 absorbs rounding when the due time and the
        // target are the same instant.
        ASSERT_TRUE(waitFor([&] { return clock.nextDueTime() <= clock.now() + seconds + 1e-9; }));
        clock.advance(seconds);
    }
    // Waits until no poll is in flight and the last one was applied.
    bool settle()
    {
        return waitFor([&] { return !provider->isRefreshInFlight(); });
    }
    // Returns a reference to the provider's current snapshot, so a test that compares before and
    // after has to take a copy.
    const PlaybackSnapshot &shown() const { return provider->snapshot(); }

    // Members are built in this order and destroyed in reverse. The defaults need the folder and
    // the settings need the defaults and login items. The provider goes before the players,
    // bridge, bus and settings it works with, and the bridge goes before the restart timer it was
    // given.
    VirtualScheduler clock;
    QTemporaryDir folder;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    MprisMediaPlayerBus bus;
    RecordingRestartTimer restartTimer;
    MediaRemoteStreamBridge bridge;
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;
    std::unique_ptr<PlaybackProvider> provider;
    int appliedPolls = 0;
};

TEST_F(PlaybackProviderTest, StartingTwiceRunsOneTimerAndOneSubscriptionOfEachKind)
{
    make();
    provider->stop(); // never started: nothing
    provider->start();
    provider->start();
    EXPECT_TRUE(provider->hasTimer());
    EXPECT_EQ(bus.watchCount(), 1);
    EXPECT_TRUE(provider->isObservingStream());
    // One stop undoes both starts: starts are not counted, so callers need not balance them.
    provider->stop();
    EXPECT_FALSE(provider->hasTimer());
    EXPECT_EQ(bus.watchCount(), 0);
    EXPECT_FALSE(provider->isObservingStream());
}

TEST_F(PlaybackProviderTest, WithoutMonitoringOnlyThePreviewPublishes)
{
    PlaybackSnapshot sample = PlaybackSnapshot::idle();
    sample.title = QStringLiteral("Sample");
    // With monitoring off, start() has no effect, and the access falls back to Music alone
    // whatever the settings say.
    make(false).start();
    EXPECT_FALSE(provider->isStarted());
    EXPECT_EQ(provider->accessConfiguration(), PlaybackAccessConfiguration::musicOnly());
    provider->setPreviewSnapshot(sample);
    EXPECT_EQ(shown(), sample);
    // Even with the fallback allowed, a transport command starts no poll here, so nothing replaces
    // the sample.
    provider->runTransportCommand(PlaybackTransportCommand::toggle, true);
    EXPECT_FALSE(provider->isRefreshInFlight());

    make(true).setPreviewSnapshot(sample);
    // A monitoring provider ignores the preview, so sample data cannot cover what real players
    // report.
    EXPECT_EQ(shown(), PlaybackSnapshot::idle());
}

// A player that sends no title but the file's URL (a file without tags):
// the track goes by the file's name, as players show it; without either,
// "未命名媒体".
TEST_F(PlaybackProviderTest, ATrackWithoutTitleGoesByItsFilesName)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make().start();
    // The name is the last part of the URL's path with the percent codes decoded and the extension
    // kept. %20 becomes a space and the six bytes after it become two Chinese characters. In the
    // second case the query "?x=1" is dropped.
    const struct {
        const char *url;
        const char *title;
    } cases[] = {
        {"file:///home/user/Music/My%20Song%20%E6%99%B4%E5%A4%A9.flac", "My Song 晴天.flac"},
        {"https://radio.example/live/stream.mp3?x=1", "stream.mp3"},
        {"", "未命名媒体"},
    };
    int track = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        QVariantMap metadata;
        // The counter is raised in the ID and then added to the length, so the lengths are
        // 100,000,001, 100,000,002 and 100,000,003 microseconds. That keeps tracks without a title
        // distinguishable.
        metadata[QStringLiteral("mpris:trackid")] =
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/track/%1").arg(++track)));
        metadata[QStringLiteral("mpris:length")] = qlonglong(100 * oneSecond + track);
        // Without a URL the key is left out altogether, as opposed to being sent with an empty
        // value.
        if (*c.url)
            metadata[QStringLiteral("xesam:url")] = QString::fromUtf8(c.url);
        vlc.setMetadata(metadata);
        // Metadata is read again when the player announces it, so changing the fake's data alone
        // would leave the old track shown.
        vlc.emitPropertiesChanged({QStringLiteral("Metadata")});
        provider->refresh();
        ASSERT_TRUE(waitFor([&] { return shown().isLive && shown().title == QString::fromUtf8(c.title); }))
            << shown().title.toStdString();
    }
}

TEST_F(PlaybackProviderTest, NoPlayerGivesTheIdleValueAndTheExactDiagnosticLine)
{
    make().start();
    // Waiting for the count, not for a snapshot, matters here: the idle value is shown before the
    // first poll as well as after it.
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 1; }));
    EXPECT_EQ(provider->diagnosticText(),
              QStringLiteral("access A1 S0 Q0 N0 | Music running 0 | Spotify running 0 | snapshots 0"));
    EXPECT_EQ(shown(), PlaybackSnapshot::idle());

    // A stopped player answers with the empty record.
    player(QStringLiteral("vlc"), QStringLiteral("Stopped"));
    provider->refresh();
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 2; }));
    // A stopped player still counts as running, but its record is "nil" and adds no snapshot, so
    // the total stays 0.
    EXPECT_EQ(provider->diagnosticText(), QStringLiteral("access A1 S0 Q0 N0 | Music running 1 | Music script nil | "
                                                         "Spotify running 0 | snapshots 0"));
}

TEST_F(PlaybackProviderTest, APlayingPlayerIsPublishedAndAQuittingOneGoesWithinOnePoll)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    // The length of 245,500,000 microseconds has to come out as 245.5 s, which shows that
    // fractions of a second survive.
    vlc.setTrack(QStringLiteral("/t/1"), QStringLiteral("Song"), {QStringLiteral("A"), QStringLiteral("B")},
                 QStringLiteral("L"), 245'500'000, QStringLiteral("file:///tmp/cover.png"));
    vlc.setPositionMicroseconds(12 * oneSecond);
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    EXPECT_EQ(shown().appName, QStringLiteral("Music"));
    EXPECT_EQ(shown().title, QStringLiteral("Song"));
    // The artists are joined with a comma, and the album follows after a dot. The artwork ID below
    // uses the same joined artists but separates title, artists and album with bars.
    EXPECT_EQ(shown().detail, QStringLiteral("A, B · L"));
    EXPECT_DOUBLE_EQ(shown().duration, 245.5);
    EXPECT_DOUBLE_EQ(shown().elapsed, 12);
    ASSERT_TRUE(shown().artworkSource);
    EXPECT_EQ(shown().artworkSource->id, QStringLiteral("Song|A, B|L"));
    EXPECT_EQ(provider->diagnosticText(), QStringLiteral("access A1 S0 Q0 N0 | Music running 1 | Music snapshot playing "
                                                         "| Spotify running 0 | snapshots 1 | selected Music playing"));

    vlc.quit(); // the owner change asks for a poll
    // The clock is not moved after the player quits, so the regular poll tick cannot be what
    // clears the snapshot.
    ASSERT_TRUE(waitFor([&] { return !shown().isLive; }));
    EXPECT_EQ(shown(), PlaybackSnapshot::idle());
}

// The system player's slot keeps its key "Music" and carries the running
// player's own name and desktop entry for its label and badge.
TEST_F(PlaybackProviderTest, TheMusicSlotCarriesThePlayersOwnNameAndEntry)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    vlc.setIdentity(QStringLiteral("VLC media player"));
    vlc.setDesktopEntry(QStringLiteral("vlc"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    // The slot's key and the name on show are separate values: code that compares slots uses
    // "Music", while shownName() prefers what the player calls itself.
    EXPECT_EQ(shown().appName, QStringLiteral("Music"));
    EXPECT_EQ(shown().playerName, QStringLiteral("VLC media player"));
    EXPECT_EQ(shown().playerDesktopEntry, QStringLiteral("vlc"));
    EXPECT_EQ(shown().shownName(), QStringLiteral("VLC media player"));

    // Every poll reads the player's status once and what it says of itself
    // once; a new name shows with the next poll.
    ASSERT_TRUE(settle());
    // Compared once the poll has settled, because between the two reads of a running poll the
    // counts may differ by one.
    EXPECT_EQ(vlc.identityReads(), vlc.statusReads());
    vlc.setIdentity(QStringLiteral("VLC"));
    for (int tick = 1; tick <= 3; ++tick) {
        // Taken before the clock moves, so that the wait below cannot be satisfied by an earlier
        // poll. The wait also needs the poll to have ended, since the read comes before the result
        // is applied.
        const int reads = vlc.statusReads();
        clock.advance(PlaybackProvider::pollInterval);
        ASSERT_TRUE(waitFor([&] { return vlc.statusReads() > reads && !provider->isRefreshInFlight(); }))
            << "tick " << tick;
        EXPECT_EQ(vlc.identityReads(), vlc.statusReads()) << "tick " << tick;
    }
    EXPECT_EQ(shown().playerName, QStringLiteral("VLC"));
}

// Two system players, cmus (no desktop entry) and mpv, as a user switches
// between them: the card follows the one that most recently began playing,
// and with both paused the one that was playing last; the transport goes to
// the player shown.
TEST_F(PlaybackProviderTest, TheMusicSlotFollowsThePlayerThatLastBeganPlaying)
{
    FakeMprisPlayer &cmus = player(QStringLiteral("cmus"));
    // Leaves this player without the entry, so that the snapshot has to carry an empty one and not
    // a made-up value.
    cmus.removeDesktopEntry();
    FakeMprisPlayer &mpv = player(QStringLiteral("mpv"), QStringLiteral("Paused"));
    make().start();
    const auto shows = [&](const char *title, PlaybackState state) {
        return waitFor(
            [&] {
                // A result counts only when no poll is running, so the check does not accept a
                // value that the poll under way is about to replace.
                return !provider->isRefreshInFlight() && shown().title == QString::fromLatin1(title)
                    && shown().state == state;
            },
            TestSupport::eventBoundMs);
    };
    ASSERT_TRUE(shows("Song cmus", PlaybackState::playing)) << shown().title.toStdString();
    EXPECT_EQ(shown().playerName, QStringLiteral("cmus"));
    EXPECT_TRUE(shown().playerDesktopEntry.isEmpty());

    struct Step {
        const char *name;
        FakeMprisPlayer *player;
        const char *status;
        const char *shownTitle;
        PlaybackState shownState;
    };
    // The steps build on each other and cannot be reordered. They start with cmus playing and mpv
    // paused. After the fourth step mpv alone is playing, so when it pauses last it stays shown,
    // although cmus comes first by name.
    const Step steps[] = {
        {"mpv resumes while cmus plays", &mpv, "Playing", "Song mpv", PlaybackState::playing},
        {"cmus pauses", &cmus, "Paused", "Song mpv", PlaybackState::playing},
        {"cmus resumes", &cmus, "Playing", "Song cmus", PlaybackState::playing},
        {"cmus pauses again", &cmus, "Paused", "Song mpv", PlaybackState::playing},
        {"mpv pauses last: it was playing most recently", &mpv, "Paused", "Song mpv", PlaybackState::paused},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Each change is read by a poll before the next one is made.
        const int reads = step.player->statusReads();
        step.player->setPlaybackStatus(QString::fromLatin1(step.status));
        // The clock stands still in this loop, so it is the announcement that brings on the next
        // poll, not the timer.
        step.player->emitPropertiesChanged();
        ASSERT_TRUE(waitFor([&] { return step.player->statusReads() > reads; }, TestSupport::eventBoundMs));
        EXPECT_TRUE(shows(step.shownTitle, step.shownState)) << shown().title.toStdString();
    }

    // Play/pause goes to the player shown, not to the first by name.
    cmus.clearCalls();
    // Forgets calls recorded so far, so that the checks below see just the ones the toggle causes.
    mpv.clearCalls();
    provider->runTransportCommand(PlaybackTransportCommand::toggle, true);
    ASSERT_TRUE(waitFor([&] { return !mpv.calls().isEmpty(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(mpv.callMembers(), QStringList{QStringLiteral("PlayPause")});
    EXPECT_TRUE(cmus.calls().isEmpty());
}

TEST_F(PlaybackProviderTest, FiveTriggersDuringASlowPollGiveOneMorePoll)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make();
    // Set before start(), so that the first poll's read is already caught and the poll stays in
    // flight while the triggers arrive.
    vlc.setReplies(FakeMprisPlayer::Replies::held);
    provider->start();
    ASSERT_TRUE(waitFor([&] { return vlc.heldReplyCount() == 1; }));
    for (int i = 0; i < 5; ++i)
        provider->refresh();
    // Switched back before the release: otherwise the follow-up poll would be held as well and the
    // test would wait for nothing.
    vlc.setReplies(FakeMprisPlayer::Replies::immediate);
    vlc.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return vlc.statusReads() == 2; }));
    ASSERT_TRUE(settle());
    // Checked again after the provider has settled, so a late extra poll would show. The two reads
    // are the held poll and a single one for all five triggers.
    EXPECT_EQ(vlc.statusReads(), 2);
}

TEST_F(PlaybackProviderTest, AnAccessChangeDropsThePollInFlight)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make();
    vlc.setReplies(FakeMprisPlayer::Replies::held);
    provider->start();
    ASSERT_TRUE(waitFor([&] { return vlc.heldReplyCount() == 1; }));
    const quint64 generation = provider->refreshGeneration();
    // Changing the setting is not enough here: the test hands the settings to the provider in the
    // next call, and that call is what raises the generation.
    settings.music().setAllowSpotifyAccess(true);
    provider->updateAccessConfiguration(settings);
    EXPECT_GT(provider->refreshGeneration(), generation);
    vlc.setReplies(FakeMprisPlayer::Replies::immediate);
    vlc.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 1; }));
    ASSERT_TRUE(settle());
    // The released answer belongs to the older generation and is not applied. The one applied poll
    // was started under the new access, which is why its text says S1.
    EXPECT_EQ(appliedPolls, 1);
    EXPECT_TRUE(provider->diagnosticText().startsWith(QStringLiteral("access A1 S1 Q0 N0 |")));
}

// The island closes before a slow player has answered (a hover shorter than
// the poll): the poll still publishes what it read, so the next opening shows
// the track at once; started again before the answer, one poll follows it.
TEST_F(PlaybackProviderTest, APollThatFinishesAfterAStopIsKept)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make();
    vlc.setReplies(FakeMprisPlayer::Replies::held);
    provider->start();
    ASSERT_TRUE(waitFor([&] { return vlc.heldReplyCount() == 1; }));
    // Stops with the read still unanswered. Stopping prevents further polls but does not throw
    // away the result of this one.
    provider->stop();
    vlc.setReplies(FakeMprisPlayer::Replies::immediate);
    vlc.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    EXPECT_EQ(shown().title, QStringLiteral("Song vlc"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(vlc.statusReads(), 1) << "stopped: no poll follows";

    vlc.setReplies(FakeMprisPlayer::Replies::held);
    provider->start();
    ASSERT_TRUE(waitFor([&] { return vlc.heldReplyCount() == 1; }));
    // The provider is stopped and started again around the same unanswered read. The track changes
    // before the answer is let go, so the test can see from the title that a newer read followed.
    provider->stop();
    provider->start();
    vlc.setTrack(QStringLiteral("/track/2"), QStringLiteral("Next"), {QStringLiteral("Band")},
                 QStringLiteral("Album"), 200 * oneSecond);
    vlc.setReplies(FakeMprisPlayer::Replies::immediate);
    vlc.releaseHeldReplies();
    vlc.emitPropertiesChanged({QStringLiteral("Metadata")});
    ASSERT_TRUE(waitFor([&] { return shown().title == QStringLiteral("Next"); }));
    ASSERT_TRUE(settle());
}

TEST_F(PlaybackProviderTest, SelectionPrefersPlayingPlayersAndTheOneShown)
{
    auto snap = [](const char *app, PlaybackState state) {
        PlaybackSnapshot s = PlaybackSnapshot::idle();
        s.appName = QString::fromLatin1(app);
        s.state = state;
        s.isLive = true;
        return s;
    };
    using S = PlaybackState;
    // A playing snapshot beats a paused one even if the paused one is preferred. Between two
    // playing ones the preferred wins. The preference does not help a paused player: with both
    // paused the first in the list is taken, so "Music" wins over the preferred "Spotify".
    const struct {
        const char *name;
        QList<PlaybackSnapshot> candidates;
        const char *preferred;
        const char *selected;
    } cases[] = {
        {"Music paused, Spotify playing", {snap("Music", S::paused), snap("Spotify", S::playing)}, "Music", "Spotify"},
        {"both playing, Spotify shown", {snap("Music", S::playing), snap("Spotify", S::playing)}, "Spotify", "Spotify"},
        {"both paused", {snap("Music", S::paused), snap("Spotify", S::paused)}, "Spotify", "Music"},
        {"nothing", {}, "Music", ""},
    };
    for (const auto &c : cases) {
        const auto selected = PlaybackPoll::selectSnapshot(c.candidates, QString::fromLatin1(c.preferred));
        // No selection is compared as an empty name, which Qt treats as equal to the empty string
        // in the table.
        EXPECT_EQ(selected ? selected->appName : QString(), QString::fromLatin1(c.selected)) << c.name;
    }

    // Over the bus: a paused player and a playing Spotify.
    settings.music().setAllowSpotifyAccess(true);
    // This player takes the Music slot and stays paused, while Spotify has a slot of its own. Both
    // are read, and the choice between them is made afterwards, so the text reports two snapshots.
    player(QStringLiteral("vlc"), QStringLiteral("Paused"));
    player(QStringLiteral("spotify"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    EXPECT_EQ(shown().appName, QStringLiteral("Spotify"));
    EXPECT_TRUE(provider->diagnosticText().endsWith(QStringLiteral(
        "Music snapshot paused | Spotify running 1 | Spotify snapshot playing | snapshots 2 | selected Spotify playing")));
}

TEST_F(PlaybackProviderTest, TheAdapterPlayersAreNotMusic)
{
    FakeMprisPlayer &qq = player(QStringLiteral("qqmusic"));
    qq.setDesktopEntry(QStringLiteral("qqmusic"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 1; }));
    // The player is on the bus and playing, yet it is not counted in the Music slot. Counting it
    // there would show it twice once the adapter also reports it.
    EXPECT_TRUE(provider->diagnosticText().contains(QStringLiteral("Music running 0")));
}

TEST_F(PlaybackProviderTest, ASilentPlayerCountsAsScriptNilAfterTheCallTimeOut)
{
    FakeMprisPlayer &silent = player(QStringLiteral("silent"));
    silent.setReplies(FakeMprisPlayer::Replies::never);
    make().start();
    // The call has to be out before the clock jumps, because its time-out runs from the moment it
    // is made.
    ASSERT_TRUE(waitFor([&] { return silent.receivedCount() == 1; }));
    clock.advance(MediaPlayerBus::callTimeout); // the desktop entry; the status is not waited for
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 1; }));
    // A player that never answers reads the same as a stopped one in the text: running, but
    // without a record. The silent mark checked below is what tells them apart.
    EXPECT_TRUE(provider->diagnosticText().contains(QStringLiteral("Music running 1 | Music script nil")));
    EXPECT_TRUE(provider->playerAnswers().isSilent(silent.busName()));
}

// Hung players (one, then ten) cost a good player nothing after their first
// time-out: it is polled every two seconds, and they are still asked, one
// read at a time, so one that wakes up is shown again.
TEST_F(PlaybackProviderTest, HungPlayersDoNotSlowTheOthers)
{
    for (const int hung : {1, 10}) {
        SCOPED_TRACE(hung);
        // Takes the previous round's fakes off the bus, so the second round starts with its own
        // eleven players.
        players.clear();
        // The good player starts paused while the hung ones are set to playing. Their status is
        // never delivered, so it must not keep the good one from being shown.
        FakeMprisPlayer &good = player(QStringLiteral("good"), QStringLiteral("Paused"));
        QList<FakeMprisPlayer *> silent;
        for (int i = 0; i < hung; ++i) {
            silent << &player(QStringLiteral("hung%1").arg(i), QStringLiteral("Playing"));
            silent.last()->setReplies(FakeMprisPlayer::Replies::never);
        }
        appliedPolls = 0;
        make().start();
        // The first poll waits for the time-out once, whatever the number.
        ASSERT_TRUE(waitFor([&] { return good.receivedCount() >= 1 && silent.last()->receivedCount() >= 1; }));
        // The good player's answer has arrived before the clock jumps.
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(good.busName(), QStringLiteral("/"),
                                                                          QStringLiteral("org.freedesktop.DBus.Peer"),
                                                                          QStringLiteral("Ping")),
                                           QDBus::Block, 5000);
        // D-Bus keeps the order of messages from one sender, so when the blocking ping has
        // returned, the reply sent before it has arrived too. This hands it to the waiting code,
        // so that the time-out hits just the hung calls.
        QCoreApplication::processEvents();
        // A single step covers one or ten hung players, because their calls wait side by side and
        // not one after another.
        clock.advance(MediaPlayerBus::callTimeout);
        ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
        EXPECT_EQ(provider->playerAnswers().silentCount(), hung);
        EXPECT_EQ(shown().title, QStringLiteral("Song good"));

        // Every tick reads the good player and publishes what it says.
        for (int tick = 1; tick <= 5; ++tick) {
            const int reads = good.statusReads();
            // Odd ticks play and even ticks pause, so every tick expects a state different from
            // the last and a skipped poll cannot pass unnoticed.
            good.setPlaybackStatus(tick % 2 ? QStringLiteral("Playing") : QStringLiteral("Paused"));
            clock.advance(PlaybackProvider::pollInterval);
            ASSERT_TRUE(waitFor([&] { return good.statusReads() > reads && !provider->isRefreshInFlight(); }))
                << "tick " << tick;
            EXPECT_EQ(shown().state, tick % 2 ? PlaybackState::playing : PlaybackState::paused) << "tick " << tick;
        }
        // A hung player that answers again is waited for again.
        silent.first()->setReplies(FakeMprisPlayer::Replies::immediate);
        silent.first()->setTrack(QStringLiteral("/t/9"), QStringLiteral("Awake"), {}, {}, 0);
        // With the good player paused, the woken one, whose status is still "Playing", has to win
        // the slot.
        good.setPlaybackStatus(QStringLiteral("Paused"));
        ASSERT_TRUE(waitFor([&] {
            // The clock moves only between polls. Hung players are asked one read at a time, so it
            // can take several polls until the woken one has its turn and its metadata is read.
            if (!provider->isRefreshInFlight())
                clock.advance(PlaybackProvider::pollInterval);
            return shown().title == QStringLiteral("Awake");
        }));
        EXPECT_FALSE(provider->playerAnswers().isSilent(silent.first()->busName()));
        // The provider goes before the next round removes the players, so it does not poll while
        // they disappear.
        provider.reset();
    }
}

// A track is read once: polls of an unchanged track ask only for the
// playback status and the position, and a track the player announces is read
// again once.
TEST_F(PlaybackProviderTest, ATrackIsReadOnceAndPollsAskForStatusAndPosition)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive && !provider->isRefreshInFlight(); }));
    // The first track may take more than one read, depending on how the start-up polls fall, so
    // later checks count from this number.
    const int first = vlc.metadataReads();
    EXPECT_GE(first, 1);
    // The positions are 10, 20 and 30 s with the states paused, playing, paused. The test
    // announces none of these changes, so it is the regular poll that has to find them.
    for (int tick = 1; tick <= 3; ++tick) {
        const int reads = vlc.statusReads();
        vlc.setPositionMicroseconds(tick * 10 * oneSecond);
        vlc.setPlaybackStatus(tick % 2 ? QStringLiteral("Paused") : QStringLiteral("Playing"));
        clock.advance(PlaybackProvider::pollInterval);
        ASSERT_TRUE(waitFor([&] { return vlc.statusReads() > reads && !provider->isRefreshInFlight(); }))
            << "tick " << tick;
        EXPECT_DOUBLE_EQ(shown().elapsed, tick * 10) << "tick " << tick;
        EXPECT_EQ(shown().state, tick % 2 ? PlaybackState::paused : PlaybackState::playing) << "tick " << tick;
    }
    // Three polls have passed without another metadata read. Status and position were fresh each
    // time, and the title came from the earlier read.
    EXPECT_EQ(vlc.metadataReads(), first);
    EXPECT_EQ(shown().title, QStringLiteral("Song vlc"));

    vlc.setTrack(QStringLiteral("/track/2"), QStringLiteral("Next song"), {QStringLiteral("Band")}, QString(),
                 100 * oneSecond);
    vlc.emitPropertiesChanged({QStringLiteral("Metadata")});
    ASSERT_TRUE(waitFor([&] { return shown().title == QStringLiteral("Next song") && !provider->isRefreshInFlight(); }));
    // Exactly one more read for the announced track. The poll after it adds none, so an
    // announcement does not switch metadata reads on for good.
    EXPECT_EQ(vlc.metadataReads(), first + 1);
    const int reads = vlc.statusReads();
    clock.advance(PlaybackProvider::pollInterval);
    ASSERT_TRUE(waitFor([&] { return vlc.statusReads() > reads && !provider->isRefreshInFlight(); }));
    EXPECT_EQ(vlc.metadataReads(), first + 1);

    // Another process under the same name is read afresh.
    players.clear();
    FakeMprisPlayer &again = player(QStringLiteral("vlc"));
    // The test sends no change signal for this player, so the new owner of the bus name has to be
    // enough to discard the remembered track.
    again.setTrack(QStringLiteral("/track/3"), QStringLiteral("Third"), {}, QString(), 0);
    ASSERT_TRUE(waitFor([&] {
        if (!provider->isRefreshInFlight())
            clock.advance(PlaybackProvider::pollInterval);
        return shown().title == QStringLiteral("Third");
    }));
}

// A player's title, album and artists of megabytes are cut where they come
// off the bus, before any view measures or compares them.
TEST_F(PlaybackProviderTest, HugeMetadataIsCutWhereItEnters)
{
    // A thousand times what can be shown (3 MB on the bus per text).
    const QString huge = QString(1024 * 1024, QChar(0x6B4C)); // 歌
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    // The 20,000 artists test the joined text: with separators it would be 119,998 characters,
    // although each name has only four.
    vlc.setTrack(QStringLiteral("/t/1"), huge, QStringList(20000, QStringLiteral("Band")), huge, 200 * oneSecond);
    make().start();
    // Megabytes cross the bus: a loaded machine needs more than the usual wait.
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }, TestSupport::eventBoundMs));
    EXPECT_EQ(shown().title, huge.left(ShownTextCap::maximumLength));
    EXPECT_LE(shown().artist.size(), ShownTextCap::maximumLength);
    // The detail is put together from artist, separator and album, so it may be longer than one
    // cap. Two capped texts and the separator fit within three.
    EXPECT_LE(shown().detail.size(), 3 * ShownTextCap::maximumLength);
}

TEST_F(PlaybackProviderTest, TheSameTrackKeepsItsArtworkAnotherDoesNot)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    vlc.setTrack(QStringLiteral("/t/1"), QStringLiteral("Song"), {QStringLiteral("A")}, QString(), 200 * oneSecond,
                 QStringLiteral("https://covers.example/a.jpg"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().artworkSource.has_value(); }));
    // A copy, because the polls below replace the snapshot it comes from.
    const PlaybackArtworkSource art = *shown().artworkSource;

    // Title and artist differ from before in letter case alone, and no cover URL is sent. The
    // track still counts as the same one and keeps its cover.
    vlc.setTrack(QStringLiteral("/t/1"), QStringLiteral("SONG"), {QStringLiteral("a")}, QString(), 200 * oneSecond);
    vlc.emitPropertiesChanged({QStringLiteral("Metadata")});
    // The position serves as a marker: once 5 s is shown, a poll made after the track change has
    // been applied, so the artwork check does not look at the old snapshot.
    vlc.setPositionMicroseconds(5 * oneSecond);
    provider->refresh();
    ASSERT_TRUE(waitFor([&] { return shown().elapsed == 5; }));
    EXPECT_EQ(shown().artworkSource, art);

    // This track also comes without a cover URL, but its title is different, so the old cover must
    // not be carried over.
    vlc.setTrack(QStringLiteral("/t/2"), QStringLiteral("Other"), {QStringLiteral("A")}, QString(), 200 * oneSecond);
    vlc.emitPropertiesChanged({QStringLiteral("Metadata")});
    provider->refresh();
    ASSERT_TRUE(waitFor([&] { return shown().title == QStringLiteral("Other"); }));
    EXPECT_FALSE(shown().artworkSource);
    // After a stop the last snapshot stays.
    provider->stop();
    EXPECT_EQ(shown().title, QStringLiteral("Other"));
}

TEST_F(PlaybackProviderTest, FinalSeeksMoveThePlayerAndHoldBackStalePolls)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    vlc.setPositionMicroseconds(10 * oneSecond);
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));

    // Past the end and before the start: clamped.
    provider->seek(1.5, true);
    // The target is a fraction of the duration: 1.5 is limited to 1, which gives 200 s. It is
    // shown at once, before the player has answered.
    EXPECT_DOUBLE_EQ(shown().elapsed, 200);
    ASSERT_TRUE(waitFor([&] { return vlc.callMembers().contains(QStringLiteral("SetPosition")); }));
    // SetPosition takes the track's object path along with the position in microseconds, so the
    // path last read from the player has to be kept for seeking.
    EXPECT_EQ(vlc.calls().last().arguments.value(0).value<QDBusObjectPath>().path(), QStringLiteral("/track/1"));
    EXPECT_EQ(vlc.calls().last().arguments.value(1).toLongLong(), 200 * oneSecond);
    // Lets the poll that follows a seek run and finish, so that the next seek starts with nothing
    // left over from this one.
    advanceWhenDue(PlaybackProvider::waitAfterSeek);
    ASSERT_TRUE(settle());
    provider->seek(-0.2, true);
    ASSERT_TRUE(waitFor([&] { return vlc.calls().size() == 2; }));
    EXPECT_EQ(vlc.calls().last().arguments.value(1).toLongLong(), 0);
    advanceWhenDue(PlaybackProvider::waitAfterSeek);
    ASSERT_TRUE(waitFor([&] { return shown().elapsed == 0; }));

    // A poll that read the old position returns 0.3 s after the seek.
    vlc.setPositionMicroseconds(10 * oneSecond);
    // The player now holds back its answer, so the poll started here is still open when the seek
    // is made and belongs to the time before it.
    vlc.setReplies(FakeMprisPlayer::Replies::held);
    provider->refresh();
    ASSERT_TRUE(waitFor([&] { return vlc.heldReplyCount() == 1; }));
    provider->seek(0.5, true);
    // Half of 200 s. The held poll would bring back 10 s, and the bar would visibly jump back if
    // that were applied.
    EXPECT_DOUBLE_EQ(shown().elapsed, 100);
    clock.advance(0.3);
    vlc.setReplies(FakeMprisPlayer::Replies::immediate);
    vlc.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return vlc.calls().size() == 3; }));
    EXPECT_DOUBLE_EQ(shown().elapsed, 100) << "the stale poll is dropped";
    // The seek's own poll is applied and ends the hold-back at once.
    advanceWhenDue(PlaybackProvider::waitAfterSeek);
    ASSERT_TRUE(waitFor([&] { return provider->diagnosticText().contains(QStringLiteral("selected")); }));
    // A position different from the seek's target: if it gets through, ordinary polls are being
    // applied again.
    vlc.setPositionMicroseconds(150 * oneSecond);
    provider->refresh();
    ASSERT_TRUE(waitFor([&] { return shown().elapsed == 150; }));
}

TEST_F(PlaybackProviderTest, SeeksWithoutATrackSendNothing)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make();
    // Before the first poll there is no track, so a seek has nothing to refer to and is dropped
    // without an error.
    provider->seek(0.5, true); // the idle value
    // With a length of 0 a fraction cannot be turned into a position, even though the track is
    // live and shown.
    vlc.setTrack(QStringLiteral("/t/1"), QStringLiteral("Live"), {}, QString(), 0);
    provider->start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    const PlaybackSnapshot before = shown();
    // Both forms are tried, the final seek and the one made while dragging, because they are sent
    // at different times.
    provider->seek(0.5, true);
    provider->seek(0.5, false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(vlc.calls().isEmpty());
    EXPECT_EQ(shown(), before);
}

TEST_F(PlaybackProviderTest, TenLiveSeeksSendTheFirstAndTheLast)
{
    FakeMprisPlayer &vlc = player(QStringLiteral("vlc"));
    make().start();
    ASSERT_TRUE(waitFor([&] { return shown().isLive; }));
    ASSERT_TRUE(settle());
    // Fractions 0.1 to 1.0 of 200 s are 20, 40 and so on up to 200 s. The first goes out at once.
    // The second to the ninth are each replaced by the next while the wait runs, and the tenth is
    // sent when it ends.
    for (int i = 1; i <= 10; ++i)
        provider->seek(i / 10.0, false);
    ASSERT_TRUE(waitFor([&] { return vlc.calls().size() == 1; }));
    advanceWhenDue(PlaybackProvider::waitBetweenLiveSeeks);
    ASSERT_TRUE(waitFor([&] { return vlc.calls().size() == 2; }));
    advanceWhenDue(PlaybackProvider::waitBetweenLiveSeeks);
    // A further second with nothing sent shows that the last seek is not repeated and that no
    // replaced one was queued.
    clock.advance(1);
    ASSERT_TRUE(settle());
    ASSERT_EQ(vlc.calls().size(), 2);
    EXPECT_EQ(vlc.calls()[0].arguments.value(1).toLongLong(), 20 * oneSecond);
    EXPECT_EQ(vlc.calls()[1].arguments.value(1).toLongLong(), 200 * oneSecond);
}

TEST_F(PlaybackProviderTest, ToggleWithFallbackReachesSpotifyWhileIdle)
{
    FakeMprisPlayer &spotify = player(QStringLiteral("spotify"), QStringLiteral("Paused"));
    make();
    // Without the fallback, a toggle while nothing is shown reaches no player. The single
    // PlayPause below therefore belongs to the second command.
    provider->runTransportCommand(PlaybackTransportCommand::toggle, false);
    provider->runTransportCommand(PlaybackTransportCommand::toggle, true);
    ASSERT_TRUE(waitFor([&] { return !spotify.calls().isEmpty(); }));
    EXPECT_EQ(spotify.callMembers(), QStringList{QStringLiteral("PlayPause")});
    // The command really went through: the fake that started out paused now says it is playing.
    EXPECT_EQ(spotify.playbackStatus(), QStringLiteral("Playing"));
    advanceWhenDue(PlaybackProvider::waitAfterToggleOrNext);
    // Spotify is not allowed: the poll after the command finds nothing to show.
    ASSERT_TRUE(waitFor([&] { return appliedPolls == 1; }));
    // Sending a command to Spotify does not grant access to it, so it stays off the card although
    // it is now playing.
    EXPECT_EQ(shown(), PlaybackSnapshot::idle());
}

TEST_F(PlaybackProviderTest, PreviousOnTheQQSlotRunsTheAdapterTwiceOnTheSameTrack)
{
    const QString log = folder.filePath(QStringLiteral("runs.txt"));
    // Started with "stream", the script ends at once and prints nothing, so the test itself
    // supplies the stream message. Any other run appends its arguments as one line to the log,
    // which makes the commands countable.
    bridge.setAdapterProgram(writeScript(folder.filePath(QStringLiteral("adapter")),
                                         "[ \"$1\" = stream ] && exit 0\necho \"$@\" >> '" + log.toUtf8() + "'\n"));
    settings.music().setAllowQQMusicAccess(true);
    make().start();
    const QByteArray line = QJsonDocument(QJsonObject{{"type", "data"},
                                                      {"payload", QJsonObject{{"bundleIdentifier", "qqmusic"},
                                                                              {"title", "Song"},
                                                                              {"playing", true},
                                                                              {"duration", 100.0}}}})
                                .toJson(QJsonDocument::Compact);
    // Runs on the bridge's own queue, and the line is captured by value because the call may
    // happen later. The line break is needed: without it the message would stay in the buffer as
    // unfinished.
    bridge.runOnQueue([this, line] { bridge.consume(line + "\n"); });
    ASSERT_TRUE(waitFor([&] { return shown().appName == QStringLiteral("QQ音乐"); }));
    ASSERT_TRUE(settle());

    provider->runTransportCommand(PlaybackTransportCommand::previous, false);
    auto runs = [&] { return QString::fromUtf8(TestSupport::readFile(log)); };
    // Compared as the whole content, so the second run must not come before the wait has passed.
    ASSERT_TRUE(waitFor([&] { return runs() == QStringLiteral("send 5\n"); }));
    // No new stream message arrives during the wait, so the same track is still shown and the
    // command is sent a second time.
    advanceWhenDue(PlaybackProvider::waitAfterPrevious);
    ASSERT_TRUE(waitFor([&] { return runs() == QStringLiteral("send 5\nsend 5\n"); }));
    advanceWhenDue(PlaybackProvider::waitAfterRepeatedPrevious);
    ASSERT_TRUE(settle());
    // After the last wait the log has not grown: the repeat happens once, even though the track is
    // still the same.
    EXPECT_EQ(runs(), QStringLiteral("send 5\nsend 5\n"));
}

} // namespace
