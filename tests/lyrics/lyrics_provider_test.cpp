/*
 * Drives a LyricsProvider with playback snapshots and next-track reports on a virtual clock, with
 * fakes for the network, the cache and the queue, and checks what it publishes, stores and
 * schedules. A snapshot of a new track starts a load that reads the cache and searches only on a
 * miss; the test then answers the recorded call by its index. Work is queued on the clock, so a
 * test has to settle it before looking at a result. The same clock runs line sync, which lets the
 * tests check wake-up times exactly. Prefetched tracks share their cache keys with played ones.
 */
#include "foundation/ShownTextCap.h"
#include <gtest/gtest.h>

#include "LyricsProviderFakes.h"
#include "LyricsTestSupport.h"

#include "lyrics/LyricsProvider.h"

using namespace LyricsTest;
using Kind = LyricsDisplayState::Kind;

namespace {

// Artist, album and duration are fixed to the values keyOf() uses, so lines put in the cache under
// keyOf(title) are found when this snapshot is played. Elapsed and duration are in seconds.
PlaybackSnapshot song(const QString &title, double elapsed = 0, PlaybackState state = PlaybackState::playing)
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Music");
    s.title = title;
    s.artist = QStringLiteral("Artist");
    s.album = QStringLiteral("Album");
    s.duration = 200;
    s.elapsed = elapsed;
    s.state = state;
    s.isLive = true;
    return s;
}

PlaybackSnapshot notLive()
{
    return PlaybackSnapshot::idle();
}

// Start times are in milliseconds, while snapshots and the clock count in seconds. The words are
// read as UTF-8, so Chinese and Japanese literals come through intact.
QList<LyricLine> lines(std::initializer_list<std::pair<double, const char *>> list)
{
    QList<LyricLine> out;
    for (const auto &[ms, words] : list)
        out.append(line(ms, QString::fromUtf8(words)));
    return out;
}

// Has to agree with song() and nextTrack() in artist, album and duration; a difference in one of
// them would make the cache checks look under another key.
QString keyOf(const QString &title)
{
    return lyricsCacheKey(std::nullopt, title, QStringLiteral("Artist"), QStringLiteral("Album"), 200);
}

class LyricsProviderTest : public ::testing::Test {
protected:
    // The provider is not handed this clock, yet its timers run on it. Being declared first, it is
    // destroyed after the provider.
    VirtualScheduler clock;
    std::shared_ptr<FakeLyricsNetwork> network = std::make_shared<FakeLyricsNetwork>();
    std::shared_ptr<FakeLyricsCache> cache = std::make_shared<FakeLyricsCache>();
    // Borrowed: the provider owns the object from SetUp on, so this pointer is good only as long
    // as the provider lives.
    FakeQueueSource *queue = nullptr;
    std::unique_ptr<LyricsProvider> provider;

    void SetUp() override
    {
        // The raw pointer has to be taken before the move, which leaves q empty.
        auto q = std::make_unique<FakeQueueSource>();
        queue = q.get();
        provider = std::make_unique<LyricsProvider>(network, cache, LyricTimingEstimator(), std::move(q));
    }
    // The qualified name is needed because this member hides the function of the same name in the
    // namespace.
    void settle() { LyricsTest::settle(clock); }
    // Plays `title` with `found` answered by the search, until published.
    void playFound(const QString &title, const QList<LyricLine> &found, double elapsed = 0,
                   PlaybackState state = PlaybackState::playing)
    {
        // The title must not be in the cache yet. A hit makes no new call, and the answer below
        // would then go to an older one.
        provider->update(song(title, elapsed, state));
        settle();
        // The newest call is the one this track has just made, however many earlier tracks have
        // left theirs in the list.
        network->answer(int(network->calls.size()) - 1, LyricsFetchResult::success(found));
        settle();
    }
};

// Starts at 1, 3 and 6 s; the seek and wall-clock tests below depend on these times.
const QList<LyricLine> threeLines = lines({{1000, "one"}, {3000, "two"}, {6000, "three"}});

