/*
 * Tests which lyric text the media card shows, and how its controller turns user actions into
 * commands. Snapshots go in through setSnapshot; transport and seek calls come out through
 * callbacks that write to a Recorded, and lyric syncs go through the feed's own callback. The
 * scrub test steps a virtual clock, because a released scrub keeps its value for a short wait
 * before the bar follows snapshots again.
 */
#include "island/view_model_support.h"
#include "island/views/MediaModuleController.h"

#include <gtest/gtest.h>

namespace {

LyricLine line(const QString &words, std::optional<QString> translation = std::nullopt)
{
    LyricLine l;
    l.words = words;
    l.translation = translation;
    return l;
}

// The defaults put playback at 50 of 200 s, a progress of 0.25.
PlaybackSnapshot track(PlaybackState state = PlaybackState::playing, double duration = 200, double elapsed = 50)
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Spotify");
    s.title = QStringLiteral("Song A");
    s.artist = QStringLiteral("Singer B");
    s.detail = QStringLiteral("Singer B · Album");
    s.state = state;
    s.duration = duration;
    s.elapsed = elapsed;
    s.isLive = true;
    return s;
}

struct Recorded {
    QStringList commands;
    QList<double> seeks;
    QList<double> lyricSyncs;
};

// The callbacks hold r by reference, so the Recorded must outlive the controller; the tests
// declare it first.
MediaModuleController::Commands recording(Recorded &r)
{
    MediaModuleController::Commands c;
    c.transport = [&r](PlaybackTransportCommand command, bool fallback) {
        // Indexed by the command's integer value, so the order must match the enum: toggle,
        // previous, next.
        const char *names[] = {"toggle", "previous", "next"};
        r.commands << QStringLiteral("%1 %2").arg(QString::fromUtf8(names[int(command)]), fallback ? "fallback" : "exact");
    };
    c.seek = [&r](double fraction, bool refresh) {
        EXPECT_TRUE(refresh);
        r.seeks << fraction;
    };
    return c;
}

} // namespace

