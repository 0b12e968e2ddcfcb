/*
 * Runs a real LyricsProvider on a fake network, a fake cache and a virtual clock, and watches the
 * feed's state go from loading to two lines, then to a new current line after a seek.
 */
#include "island/views/MediaLyricsFeed.h"
#include "lyrics/LyricsProviderFakes.h"

#include <gtest/gtest.h>

// The media card's feed follows its provider's lines, current line and
// status, and hands seeks back to it.
TEST(MediaLyricsFeedTest, FollowsTheProvider)
{
    VirtualScheduler clock;
    auto network = std::make_shared<LyricsTest::FakeLyricsNetwork>();
    auto cache = std::make_shared<LyricsTest::FakeLyricsCache>();
    LyricsProvider provider(network, cache, LyricTimingEstimator(), nullptr);
    MediaLyricsFeed &feed = MediaLyricsFeed::of(provider);
    // Asking twice for the same provider must yield the same feed object.
    EXPECT_EQ(&feed, &MediaLyricsFeed::of(provider));

    PlaybackSnapshot s;
    s.title = QStringLiteral("Song");
    s.state = PlaybackState::paused;
    s.isLive = true;
    provider.update(s);
    EXPECT_TRUE(feed.state().isLoading);
    LyricsTest::settle(clock);
    LyricLine a, b;
    a.words = QStringLiteral("一");
    b.startTimeMS = 3000;
    b.words = QStringLiteral("二");
    network->answer(0, LyricsFetchResult::success({a, b}));
    LyricsTest::settle(clock);
    EXPECT_FALSE(feed.state().isLoading);
    EXPECT_EQ(feed.state().lyrics.size(), 2);
    EXPECT_EQ(feed.state().currentLineIndex, 0);
    ASSERT_TRUE(feed.syncAfterSeek);
    // 3.5 s is 3500 ms, past the second line's start at 3000 ms, so the index moves from 0 to 1.
    feed.syncAfterSeek(3.5);
    EXPECT_EQ(feed.state().currentLineIndex, 1);
}