// Takes one provider from idle through loading, ready and unavailable and back to idle. The steps
// build on each other, because the recorded calls and writes keep adding up.
TEST_F(LyricsProviderTest, StateTable)
{
    EXPECT_EQ(provider->displayState().kind, Kind::idle);

    // New track: loading at once, nothing shown.
    provider->update(song(QStringLiteral("A")));
    // Checked before settling on purpose: the state has to change inside update() itself, so a new
    // track is not shown as idle while its load is still queued.
    EXPECT_EQ(provider->displayState().kind, Kind::loading);
    EXPECT_TRUE(provider->isLoading());
    EXPECT_TRUE(provider->lyrics().isEmpty());
    settle();
    ASSERT_EQ(network->calls.size(), 1);
    network->answer(0, LyricsFetchResult::success(threeLines));
    settle();
    EXPECT_EQ(provider->displayState().kind, Kind::ready);
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(provider->lyrics().size(), 3);
    EXPECT_EQ(provider->estimatedTimeline().size(), 3);
    EXPECT_TRUE(provider->statusText().isEmpty());
    // Comparing the whole list shows that the track was written once, under its own key, and that
    // nothing else was written.
    EXPECT_EQ(cache->writes, QStringList{keyOf(QStringLiteral("A"))});
    EXPECT_FALSE(provider->isFetching());

    // Not found, and an empty success: "暂无歌词".
    for (const auto &result : {LyricsFetchResult::notFound(), LyricsFetchResult::success({})}) {
        // The number of calls so far makes the title new in each round: B1, then B2. The same
        // title twice would be the same track and start no second search.
        provider->update(song(QStringLiteral("B%1").arg(network->calls.size())));
        settle();
        network->answer(int(network->calls.size()) - 1, result);
        settle();
        EXPECT_EQ(provider->displayState(), LyricsDisplayState::unavailable(QStringLiteral("暂无歌词")));
        EXPECT_EQ(provider->statusText(), QStringLiteral("暂无歌词"));
        EXPECT_FALSE(provider->isLoading());
        EXPECT_TRUE(provider->lyrics().isEmpty());
    }

    // A cache hit needs no search and is not written again.
    cache->entries.insert(keyOf(QStringLiteral("C")), threeLines);
    const auto searches = network->calls.size();
    const auto writes = cache->writes.size();
    provider->update(song(QStringLiteral("C")));
    settle();
    EXPECT_EQ(provider->displayState().kind, Kind::ready);
    EXPECT_EQ(network->calls.size(), searches);
    EXPECT_EQ(cache->writes.size(), writes);

    // Clearing drops the lines as well as the state, so no line index may be left pointing into
    // them.
    provider->clear();
    EXPECT_EQ(provider->displayState().kind, Kind::idle);
    EXPECT_TRUE(provider->lyrics().isEmpty());
    EXPECT_FALSE(provider->currentLineIndex());
}

// When playback stops being live the lines go at once, but the state stays at loading for a grace
// wait of about 1.2 s before it turns idle. A short gap between two snapshots therefore does not
// flash the idle view.
TEST_F(LyricsProviderTest, NotLiveWaitsThenIdles)
{
    cache->entries.insert(keyOf(QStringLiteral("A")), threeLines);
    provider->update(song(QStringLiteral("A"), 2));
    settle();
    ASSERT_EQ(provider->displayState().kind, Kind::ready);

    // A not-live snapshot with nothing shown changes nothing.
    LyricsProvider fresh(network, cache, LyricTimingEstimator(), nullptr);
    // This second provider has no queue source and has played nothing, so there is nothing to wait
    // for and it must not pass through loading.
    fresh.update(notLive());
    EXPECT_EQ(fresh.displayState().kind, Kind::idle);

    provider->update(notLive());
    EXPECT_EQ(provider->displayState().kind, Kind::loading);
    EXPECT_TRUE(provider->lyrics().isEmpty());
    EXPECT_FALSE(provider->currentLineIndex());
    EXPECT_FALSE(provider->isSyncRunning());
    // The two steps bracket the end of the wait: still loading after 1.19 s, idle after 1.21 s.
    clock.advance(1.19);
    EXPECT_EQ(provider->displayState().kind, Kind::loading);
    clock.advance(0.02);
    EXPECT_EQ(provider->displayState().kind, Kind::idle);
    EXPECT_FALSE(provider->isLoading());

    // Within the grace wait a live snapshot of the same track loads again.
    provider->update(song(QStringLiteral("A"), 3));
    settle();
    provider->update(notLive());
    clock.advance(0.6);
    // The lines were dropped with the not-live snapshot, so the same track has to be read again
    // although its key has not changed. One more read proves that.
    const int reads = cache->reads;
    provider->update(song(QStringLiteral("A"), 4));
    EXPECT_EQ(provider->displayState().kind, Kind::loading);
    settle();
    EXPECT_EQ(cache->reads, reads + 1);
    EXPECT_EQ(provider->displayState().kind, Kind::ready);
    // Two more seconds outlast the wait begun by the not-live snapshot. If the live snapshot had
    // not ended it, the state would fall to idle here with the track playing.
    clock.advance(2);
    EXPECT_EQ(provider->displayState().kind, Kind::ready);
}