TEST(MediaLyricLineTest, TheLineTheCardShows)
{
    using State = MediaLyricsFeed::State;
    // Index 1 has blank words but a translation, index 2 has neither and falls through to 3, and
    // index 4 has nothing after it, so the text goes back to "fourth".
    const QList<LyricLine> lines{line(QStringLiteral("  first ")), line(QStringLiteral(" "), QStringLiteral("译文")),
                                 line(QString()), line(QStringLiteral("fourth")), line(QString())};
    struct Case {
        const char *name;
        State state;
        PlaybackSnapshot snapshot;
        QString text;
    };
    PlaybackSnapshot notLive = track();
    notLive.isLive = false;
    // The order of the checks matters: a player that is not live wins over available lyrics, and
    // loading wins over the status text "x". Status text is returned with its spaces, while lyric
    // words are trimmed.
    const Case cases[] = {
        {"no live player", {lines, 0, false, {}}, notLive, QStringLiteral("未检测到已开启的音乐应用播放")},
        {"no index: the first line, trimmed", {lines, std::nullopt, false, {}}, track(), QStringLiteral("first")},
        {"blank words show the translation", {lines, 1, false, {}}, track(), QStringLiteral("译文")},
        {"an empty line shows the next one", {lines, 2, false, {}}, track(), QStringLiteral("fourth")},
        {"past the last line the last stays", {lines, 4, false, {}}, track(), QStringLiteral("fourth")},
        {"far past the end", {lines, 40, false, {}}, track(), QStringLiteral("fourth")},
        {"loading", {{}, std::nullopt, true, QStringLiteral("x")}, track(), QStringLiteral("正在同步歌词...")},
        {"status text", {{line(QString())}, std::nullopt, false, QStringLiteral(" 暂无歌词 ")}, track(),
         QStringLiteral(" 暂无歌词 ")},
        {"paused", {}, track(PlaybackState::paused), QStringLiteral("播放已暂停")},
        {"playing, nothing said", {}, track(), QStringLiteral("正在同步歌词...")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaModuleController::lyricText(c.state, c.snapshot), c.text) << c.name;
}

TEST(MediaModuleControllerTest, TooltipAndTransportCommands)
{
    Recorded r;
    MediaModuleController controller(recording(r), nullptr);
    // No snapshot has been set yet, so the controller reports that no player is live; it also
    // works with a null feed.
    EXPECT_EQ(controller.tooltip(), QStringLiteral("未检测到已开启的音乐应用播放"));
    EXPECT_EQ(controller.currentMediaLyricText(controller.currentSnapshot()),
              QStringLiteral("未检测到已开启的音乐应用播放"));
    controller.setSnapshot(track());
    // Built from title and detail; the artist appears once, because the detail already contains
    // it.
    EXPECT_EQ(controller.tooltip(), QStringLiteral("Song A · Singer B · Album"));
    controller.previous();
    controller.togglePlayback();
    controller.next();
    // Of the three commands, toggle is the one that permits the fallback.
    EXPECT_EQ(r.commands, (QStringList{QStringLiteral("previous exact"), QStringLiteral("toggle fallback"),
                                       QStringLiteral("next exact")}));
}

TEST(MediaModuleControllerTest, ScrubMachineOnTheVirtualClock)
{
    VirtualScheduler clock;
    Recorded r;
    MediaLyricsFeed feed;
    feed.syncAfterSeek = [&r](double elapsed) { r.lyricSyncs << elapsed; };
    MediaModuleController controller(recording(r), &feed);
    controller.setSnapshot(track(PlaybackState::playing, 200, 50));
    EXPECT_DOUBLE_EQ(controller.progress(), 0.25);

    controller.scrubStarted();
    EXPECT_TRUE(controller.isScrubbing());
    EXPECT_DOUBLE_EQ(controller.scrubProgress(), 0.25);
    controller.scrubChanged(0.6);
    // Snapshots keep arriving but do not move the bar.
    controller.setSnapshot(track(PlaybackState::playing, 200, 52));
    EXPECT_DOUBLE_EQ(controller.progress(), 0.6);
    // A release below 0 is clamped to 0. The seek takes a fraction, the lyric sync takes seconds:
    // fraction times the 200 s duration.
    controller.finishPlaybackScrub(-0.2);
    EXPECT_EQ(r.seeks, QList<double>{0.0});
    EXPECT_EQ(r.lyricSyncs, QList<double>{0.0});
    EXPECT_DOUBLE_EQ(controller.progress(), 0);
    // The wait after a release ends between 0.41 and 0.43 s; until then the bar stays at the
    // released value.
    clock.advance(0.41);
    EXPECT_TRUE(controller.isScrubbing());
    clock.advance(0.02);
    EXPECT_FALSE(controller.isScrubbing());
    // 52 / 200: the snapshot that arrived during the scrub was stored and now takes effect.
    EXPECT_DOUBLE_EQ(controller.progress(), 0.26);

    // Releasing past the end seeks to the end.
    controller.scrubStarted();
    controller.finishPlaybackScrub(1.3);
    EXPECT_DOUBLE_EQ(r.seeks.last(), 1.0);
    EXPECT_DOUBLE_EQ(r.lyricSyncs.last(), 200.0);
    // Long enough for this release's wait to run out, so the next scrub starts from a resting
    // state.
    clock.advance(0.5);

    // Two quick scrubs: the first one's wait does not end the second.
    controller.scrubStarted();
    controller.finishPlaybackScrub(0.3);
    clock.advance(0.2);
    controller.scrubStarted(); // still scrubbing: the value is not reset
    EXPECT_DOUBLE_EQ(controller.scrubProgress(), 0.3);
    controller.scrubChanged(0.7);
    // Now 0.5 s after the first release, beyond its wait, yet the second scrub must still be held
    // at 0.7.
    clock.advance(0.3); // the first wait ends here
    EXPECT_TRUE(controller.isScrubbing());
    EXPECT_DOUBLE_EQ(controller.progress(), 0.7);
    controller.finishPlaybackScrub(0.7);
    clock.advance(0.43);
    EXPECT_FALSE(controller.isScrubbing());

    // Without a duration the seek still goes out, the lyrics stay put.
    const qsizetype syncs = r.lyricSyncs.size();
    // With a duration of 0 the fraction cannot be turned into a lyric time, so the sync count must
    // stay as it was while the seek still sends 0.5.
    controller.setSnapshot(track(PlaybackState::paused, 0, 0));
    controller.scrubStarted();
    controller.finishPlaybackScrub(0.5);
    EXPECT_DOUBLE_EQ(r.seeks.last(), 0.5);
    EXPECT_EQ(r.lyricSyncs.size(), syncs);
}
