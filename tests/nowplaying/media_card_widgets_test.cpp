/*
 * Drives the media card's widgets the way a user and a player would: mouse events go in, playback
 * snapshots are set, and signals, texts and geometry are read back. Delays such as the scrubber's
 * hold after a release and the wait before a lyric slides run on a virtual clock, so a test steps
 * to just before and just after a deadline without sleeping. A change of the reduce motion
 * preference is followed by a turn of the event loop before its effect is checked. The widgets
 * that animate or test visibility are shown first, because being hidden is itself a state that
 * stops them.
 */
#include "foundation/Scheduler.h"
#include "kit/MarqueeText.h"
#include "nowplaying/MusicArtworkCover.h"
#include "nowplaying/MusicIdleLaunchCard.h"
#include "nowplaying/MusicLyricMarqueeText.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/MusicPlaybackControls.h"
#include "platform/testing/FakeAccessibilityPreferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// A snapshot that counts as live and playing. The tests change single fields of it to reach other
// states. The detail text differs from the artist, so a test can tell which of the two a line
// shows, and 269 s reads 04:29.
PlaybackSnapshot liveTrack()
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("QQ音乐");
    s.state = PlaybackState::playing;
    s.title = QStringLiteral("晴天");
    s.artist = QStringLiteral("周杰伦");
    s.detail = QStringLiteral("周杰伦 · 叶惠美");
    s.duration = 269;
    s.elapsed = 30;
    s.isLive = true;
    return s;
}