// A load may publish and store only while its track is still the current one, whether another
// track or clear() has replaced it.
TEST_F(LyricsProviderTest, SupersededLoadIsNeitherPublishedNorCached)
{
    provider->update(song(QStringLiteral("Old")));
    settle();
    provider->update(song(QStringLiteral("New")));
    settle();
    ASSERT_EQ(network->calls.size(), 2);
    // The flag only asks the search to stop. The fake can still answer afterwards, so the provider
    // has to drop late results by itself.
    EXPECT_TRUE(*network->calls.at(0).cancelled);

    // The old search answers anyway: dropped.
    network->answer(0, LyricsFetchResult::success(threeLines));
    settle();
    EXPECT_EQ(provider->displayState().kind, Kind::loading);
    EXPECT_TRUE(provider->lyrics().isEmpty());
    EXPECT_TRUE(cache->writes.isEmpty());

    network->answer(1, LyricsFetchResult::success(lines({{0, "new"}})));
    settle();
    EXPECT_EQ(provider->lyrics().size(), 1);
    // Only the new track's key is there, so the late answer did not reach the cache under the old
    // key either.
    EXPECT_EQ(cache->writes, QStringList{keyOf(QStringLiteral("New"))});

    // Cleared while searching: nothing applied, nothing written.
    provider->update(song(QStringLiteral("Third")));
    settle();
    provider->clear();
    // Index 2 is the search for the third track, after those for the old and the new one.
    network->answer(2, LyricsFetchResult::success(threeLines));
    settle();
    EXPECT_EQ(provider->displayState().kind, Kind::idle);
    EXPECT_TRUE(provider->lyrics().isEmpty());
    // The one write is still that of the new track.
    EXPECT_EQ(cache->writes.size(), 1);
}

// The cache key decides whether to load. Position and play state are not part of it, but duration
// is.
TEST_F(LyricsProviderTest, ElapsedNeverReloadsButAKeyChangeDoes)
{
    playFound(QStringLiteral("A"), threeLines);
    provider->update(song(QStringLiteral("A"), 10));
    provider->update(song(QStringLiteral("A"), 42, PlaybackState::paused));
    settle();
    EXPECT_EQ(network->calls.size(), 1);
    EXPECT_EQ(cache->reads, 1);

    PlaybackSnapshot longer = song(QStringLiteral("A"), 42);
    // A single second is enough: 201 instead of 200 gives another key, and with it a second read.
    longer.duration = 201;
    provider->update(longer);
    settle();
    EXPECT_EQ(cache->reads, 2);
}

// Conversion is decided for each string by itself: one that contains kana is taken as Japanese and
// kept, while others go from traditional to simplified characters.
TEST_F(LyricsProviderTest, TraditionalBecomesSimplifiedStringByString)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"歌詞", "歌词"},
        {"我們的愛", "我们的爱"},
        {"さくら", "さくら"},
        {"愛の歌詞です", "愛の歌詞です"}, // kanji with kana stay
        {"Hello 世界", "Hello 世界"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LyricsProvider::convertedForDisplay(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    LyricLine mixed = line(500, QStringLiteral("歌詞のうた"));
    mixed.translation = QStringLiteral("歌詞之歌");
    mixed.source = LyricsSource::qq;
    // The first unit has no kana of its own, so it is converted although the full line is kept.
    // The text of the units can therefore differ from the words of their line.
    mixed.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("歌詞"), 500, 300}, {QStringLiteral("のうた"), 800, 300}};
    const auto out = LyricsProvider::normalizedLyricsForDisplay({mixed, line(900, QStringLiteral("時間"))});
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].words, QStringLiteral("歌詞のうた"));
    EXPECT_EQ(out[0].translation, QStringLiteral("歌词之歌"));
    EXPECT_EQ(out[0].timedUnits->at(0).text, QStringLiteral("歌词"));
    EXPECT_EQ(out[0].timedUnits->at(1).text, QStringLiteral("のうた"));
    EXPECT_EQ(out[0].timedUnits->at(1).startTimeMS, 800);
    EXPECT_EQ(out[0].source, LyricsSource::qq);
    EXPECT_EQ(out[0].startTimeMS, 500);
    // The converted line is a new one with its own id, so ids taken from the fetched lines do not
    // find it.
    EXPECT_NE(out[0].id, mixed.id);
    EXPECT_EQ(out[1].words, QStringLiteral("时间"));
    EXPECT_FALSE(out[1].timedUnits);

    // Fetched lines are published and cached converted.
    playFound(QStringLiteral("A"), {line(0, QStringLiteral("歌詞"))});
    EXPECT_EQ(provider->lyrics().at(0).words, QStringLiteral("歌词"));
    // The cache holds the converted text too, the same as what is published.
    EXPECT_EQ(cache->entries.value(keyOf(QStringLiteral("A"))).at(0).words, QStringLiteral("歌词"));
    EXPECT_EQ(provider->estimatedTimeline().at(0).text, QStringLiteral("歌词"));
}

