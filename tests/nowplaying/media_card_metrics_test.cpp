/*
 * Checks the plain calculations behind the media card against worked numbers: sizes for a granted
 * height and width, progress and time texts, scrubber geometry, the moving glyph bars and lyric
 * slide times. The functions take values and return values, so no widget, clock or event loop is
 * needed here. Odd input gets as much attention as normal input: zero sizes, progress outside 0 to
 * 1, and durations or heights that are not finite must still give something that can be drawn.
 */
#include "nowplaying/MediaCardMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MediaCardMetrics;

TEST(MediaCardMetricsTest, LiveSizesFollowTheGrantedHeightAndWidth)
{
    struct Case {
        double h, W;
        double title, artist, lyric, time;
        double information, card, artwork, column;
    };
    // The artwork stays 2 below the card height in these rows. At 98 it leaves the column W − 109,
    // so 200 gives 91 and 234 gives 125, while both rows with W = 800 end at 286. At a height of
    // 114.8 only the title has begun to grow; the other sizes still equal those for height 0.
    const Case cases[] = {
        {0, 800, 12, 9.5, 10.2, 8, 101, 100, 98, 286},
        {0, 200, 12, 9.5, 10.2, 8, 101, 100, 98, 91},
        {200, 800, 15, 11.5, 11.8, 9.5, 111, 111, 109, 286},
        {114.8, 234, 12.045454545454545, 9.5, 10.2, 8, 101, 100, 98, 125},
    };
    for (const Case &c : cases) {
        const Live m = live(c.h, c.W);
        // The fourth title size is a repeating fraction, so it is compared with a tolerance.
        EXPECT_NEAR(m.titleFontSize, c.title, 1e-9) << c.h << " " << c.W;
        EXPECT_DOUBLE_EQ(m.artistFontSize, c.artist);
        EXPECT_DOUBLE_EQ(m.lyricFontSize, c.lyric);
        EXPECT_DOUBLE_EQ(m.timeFontSize, c.time);
        EXPECT_DOUBLE_EQ(m.informationHeight, c.information);
        EXPECT_DOUBLE_EQ(m.cardHeight, c.card);
        EXPECT_DOUBLE_EQ(m.artworkSide, c.artwork);
        EXPECT_DOUBLE_EQ(m.columnWidth, c.column);
    }
    // Nothing blows up on a height that is not a number.
    const Live odd = live(std::nan(""), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(odd.informationHeight, 101);
}

TEST(MediaCardMetricsTest, IdleCardSizes)
{
    const Idle small = idle(100);
    EXPECT_DOUBLE_EQ(small.tileSide, 44);
    // The row spacing follows the tile side at 0.22 of it: 44 × 0.22 = 9.68 here and 62 × 0.22 =
    // 13.64 below.
    EXPECT_NEAR(small.rowSpacing, 9.68, 1e-9);
    EXPECT_DOUBLE_EQ(small.headingSize, 14);
    EXPECT_DOUBLE_EQ(small.subheadingSize, 15);
    EXPECT_DOUBLE_EQ(small.cardSpacing, 10);
    const Idle large = idle(200);
    EXPECT_DOUBLE_EQ(large.tileSide, 62);
    EXPECT_NEAR(large.rowSpacing, 13.64, 1e-9);
    EXPECT_DOUBLE_EQ(large.headingSize, 18);
    EXPECT_DOUBLE_EQ(large.subheadingSize, 20);
    // 200 / 12 = 16.6667. For a height of 100 the same division would give 8.33, but the spacing
    // there is 10.
    EXPECT_NEAR(large.cardSpacing, 16.6667, 1e-4);
}

TEST(MediaCardMetricsTest, ProgressAndTimesNeverShowValuesThatAreNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    PlaybackSnapshot s;
    s.duration = 200;
    s.elapsed = 50;
    EXPECT_DOUBLE_EQ(snapshotProgress(s), 0.25);
    // 300 / 200 = 1.5 is cut to 1, so a player that reports a position past the end still shows a
    // full bar.
    s.elapsed = 300;
    EXPECT_DOUBLE_EQ(snapshotProgress(s), 1);
    s.elapsed = nan;
    EXPECT_DOUBLE_EQ(snapshotProgress(s), 0);
    s.elapsed = 10;
    s.duration = inf;
    EXPECT_DOUBLE_EQ(snapshotProgress(s), 0);
    s.duration = 0;
    EXPECT_DOUBLE_EQ(snapshotProgress(s), 0);

    struct Case {
        double progress, duration;
        const char *elapsed, *total;
    };
    // Progress is clamped before it is turned into time: 1.4 of 200 s reads 03:20 and −0.3 reads
    // 00:00. A duration that is zero, negative or not finite blanks both texts, while a NaN
    // progress blanks only the elapsed one.
    const Case cases[] = {
        {0.5, 200, "01:40", "03:20"}, {1.4, 200, "03:20", "03:20"}, {-0.3, 200, "00:00", "03:20"},
        {0.5, 0, "--:--", "--:--"},   {0.5, nan, "--:--", "--:--"}, {nan, 200, "--:--", "03:20"},
        {0.5, inf, "--:--", "--:--"}, {0.5, -5, "--:--", "--:--"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(elapsedText(c.progress, c.duration), QString::fromUtf8(c.elapsed));
        EXPECT_EQ(durationText(c.duration), QString::fromUtf8(c.total));
    }
}

TEST(MediaCardMetricsTest, ScrubberFillKnobAndFractions)
{
    // 300 × 0.001 = 0.3 would be invisible, so a fill above zero is at least 4 wide. Zero itself
    // must stay 0.
    Scrubber tiny = scrubber(300, 0.001, false);
    EXPECT_DOUBLE_EQ(tiny.fillWidth, 4);
    EXPECT_DOUBLE_EQ(scrubber(300, 0, false).fillWidth, 0);
    const Scrubber full = scrubber(300, 1, false);
    // knobX is the left edge of a knob 6 wide, or 8 with the flag set. At 0.5 it is centred, 150 −
    // 3 = 147; at the end it is held inside the track instead of hanging over by half.
    EXPECT_DOUBLE_EQ(full.knobX, 300 - 6);
    EXPECT_DOUBLE_EQ(scrubber(300, 1, true).knobX, 300 - 8);
    EXPECT_DOUBLE_EQ(scrubber(300, 0.5, false).knobX, 147);
    EXPECT_DOUBLE_EQ(scrubber(300, 1.7, false).fillWidth, 300);
    EXPECT_DOUBLE_EQ(scrubber(300, std::nan(""), false).fillWidth, 0);
    EXPECT_DOUBLE_EQ(scrubber(0, 0.5, false).knobX, 0);
    EXPECT_DOUBLE_EQ(scrubFraction(-20, 200), 0);
    EXPECT_DOUBLE_EQ(scrubFraction(260, 200), 1);
    EXPECT_DOUBLE_EQ(scrubFraction(50, 200), 0.25);
    EXPECT_DOUBLE_EQ(scrubFraction(5, 0), 1);
}

TEST(MediaCardMetricsTest, GlyphBarsMoveOnlyWhilePlayingAndAnimated)
{
    PlaybackSnapshot playing;
    playing.isLive = true;
    playing.state = PlaybackState::playing;
    PlaybackSnapshot paused = playing;
    paused.state = PlaybackState::paused;
    EXPECT_TRUE(glyphMoves(playing, true, false));
    EXPECT_FALSE(glyphMoves(playing, false, false));
    EXPECT_FALSE(glyphMoves(playing, true, true));
    EXPECT_FALSE(glyphMoves(paused, true, false));
    // When the bars do not move, the time passed in (12.3) has no influence.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(glyphBarScale(i, 12.3, false), glyphStillScales[i]);
    EXPECT_DOUBLE_EQ(glyphStillScales[0], 0.38);
    EXPECT_DOUBLE_EQ(glyphStillScales[1], 0.62);
    EXPECT_DOUBLE_EQ(glyphStillScales[2], 0.46);
    // At t = 0 bar 0 is at u = 0: e = 0.5 − 0.5 cos(π/2) = 0.5.
    EXPECT_NEAR(glyphBarScale(0, 0, true), 0.28 + 0.62 * 0.5, 1e-12);
    // Lowest and highest scale of each bar. The sweep covers 2 s in steps of 0.01, and the 1e-12
    // margin allows for rounding at the turning points.
    const double ranges[3][2] = {{0.28, 0.90}, {0.38, 0.96}, {0.24, 0.92}};
    for (int i = 0; i < 3; ++i) {
        for (double t = 0; t < 2; t += 0.01) {
            const double s = glyphBarScale(i, t, true);
            EXPECT_GE(s, ranges[i][0] - 1e-12);
            EXPECT_LE(s, ranges[i][1] + 1e-12);
        }
    }
    EXPECT_EQ(glyphOpacities(PlaybackSnapshot::idle()).whole, 0.38);
    EXPECT_EQ(glyphOpacities(paused).middle, 0.72);
    EXPECT_EQ(glyphOpacities(paused).outer, 0.48);
    EXPECT_EQ(glyphOpacities(playing).middle, 0.88);
    EXPECT_EQ(glyphTooltip(PlaybackState::idle), QStringLiteral("当前播放"));
}

TEST(MediaCardMetricsTest, LyricSlideDurations)
{
    // An overflow of 2 or less does not slide. Above that the time is the overflow / 18, held
    // between 3.2 and 9: 90 / 18 = 5, 3 / 18 is raised to 3.2 and 400 / 18 = 22.2 is cut to 9.
    EXPECT_EQ(lyricSlideDuration(2), std::nullopt);
    EXPECT_EQ(lyricSlideDuration(0), std::nullopt);
    EXPECT_DOUBLE_EQ(*lyricSlideDuration(3), 3.2);
    EXPECT_DOUBLE_EQ(*lyricSlideDuration(90), 5);
    EXPECT_DOUBLE_EQ(*lyricSlideDuration(400), 9);
    EXPECT_EQ(lyricSlideDuration(std::nan("")), std::nullopt);
}
