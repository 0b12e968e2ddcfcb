/*
 * Runs the music card end to end: the scripted player's state travels over D-Bus through the
 * provider and the controller into the card, and clicks and scrubs on the card travel back to the
 * player. Two kinds of time are in play. D-Bus traffic and background work need the real event
 * loop, while timers run on the fixture's virtual clock, so waits have to serve both. The
 * controller follows the provider before the provider starts, and the card's signals are connected
 * before either.
 */
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/views/MediaModuleController.h"
#include "nowplaying/MusicArtworkCover.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/MusicPlaybackControls.h"
#include "nowplaying/PlaybackProvider.h"
#include "nowplaying/nowplaying_support.h"
#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Track lengths and positions are in microseconds, so 200 * second is a track of 200 s.
constexpr qint64 second = 1'000'000;

// The media card wired to a live playback provider that reads a scripted
// MPRIS player on the test's private session bus.
class MediaCardPlayerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the folder before the defaults file inside it, and
    // the defaults and login items before the settings that take them. Reordering the fields would
    // hand over objects that do not exist yet.
    MediaCardPlayerTest()
        : defaults(folder.filePath(QStringLiteral("defaults.json")))
        , settings(defaults, loginItems)
        , bus(QDBusConnection::sessionBus())
    {
        // The bridge is given the timer's address, so the timer is declared before the bridge and
        // outlives it.
        bridge.setRestartTimer(&restartTimer);
        bridge.setAdapterProgram(folder.filePath(QStringLiteral("missing-adapter")));
        bridge.setClock([this] { return clock.wallClock(); });
    }
    // The time limit is real time. Each round runs pending virtual jobs, then gives background
    // work a moment, then tests the condition. It never advances the virtual clock itself, so a
    // condition that depends on a later time has to do that.
    bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                clock.runPending();
                TestSupport::waitForBackgroundWork(10);
                return condition();
            }, TestSupport::eventBoundMs);
    }
    void advanceWhenDue(double seconds)
    {
        ASSERT_TRUE(waitFor([&] { return clock.nextDueTime() <= clock.now() + seconds + 1e-9; }));
        clock.advance(seconds);
    }

    VirtualScheduler clock;
    QTemporaryDir folder;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    MprisMediaPlayerBus bus;
    RecordingRestartTimer restartTimer;
    MediaRemoteStreamBridge bridge;
};