// A lyrics service's line of megabytes is cut where the lines enter, before
// conversion, timing, the cache and the views; word-timed units together too.
TEST_F(LyricsProviderTest, HugeLyricLinesAreCutToWhatCanBeShown)
{
    // Four Mi characters, which is 8 MiB as UTF-16.
    const QString huge = QString(4 * 1024 * 1024, QLatin1Char('a'));
    LyricLine hugeLine = line(0, huge);
    hugeLine.translation = huge;
    // The limit counts over the units of a line together: the first uses all of it, so the second
    // is dropped and one unit remains.
    hugeLine.timedUnits = QList<LyricTimedUnit>{{huge, 0, 100}, {QStringLiteral("b"), 100, 100}};
    // A pair of surrogates (U+1F3B5) straddling the limit stays whole or goes whole.
    const QString straddling = QString(ShownTextCap::maximumLength - 1, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F3B5");
    playFound(QStringLiteral("A"), {hugeLine, line(500, straddling)});
    const QList<LyricLine> shown = provider->lyrics();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].words, huge.left(ShownTextCap::maximumLength));
    EXPECT_EQ(shown[0].translation, huge.left(ShownTextCap::maximumLength));
    ASSERT_TRUE(shown[0].timedUnits);
    ASSERT_EQ(shown[0].timedUnits->size(), 1);
    EXPECT_EQ(shown[0].timedUnits->at(0).text.size(), ShownTextCap::maximumLength);
    EXPECT_EQ(shown[1].words, straddling.left(ShownTextCap::maximumLength - 1));
    EXPECT_LE(provider->estimatedTimeline().at(0).text.size(), 2 * ShownTextCap::maximumLength);
    EXPECT_EQ(cache->entries.value(keyOf(QStringLiteral("A"))).at(0).words.size(), ShownTextCap::maximumLength);
}

// Timelines are kept for the eight tracks used last, and the keys are listed from the longest
// unused to the newest.
TEST_F(LyricsProviderTest, TimingCacheKeepsEightTracksAndReusesMatchingTimelines)
{
    // Nine tracks, one more than fit, so T0 has to go and T1 becomes the oldest.
    for (int i = 0; i < 9; ++i)
        playFound(QStringLiteral("T%1").arg(i), threeLines);
    const QStringList keys = provider->timingCacheKeys();
    ASSERT_EQ(keys.size(), 8);
    EXPECT_FALSE(keys.contains(keyOf(QStringLiteral("T0"))));
    EXPECT_EQ(keys.first(), keyOf(QStringLiteral("T1")));
    EXPECT_FALSE(provider->cachedTimeline(keyOf(QStringLiteral("T0"))));

    // Back to T1 (from the cache): its stored timeline is reused and touched.
    const auto stored = *provider->cachedTimeline(keyOf(QStringLiteral("T1")));
    // The lines of T1 are still in the lyrics cache, so no search is made. playFound() would be
    // wrong here, as it would answer the call of T8.
    provider->update(song(QStringLiteral("T1")));
    settle();
    EXPECT_EQ(provider->estimatedTimeline(), stored);
    // Reuse moves T1 from first to last, so it is no longer the next one to be dropped.
    EXPECT_EQ(provider->timingCacheKeys().last(), keyOf(QStringLiteral("T1")));

    EXPECT_EQ(provider->estimatedLine(1)->text, QStringLiteral("two"));
    // An index past the three lines gives an empty result, the same as no index.
    EXPECT_FALSE(provider->estimatedLine(7));
    EXPECT_FALSE(provider->estimatedLine(std::nullopt));
}