// Sends a left button press, or a release when asked, at x and half the widget's height. A release
// lists no held buttons, since Qt leaves the button just let go out of that set. sendEvent
// delivers at once, so signals can be counted on the next line.
void press(QWidget *w, double x, QEvent::Type type = QEvent::MouseButtonPress)
{
    const QPointF local(x, w->height() / 2.0);
    QMouseEvent event(type, local, w->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A drag step: no button caused the event, but the left one is listed as held, which is how Qt
// describes a move during a drag.
void move(QWidget *w, double x)
{
    const QPointF local(x, w->height() / 2.0);
    QMouseEvent event(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class MediaWidgetTest : public ::testing::Test {
public:
    // The widgets are never handed these two objects, so both have to work merely by existing. As
    // members of the fixture they are built before the widgets in a test body and destroyed after
    // them.
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
};

TEST_F(MediaWidgetTest, ClickOnTheBarIsAScrubAndTheReleasedValueHolds)
{
    MusicProgressScrubber bar;
    bar.resize(200, 10);
    bar.setProgress(0.1);
    QSignalSpy started(&bar, &MusicProgressScrubber::scrubStarted);
    QSignalSpy changed(&bar, &MusicProgressScrubber::scrubChanged);
    QSignalSpy ended(&bar, &MusicProgressScrubber::scrubEnded);
    // 50 of 200 gives 0.25. The press alone reports the change; the release at the same place adds
    // the end but no second change.
    press(&bar, 50);
    press(&bar, 50, QEvent::MouseButtonRelease);
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 0.25);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_DOUBLE_EQ(ended.at(0).at(0).toDouble(), 0.25);
    EXPECT_EQ(bar.localProgress(), 0.25);
    // After a release the bar keeps the chosen value for 0.12 s, so it does not jump back to the
    // old 0.1 while the player catches up. At 0.11 s it still holds, at 0.13 s it is gone.
    clock.advance(0.11);
    EXPECT_EQ(bar.localProgress(), 0.25);
    clock.advance(0.02);
    EXPECT_EQ(bar.localProgress(), std::nullopt);
}

TEST_F(MediaWidgetTest, DragsBeyondTheEndsReportTheEndsAndADisabledBarReportsNothing)
{
    MusicProgressScrubber bar;
    bar.resize(200, 10);
    QSignalSpy changed(&bar, &MusicProgressScrubber::scrubChanged);
    QSignalSpy ended(&bar, &MusicProgressScrubber::scrubEnded);
    QSignalSpy started(&bar, &MusicProgressScrubber::scrubStarted);
    // This press is change number 0, with 0.5; the two moves that follow are numbers 1 and 2.
    press(&bar, 100);
    move(&bar, -40);
    move(&bar, 500);
    press(&bar, 500, QEvent::MouseButtonRelease);
    EXPECT_EQ(started.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(1).at(0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(changed.at(2).at(0).toDouble(), 1);
    EXPECT_DOUBLE_EQ(ended.at(0).at(0).toDouble(), 1);
    // A new drag within 0.12 s keeps its own value.
    press(&bar, 20);
    // By now the hold from the first drag has run out. Its expiry must not clear the value of the
    // drag in progress, 20 / 200 = 0.1.
    clock.advance(0.2);
    EXPECT_EQ(bar.localProgress(), 0.1);
    press(&bar, 20, QEvent::MouseButtonRelease);

    MusicProgressScrubber disabled;
    disabled.resize(200, 10);
    disabled.setScrubEnabled(false);
    QSignalSpy any(&disabled, &MusicProgressScrubber::scrubChanged);
    QSignalSpy anyEnd(&disabled, &MusicProgressScrubber::scrubEnded);
    press(&disabled, 50);
    press(&disabled, 50, QEvent::MouseButtonRelease);
    EXPECT_EQ(any.count(), 0);
    EXPECT_EQ(anyEnd.count(), 0);
    EXPECT_EQ(disabled.localProgress(), std::nullopt);
}

TEST_F(MediaWidgetTest, TransportButtonsReactOnlyWhenEnabled)
{
    MusicTransportIconButton button(QStringLiteral("forward.fill"), QStringLiteral("下一首"), 24, 10, false);
    button.resize(24, 24);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button.toolTip(), QStringLiteral("下一首"));
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // Qt withholds mouse presses from a disabled widget but still delivers enter events, so the
    // hover scale needs a check of its own.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_DOUBLE_EQ(button.hoverScale(), 1.0);
}

TEST_F(MediaWidgetTest, GlyphTicksOnlyWhilePlayingShownAndAnimated)
{
    MusicPlaybackStateGlyph glyph;
    glyph.show();
    PlaybackSnapshot s = liveTrack();
    glyph.setPlayback(s);
    glyph.setAnimating(true);
    EXPECT_TRUE(glyph.isTicking());
    EXPECT_EQ(glyph.toolTip(), QStringLiteral("正在播放"));
    s.state = PlaybackState::paused;
    glyph.setPlayback(s);
    EXPECT_FALSE(glyph.isTicking());
    // Once paused, the bars rest at fixed scales and do not freeze wherever the animation had left
    // them.
    EXPECT_DOUBLE_EQ(glyph.barScale(0), 0.38);
    EXPECT_DOUBLE_EQ(glyph.barScale(1), 0.62);
    EXPECT_DOUBLE_EQ(glyph.barScale(2), 0.46);
    s.state = PlaybackState::playing;
    glyph.setPlayback(s);
    // The snapshot is playing again here, so reduce motion is the only thing that can stop the
    // ticking. Taking it back must resume the ticking without a new snapshot.
    accessibility.setReduceMotion(true);
    QApplication::processEvents();
    EXPECT_FALSE(glyph.isTicking());
    accessibility.setReduceMotion(false);
    QApplication::processEvents();
    EXPECT_TRUE(glyph.isTicking());
    glyph.hide();
    EXPECT_FALSE(glyph.isTicking());
}

TEST_F(MediaWidgetTest, LyricLineSlidesOnceAfterAWaitWhenItOverflows)
{
    MusicLyricMarqueeText line(QString(), 11, Qt::white, true);
    line.show();
    const QString text = QStringLiteral("一段很长很长很长的歌词，超出了卡片的宽度");
    line.setText(text);
    // Widths are derived from the measured text, which keeps the cases independent of the font on
    // the machine.
    const double natural = line.textWidth();
    struct Case {
        double overflow;
        std::optional<double> duration;
    };
    const Case cases[] = {{2, std::nullopt}, {3, 3.2}, {90, 5}, {400, 9}};
    for (const Case &c : cases) {
        line.resize(int(std::lround(natural - c.overflow)), 16);
        // A widget's width is a whole number, so the real overflow can differ from the one in the
        // table. It is measured again, and the expected duration and end position are worked out
        // from it.
        const double overflow = natural - line.width();
        // The wait lasts about 0.65 s and starts again with the new width: nothing has moved at
        // 0.64 s, and at 0.66 s the slide has begun.
        clock.advance(0.64);
        EXPECT_DOUBLE_EQ(line.horizontalOffset(), 0) << c.overflow;
        clock.advance(0.02);
        if (!c.duration || overflow <= 2) {
            EXPECT_FALSE(line.isSliding()) << c.overflow;
            continue;
        }
        EXPECT_TRUE(line.isSliding()) << c.overflow;
        EXPECT_NEAR(line.slideDuration(), std::clamp(overflow / 18, 3.2, 9.0), 1e-9);
        // The extra second makes sure the slide is over, even if rounding made it a little longer
        // than the table says. The line then rests with its end in view and does not loop.
        clock.advance(*c.duration + 1);
        EXPECT_NEAR(line.horizontalOffset(), -overflow, 1e-9);
    }
    // Half a point narrower: no restart, the line stays at its end.
    const double end = line.horizontalOffset();
    line.resize(line.width(), 16);
    EXPECT_DOUBLE_EQ(line.horizontalOffset(), end);
    // A new line snaps back and waits again.
    line.setText(text + QStringLiteral("！"));
    EXPECT_DOUBLE_EQ(line.horizontalOffset(), 0);
    EXPECT_TRUE(line.isWaiting());
    // The cross-fade to the new text is complete after 0.3 s, well within the wait before the
    // slide.
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(line.crossFade(), 1);
    // Reduce motion keeps long lines still.
    accessibility.setReduceMotion(true);
    QApplication::processEvents();
    line.setText(text);
    // 5 s is far beyond the wait, so a slide that was going to start would show up as an offset.
    clock.advance(5);
    EXPECT_DOUBLE_EQ(line.horizontalOffset(), 0);
    accessibility.setReduceMotion(false);
    QApplication::processEvents();
    // A second, separate switch. Reduce motion is turned off first so that this one alone keeps
    // the line still, and the added full stop makes it a new text.
    line.setAnimationEnabled(false);
    line.setText(text + QStringLiteral("。"));
    clock.advance(5);
    EXPECT_DOUBLE_EQ(line.horizontalOffset(), 0);
}

TEST_F(MediaWidgetTest, CardShowsTheIdleCardWithoutALivePlayer)
{
    MusicLyricsPlaybackCard card;
    card.resize(234, 115);
    card.setAvailableHeight(114.8);
    card.show();
    EXPECT_TRUE(card.showsIdleCard());
    EXPECT_TRUE(card.idleCard()->isVisible());
    PlaybackSnapshot notLive = liveTrack();
    // The state still says playing. Being live is what decides between the two cards, not the
    // playback state.
    notLive.isLive = false;
    card.setPlayback(notLive);
    EXPECT_TRUE(card.idleCard()->isVisible());
    card.setPlayback(liveTrack());
    EXPECT_FALSE(card.idleCard()->isVisible());
    EXPECT_TRUE(card.playPauseButton()->isVisible());
}

TEST_F(MediaWidgetTest, CardTextsButtonsAndBar)
{
    MusicLyricsPlaybackCard card;
    card.resize(234, 115);
    card.setAvailableHeight(114.8);
    card.show();
    PlaybackSnapshot s = liveTrack();
    // With no artist, the second line falls back to the detail text.
    s.artist.clear();
    card.setPlayback(s);
    card.setProgress(0.5);
    EXPECT_EQ(card.titleText(), QStringLiteral("晴天"));
    EXPECT_EQ(card.titleLine()->text(), QStringLiteral("晴天"));
    EXPECT_EQ(card.artistText(), s.detail);
    card.setShowsTrackName(false);
    EXPECT_EQ(card.titleLine()->text(), QStringLiteral("QQ音乐"));
    // The system player's slot is labelled with the running player's name.
    PlaybackSnapshot music = s;
    music.appName = QStringLiteral("Music");
    music.playerName = QStringLiteral("Rhythmbox");
    card.setPlayback(music);
    EXPECT_EQ(card.titleLine()->text(), QStringLiteral("Rhythmbox"));
    card.setPlayback(s);
    EXPECT_EQ(card.playPauseButton()->systemName(), QStringLiteral("pause.fill"));
    EXPECT_EQ(card.playPauseButton()->toolTip(), QStringLiteral("暂停播放"));
    EXPECT_EQ(card.cover()->toolTip(), QStringLiteral("暂停播放"));
    // Half of 269 s is 134.5 s, shown as 02:15, so the half second is rounded up and not cut off.
    EXPECT_EQ(card.elapsedText(), QStringLiteral("02:15"));
    EXPECT_EQ(card.durationText(), QStringLiteral("04:29"));
    card.setProgress(1.4);
    EXPECT_EQ(card.elapsedText(), QStringLiteral("04:29"));

    QSignalSpy previous(&card, &MusicLyricsPlaybackCard::previousRequested);
    QSignalSpy toggle(&card, &MusicLyricsPlaybackCard::togglePlaybackRequested);
    QSignalSpy next(&card, &MusicLyricsPlaybackCard::nextRequested);
    QTest::mouseClick(card.previousButton(), Qt::LeftButton);
    QTest::mouseClick(card.playPauseButton(), Qt::LeftButton);
    // A click on the cover asks for the same toggle as the play button, which is why two toggles
    // are counted below.
    QTest::mouseClick(card.cover(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(card.nextButton(), Qt::LeftButton);
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(toggle.count(), 2);
    EXPECT_EQ(next.count(), 1);

    // Paused: play symbol; no duration: only the bar is disabled.
    s.state = PlaybackState::paused;
    s.duration = 0;
    card.setPlayback(s);
    EXPECT_EQ(card.playPauseButton()->systemName(), QStringLiteral("play.fill"));
    EXPECT_EQ(card.cover()->toolTip(), QStringLiteral("播放"));
    EXPECT_FALSE(card.scrubber()->isScrubEnabled());
    EXPECT_TRUE(card.previousButton()->isEnabled());
    EXPECT_EQ(card.elapsedText(), QStringLiteral("--:--"));
    EXPECT_EQ(card.durationText(), QStringLiteral("--:--"));

    // Without the lyric line the card keeps its height.
    const double before = card.liveContentRect().height();
    card.setShowsLyrics(false);
    EXPECT_FALSE(card.lyricLine()->isVisible());
    EXPECT_DOUBLE_EQ(card.liveContentRect().height(), before);
}

TEST_F(MediaWidgetTest, IdleCardAlwaysShowsAllFourTilesAtTheSizesOfTheHeight)
{
    MusicIdleLaunchCard idle;
    idle.resize(234, 115);
    idle.setAvailableHeight(100);
    for (MusicLaunchTarget target : allMusicLaunchTargets)
        EXPECT_DOUBLE_EQ(idle.tile(target)->side(), 44);
    idle.setAvailableHeight(200);
    EXPECT_DOUBLE_EQ(idle.tile(MusicLaunchTarget::netEaseMusic)->side(), 62);
    // Left edge to left edge is one tile plus one spacing, 62 + 13.64 = 75.64. Positions are whole
    // numbers, hence the tolerance of 1.
    const int gap = idle.tile(MusicLaunchTarget::spotify)->x() - idle.tile(MusicLaunchTarget::music)->x();
    EXPECT_NEAR(gap, 62 + 13.64, 1);
    EXPECT_EQ(idle.tile(MusicLaunchTarget::qqMusic)->toolTip(), QStringLiteral("打开 QQ音乐"));
}

} // namespace