// sendEvent delivers synchronously, so the bar has handled both events on return. The release
// still names the left button but reports no button as held.
void pressAndRelease(QWidget *bar, double x)
{
    const QPointF local(x, bar->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, local, bar->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, bar->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

TEST_F(MediaCardPlayerTest, TheCardShowsThePlayersTrackAndItsControlsReachThePlayer)
{
    const QString coverPath = folder.filePath(QStringLiteral("cover.png"));
    QImage cover(400, 400, QImage::Format_RGB32);
    cover.fill(QColor(30, 120, 200));
    ASSERT_TRUE(cover.save(coverPath));
    FakeMprisPlayer vlc(QStringLiteral("vlc"));
    ASSERT_TRUE(vlc.isRegistered());
    vlc.setPlaybackStatus(QStringLiteral("Playing"));
    vlc.setTrack(QStringLiteral("/track/1"), QStringLiteral("Song A"), {QStringLiteral("Singer B")},
                 QStringLiteral("Album"), 200 * second, QUrl::fromLocalFile(coverPath).toString());
    vlc.setPositionMicroseconds(20 * second);

    PlaybackProvider provider(settings, true, bus, bridge);
    MusicLyricsPlaybackCard card;
    card.resize(234, 115);
    card.setAvailableHeight(114.8);
    card.show();
    MediaModuleController controller(MediaModuleController::Commands::of(provider), nullptr);
    // Reads snapshot and progress together, so each change signal refreshes both halves of the
    // card.
    auto sync = [&] {
        card.setPlayback(controller.currentSnapshot());
        card.setProgress(controller.progress());
    };
    QObject::connect(&controller, &MediaModuleController::changed, &card, sync);
    QObject::connect(&card, &MusicLyricsPlaybackCard::togglePlaybackRequested, &controller,
                     &MediaModuleController::togglePlayback);
    QObject::connect(&card, &MusicLyricsPlaybackCard::scrubStarted, &controller, &MediaModuleController::scrubStarted);
    QObject::connect(&card, &MusicLyricsPlaybackCard::scrubChanged, &controller, &MediaModuleController::scrubChanged);
    QObject::connect(&card, &MusicLyricsPlaybackCard::scrubEnded, &controller,
                     &MediaModuleController::finishPlaybackScrub);
    controller.follow(provider);
    provider.start();

    ASSERT_TRUE(waitFor([&] { return card.playback().isLive; }));
    EXPECT_FALSE(card.showsIdleCard());
    EXPECT_EQ(card.titleText(), QStringLiteral("Song A"));
    EXPECT_EQ(card.artistText(), QStringLiteral("Singer B"));
    // 200 s is 3 × 60 + 20.
    EXPECT_EQ(card.durationText(), QStringLiteral("03:20"));
    // The artwork gets its own wait because a live track does not yet mean a loaded image. The
    // 400-pixel file ends up as 256 by 256.
    ASSERT_TRUE(waitFor([&] { return !card.cover()->artwork().image().isNull(); }));
    EXPECT_EQ(card.cover()->artwork().image().size(), QSize(256, 256));
    const QString output = TestSupport::outputDirectory(QStringLiteral("home-row"));
    if (!output.isEmpty())
        card.grab().save(output + QStringLiteral("/live-card-from-player.png"));
    // The card in its slot: 234 by 115 at the default island height, 113
    // high at the lowest.
    EXPECT_TRUE(LayoutCheck::clean(&card, {QSize(234, 115)}));
    card.setAvailableHeight(112.8);
    EXPECT_TRUE(LayoutCheck::clean(&card, {QSize(234, 113)}));
    card.setAvailableHeight(114.8);

    // Play/pause pauses the player and the card follows.
    QTest::mouseClick(card.playPauseButton(), Qt::LeftButton, {}, card.playPauseButton()->rect().center());
    ASSERT_TRUE(waitFor([&] { return vlc.callMembers().contains(QStringLiteral("PlayPause")); }));
    EXPECT_EQ(vlc.playbackStatus(), QStringLiteral("Paused"));
    // The provider waits, then polls; its short waits run on the virtual clock.
    const double start = clock.now();
    // Steps only to timers due within 0.05 s, and only until 1 s has passed, so longer timers are
    // not pulled forward. A timer 0.3 s away leaves the clock where it is.
    ASSERT_TRUE(waitFor([&] {
        if (clock.nextDueTime() <= clock.now() + 0.05 && clock.now() < start + 1)
            clock.advanceTo(clock.nextDueTime());
        return card.playback().state == PlaybackState::paused;
    })) << provider.diagnosticText().toStdString();
    EXPECT_EQ(card.playPauseButton()->systemName(), QStringLiteral("play.fill"));

    // A scrub to the middle seeks the player there.
    MusicProgressScrubber *bar = card.scrubber();
    pressAndRelease(bar, bar->width() / 2.0);
    ASSERT_TRUE(waitFor([&] { return vlc.callMembers().contains(QStringLiteral("SetPosition")); }));
    // Comes to 0.5 for any bar width, so the player should stand near 100 s of 200.
    const double fraction = double(bar->width() / 2.0) / bar->width();
    EXPECT_NEAR(double(vlc.positionMicroseconds()) / second, 200 * fraction, 0.5);
    // Releasing the bar does not end scrubbing at once: the state holds until the settle delay has
    // passed on the virtual clock.
    EXPECT_TRUE(controller.isScrubbing());
    clock.advance(MediaModuleController::scrubSettleDelay + 0.01);
    EXPECT_FALSE(controller.isScrubbing());
    provider.stop();
}

} // namespace