// Without live services a track still ends in a definite state instead of loading for good.
TEST_F(LyricsProviderTest, DisabledProviderEndsUnavailable)
{
    auto disabled = LyricsProvider::disabled();
    EXPECT_FALSE(disabled->usesLiveServices());
    EXPECT_FALSE(disabled->observesMediaQueue());
    disabled->update(song(QStringLiteral("A")));
    settle();
    EXPECT_EQ(disabled->displayState(), LyricsDisplayState::unavailable(QStringLiteral("暂无歌词")));
    disabled->update(song(QStringLiteral("B"), 5));
    // There is no settling before this check, so a further track has to be unavailable by the time
    // update() returns.
    EXPECT_EQ(disabled->displayState().kind, Kind::unavailable);
}

// ---- line sync ---------------------------------------------------------------------

TEST(LyricsLineIndex, BestAndNext)
{
    // The last start, 1500, is out of order on purpose, to show that the search walks from the
    // front and does not sort. Positions are in seconds, starts in milliseconds.
    const auto ls = lines({{1000, "a"}, {2000, "b"}, {2000, "c"}, {3000, "d"}, {1500, "e"}});
    EXPECT_FALSE(LyricsProvider::bestLineIndex(0.999, ls));
    EXPECT_EQ(LyricsProvider::bestLineIndex(1.0, ls), 0);
    EXPECT_EQ(LyricsProvider::bestLineIndex(2.0, ls), 2); // equal starts: the last
    EXPECT_EQ(LyricsProvider::bestLineIndex(2.5, ls), 2); // the walk stops at the later start
    EXPECT_FALSE(LyricsProvider::bestLineIndex(5, {}));
    // The next line is the first one that starts strictly later: at 1.0 s that is the one at 2000,
    // not the one starting right then.
    EXPECT_EQ(LyricsProvider::findNextLineIndex(1.0, ls), 1);
    EXPECT_EQ(LyricsProvider::findNextLineIndex(2.5, ls), 3);
    // Nothing starts after 3000, and the stray 1500 does not count, so there is no next line.
    EXPECT_FALSE(LyricsProvider::findNextLineIndex(3.0, ls));
}

// The three indices reach a line at different times: the capsule 0.5 s before its start, the
// desktop 0.4 s before and the current line at the start itself. For the line at 2 s that gives
// 1.5, 1.6 and 2.0.
TEST_F(LyricsProviderTest, IndicesMoveAtTheirLeadTimes)
{
    playFound(QStringLiteral("A"), lines({{2000, "one"}, {5000, "two"}}));
    EXPECT_FALSE(provider->currentLineIndex());
    EXPECT_FALSE(provider->capsuleLineIndex());
    EXPECT_FALSE(provider->desktopPresentationLineIndex());
    ASSERT_TRUE(provider->isSyncRunning());

    // The loop sleeps straight to the next boundary: no wake-up in between.
    EXPECT_DOUBLE_EQ(clock.nextDueTime(), 1.5);
    clock.advanceTo(1.5);
    EXPECT_EQ(provider->capsuleLineIndex(), 0);
    EXPECT_FALSE(provider->desktopPresentationLineIndex());
    EXPECT_DOUBLE_EQ(clock.nextDueTime(), 1.6);
    clock.advanceTo(1.6);
    EXPECT_EQ(provider->desktopPresentationLineIndex(), 0);
    EXPECT_FALSE(provider->currentLineIndex());
    EXPECT_DOUBLE_EQ(clock.nextDueTime(), 2.0);
    clock.advanceTo(2.0);
    EXPECT_EQ(provider->currentLineIndex(), 0);
    // The next boundary is the capsule's lead on the second line: 5.0 - 0.5 = 4.5.
    EXPECT_DOUBLE_EQ(clock.nextDueTime(), 4.5);
    // There is one timer for all three indices, so a leftover from an earlier step would show up
    // in this count.
    EXPECT_EQ(clock.pendingCount(), 1);
    // This one step passes the boundaries at 4.5, 4.6 and 5.0, and all three indices have to catch
    // up on the way.
    clock.advanceTo(5.0);
    EXPECT_EQ(provider->capsuleLineIndex(), 1);
    EXPECT_EQ(provider->desktopPresentationLineIndex(), 1);
    EXPECT_EQ(provider->currentLineIndex(), 1);
    // Past the last start the loop ends by itself.
    EXPECT_FALSE(provider->isSyncRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

// A running loop computes the position from its anchor, and small differences in the snapshots are
// ignored so that lines do not jitter.
TEST_F(LyricsProviderTest, SnapshotsCorrectOnlyOnDrift)
{
    // The line at 20 s keeps the loop alive: without a later start it would end at 6 s, and the
    // last step would find nothing running.
    playFound(QStringLiteral("A"), lines({{1000, "one"}, {3000, "two"}, {6000, "three"}, {20000, "four"}}));
    ASSERT_TRUE(provider->isSyncRunning());
    const auto anchor = provider->syncAnchorTime();

    // Consistent snapshots every 2 s keep the running loop.
    for (double t = 2; t <= 6; t += 2) {
        // The snapshot is 0.3 s ahead of the loop in each round. The gap does not add up, because
        // the anchor stays where it was.
        clock.advanceTo(t);
        provider->update(song(QStringLiteral("A"), t + 0.3));
        EXPECT_EQ(provider->syncAnchorTime(), anchor) << t;
    }
    // A jump of 0.8 s restarts it from the snapshot.
    clock.advanceTo(7);
    provider->update(song(QStringLiteral("A"), 7.8));
    // The anchor is the clock reading at the restart, 7.0, and not the position 7.8.
    EXPECT_EQ(provider->syncAnchorTime(), 7.0);
    EXPECT_EQ(provider->currentLineIndex(), 2);
}

// While paused no loop runs, so the snapshots alone move the index, and only if they differ enough
// from the position last applied.
TEST_F(LyricsProviderTest, PausedSnapshotsReevaluateOnlyPastATenthOfASecond)
{
    playFound(QStringLiteral("A"), lines({{1000, "a"}, {10000, "b"}}), 9.95, PlaybackState::paused);
    EXPECT_FALSE(provider->isSyncRunning());
    EXPECT_EQ(provider->currentLineIndex(), 0);

    // The second line starts at exactly 10.0, yet the index stays: 10.0 - 9.95 is under the tenth
    // of a second needed.
    provider->update(song(QStringLiteral("A"), 10.0, PlaybackState::paused));
    EXPECT_EQ(provider->currentLineIndex(), 0); // 0.05 s: nothing changes
    provider->update(song(QStringLiteral("A"), 10.15, PlaybackState::paused));
    EXPECT_EQ(provider->currentLineIndex(), 1); // 0.2 s from the last applied
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(LyricsProviderTest, SeekMovesIndicesAndFollowsPlayback)
{
    playFound(QStringLiteral("A"), threeLines, 0, PlaybackState::paused);
    // A seek sets the index at once even while paused: 3.2 s lies in the line from 3 s. It must
    // not start the loop.
    provider->syncAfterSeek(3.2);
    EXPECT_EQ(provider->currentLineIndex(), 1);
    EXPECT_FALSE(provider->isSyncRunning());

    provider->update(song(QStringLiteral("A"), 3.2));
    ASSERT_TRUE(provider->isSyncRunning());
    // Seeking back before the first start has to clear the index, not keep the old line.
    provider->syncAfterSeek(0.2);
    EXPECT_FALSE(provider->currentLineIndex());
    // From 0.2 s on, 0.8 s of playback reach the first start at 1.0, so the loop now runs from the
    // new position.
    clock.advance(0.8);
    EXPECT_EQ(provider->currentLineIndex(), 0);
}

// The position follows the scheduler's own time. Setting the system clock during a song must
// neither hold lines back nor skip them.
TEST_F(LyricsProviderTest, WallClockStepsDoNotMoveLines)
{
    playFound(QStringLiteral("A"), threeLines);
    clock.advanceTo(0.5);
    clock.setWallClock(clock.wallClock().addSecs(-3600));
    clock.advanceTo(0.99);
    EXPECT_FALSE(provider->currentLineIndex());
    clock.advanceTo(1.0);
    EXPECT_EQ(provider->currentLineIndex(), 0);
    // If the wall clock counted, two hours forward would put the song far past its last line;
    // instead the first one stays until 3 s.
    clock.setWallClock(clock.wallClock().addSecs(7200));
    clock.advanceTo(2.99);
    EXPECT_EQ(provider->currentLineIndex(), 0);
}

// ---- prefetch --------------------------------------------------------------------------

MediaRemoteNextTrack nextTrack(const QString &title)
{
    // Same artist, album and duration as song(), so a prefetched track and the played one get the
    // same key. The track id set here is not in keyOf(), and the keys are still expected to match.
    MediaRemoteNextTrack t;
    t.title = title;
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.duration = 200;
    t.trackID = QStringLiteral("id-") + title;
    return t;
}

// Follows a next track from the report to its playback: one search in the background fills both
// caches, and playing it then needs no network.
TEST_F(LyricsProviderTest, PrefetchSearchesOnceAndIsReusedWhenPlayed)
{
    playFound(QStringLiteral("Now"), threeLines);
    const auto searches = network->calls.size();

    // The track shown does nothing.
    queue->report(nextTrack(QStringLiteral("Now")));
    settle();
    EXPECT_EQ(network->calls.size(), searches);
    EXPECT_FALSE(provider->prefetchedTrackKey());

    // A next track reported twice is searched once.
    queue->report(nextTrack(QStringLiteral("Next")));
    settle();
    queue->report(nextTrack(QStringLiteral("Next")));
    settle();
    ASSERT_EQ(network->calls.size(), searches + 1);
    EXPECT_EQ(provider->prefetchedTrackKey(), keyOf(QStringLiteral("Next")));
    // The count taken before the report is also the index of the prefetch call, the first one
    // after it.
    network->answer(int(searches), LyricsFetchResult::success(lines({{0, "下一首"}, {4000, "歌詞"}})));
    settle();
    EXPECT_TRUE(cache->writes.contains(keyOf(QStringLiteral("Next"))));
    const auto timeline = provider->cachedTimeline(keyOf(QStringLiteral("Next")));
    ASSERT_TRUE(timeline);
    EXPECT_FALSE(provider->isPrefetching());
    // Nothing was published by the prefetch.
    EXPECT_EQ(provider->lyrics().size(), 3);

    // Playing it takes the cached lines and the prefetched timeline.
    provider->update(song(QStringLiteral("Next")));
    settle();
    EXPECT_EQ(network->calls.size(), searches + 1);
    EXPECT_EQ(provider->displayState().kind, Kind::ready);
    EXPECT_EQ(provider->lyrics().at(1).words, QStringLiteral("歌词"));
    // Compares with the timeline read before playing, so the prefetched one has to be used as it
    // was.
    EXPECT_EQ(provider->estimatedTimeline(), *timeline);
}

// No track is playing here, so the calls, writes and timing keys can only come from the prefetch.
TEST_F(LyricsProviderTest, EmptyQueueCancelsWithoutWriting)
{
    queue->report(nextTrack(QStringLiteral("Next")));
    settle();
    ASSERT_EQ(network->calls.size(), 1);
    ASSERT_TRUE(provider->isPrefetching());
    // An empty report means there is no next track: the running search is cancelled and its key
    // forgotten.
    queue->report(std::nullopt);
    settle();
    EXPECT_FALSE(provider->isPrefetching());
    EXPECT_FALSE(provider->prefetchedTrackKey());
    EXPECT_TRUE(*network->calls.at(0).cancelled);
    network->answer(0, LyricsFetchResult::success(threeLines));
    settle();
    EXPECT_TRUE(cache->writes.isEmpty());
    // A late answer must not leave a timeline either, as the timing cache is filled apart from the
    // lyrics cache.
    EXPECT_TRUE(provider->timingCacheKeys().isEmpty());

    // A next track already cached: no search, no timeline.
    cache->entries.insert(keyOf(QStringLiteral("Cached")), threeLines);
    queue->report(nextTrack(QStringLiteral("Cached")));
    settle();
    EXPECT_EQ(network->calls.size(), 1);
    // Its timeline is left to be made when the track is played.
    EXPECT_TRUE(provider->timingCacheKeys().isEmpty());
    EXPECT_FALSE(provider->isPrefetching());
}

} // namespace
