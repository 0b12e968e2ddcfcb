/*
 * Exercises the compact lyrics pill from its pure geometry and colour functions up to the finished
 * widget. The early tests call static functions with plain numbers and need no widget or clock.
 * The view tests create a virtual clock before the view, feed it playback snapshots and lyrics,
 * then look at its layout, its ticking state or the pixels it renders. Images are made transparent
 * before painting, so a pixel with alpha above zero proves that something was drawn there.
 */
#include "island/capsule/CompactLyricsPill.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(CompactLyricsPillTest, MeasuresFollowThePillHeight)
{
    struct Case {
        double height, artwork, bars, padding;
    };
    // The rows probe both ends of the scaling. At height 24 the bars are 10.56, which is 0.44 of
    // the height; that share of 32 would be 14.08 and of 16 would be 7.04, but 14 and 8 are
    // expected as limits. Padding is a quarter of the height and stops shrinking at 6.
    const Case cases[] = {{32, 22, 14, 8}, {24, 18, 10.56, 6}, {16, 13, 8, 6}, {40, 22, 14, 10}};
    for (const Case &c : cases) {
        const CompactLyricsPill::Metrics m = CompactLyricsPill::metrics(c.height);
        EXPECT_DOUBLE_EQ(m.artworkSize, c.artwork) << c.height;
        EXPECT_NEAR(m.barMaxHeight, c.bars, 1e-9) << c.height;
        EXPECT_DOUBLE_EQ(m.horizontalPadding, c.padding) << c.height;
    }
    // Small artwork gets a radius of 0.35 of its side, so 10 gives 3.5, while 22 would give 7.7
    // and is held at 6. The font size is likewise capped at 11.
    EXPECT_DOUBLE_EQ(CompactLyricsPill::artworkCornerRadius(22), 6);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::artworkCornerRadius(10), 3.5);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::fallbackFontSize(13), 11);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::fallbackFontSize(10), 10);
}

TEST(CompactLyricsPillTest, StillBarsWhilePausedOrUnderReduceMotion)
{
    // Each of the three false cases flips a single flag of the one combination that animates:
    // first two true, third false.
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(false, true, false));
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(true, false, false));
    EXPECT_FALSE(CompactLyricsPill::barsAnimate(true, true, true));
    EXPECT_TRUE(CompactLyricsPill::barsAnimate(true, true, false));

    // The time of 123.4 must have no effect here, because levels that do not move are fixed.
    const auto still = CompactLyricsPill::barLevels(false, 123.4);
    EXPECT_EQ(still, (std::array<double, 3>{0.4, 0.72, 0.5}));
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(still[0], 14), 0.4 * 14);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(still[1], 14), 0.72 * 14);
    // Two lower limits apply to a bar. Level 0.1 of 20 would be 2, so 0.24 of the maximum wins
    // with 4.8; level 0.4 of 5 would be 2, so the absolute minimum of 2.5 wins.
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(0.1, 20), 20 * 0.24);
    EXPECT_DOUBLE_EQ(CompactLyricsPill::barHeight(0.4, 5), 2.5);
    // Paused: white; playing (with or without motion): green.
    EXPECT_EQ(CompactLyricsPill::barColor(false), QColor::fromRgbF(1, 1, 1, 0.38f));
    EXPECT_EQ(CompactLyricsPill::barColor(true), QColor::fromRgbF(0.24f, 0.90f, 0.52f, 0.88f));
}

TEST(CompactLyricsPillTest, MovingBarsStayBetweenTheirBounds)
{
    // The small uneven step samples the movement at many phases; the 1e-12 margin only absorbs
    // floating-point rounding at the two bounds.
    for (double t = 0; t < 5; t += 0.037) {
        for (double level : CompactLyricsPill::barLevels(true, t)) {
            EXPECT_GE(level, 0.28 - 1e-12);
            EXPECT_LE(level, 1.0 + 1e-12);
        }
    }
    const auto at0 = CompactLyricsPill::barLevels(true, 0);
    // At time zero the first bar is halfway through its range: 0.28 + 0.5 * 0.72 = 0.64.
    EXPECT_DOUBLE_EQ(at0[0], 0.5 * 0.72 + 0.28);
    // Seconds count from the start of 2001 in UTC, so one minute past midnight gives 60.
    EXPECT_DOUBLE_EQ(CompactLyricsPill::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1), QTimeZone::utc())),
                     60);
}

TEST(CompactLyricsPillTest, PaintsBarsAndPlaceholderInsideTheirRects)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends painting before the pixels are read.
        QPainter painter(&image);
        CompactLyricsPill::paintBars(painter, QRectF(0, 0, 10, 14), CompactLyricsPill::barLevels(false, 0), 14, false);
        CompactLyricsPill::paintArtworkPlaceholder(painter, QRectF(18, 0, 20, 20), true);
    }
    // Row 7 is the middle of the 14 high bars. Column 14 lies between the bars, which end at 10,
    // and the placeholder, which starts at 18.
    EXPECT_GT(qAlpha(image.pixel(1, 7)), 0);   // first bar
    EXPECT_EQ(qAlpha(image.pixel(14, 7)), 0);  // the gap
    EXPECT_GT(qAlpha(image.pixel(19, 1)), 0);  // the placeholder's gradient
}

// ---------------------------------------------------------------------------
// The pill's view

#include "foundation/Scheduler.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "island/capsule/CompactPromptMarqueeText.h"
#include "support/UnseenFrames.h"
#include "lyrics/views/SyncedCompactLyricText.h"

namespace {

PlaybackSnapshot track(PlaybackState state, bool live = true)
{
    PlaybackSnapshot s = PlaybackSnapshot::idle();
    s.state = state;
    s.isLive = live;
    s.title = QStringLiteral("Song");
    s.artist = QStringLiteral("Singer");
    return s;
}

} // namespace

// Breaks one condition at a time and restores it before the next, so each stop has a single cause.
TEST(CompactLyricsPillViewTest, BarsTickOnlyWhilePlayingOnScreenWithoutReduceMotion)
{
    VirtualScheduler clock;
    CompactLyricsPillView view;
    view.resize(314, 32);
    view.setSnapshot(track(PlaybackState::playing));
    EXPECT_FALSE(view.isTicking()); // not on screen
    view.show();
    EXPECT_TRUE(view.isTicking());
    view.setSnapshot(track(PlaybackState::paused));
    EXPECT_FALSE(view.isTicking());
    view.setSnapshot(track(PlaybackState::playing));
    view.setReduceMotion(true);
    EXPECT_FALSE(view.isTicking());
    view.setReduceMotion(false);
    view.setContentVisible(false);
    EXPECT_FALSE(view.isTicking());
    view.setContentVisible(true);
    EXPECT_TRUE(view.isTicking());
    view.hide();
    EXPECT_FALSE(view.isTicking());
}

// What moves in the capsule on its own (the pill's bars, an application's
// name scrolling in the prompt) wakes nobody while it cannot be seen: the
// island hidden over a full-screen program, a minimised or unmapped window,
// a part cut away by its parent.
TEST(CompactLyricsPillViewTest, EndlessMotionPlaysOnlyWhereItCanBeSeen)
{
    struct Kind {
        const char *name;
        // The returned widget belongs to the given parent, and the loop places it; it may be a
        // host around the part that moves.
        std::function<QWidget *(QWidget &parent)> make;
    };
    const Kind kinds[] = {
        {"the pill's bars",
         [](QWidget &parent) -> QWidget * {
             auto *view = new CompactLyricsPillView(&parent);
             view->setSnapshot(track(PlaybackState::playing));
             return view;
         }},
        {"a scrolling name",
         [](QWidget &parent) -> QWidget * {
             auto *host = new QWidget(&parent);
             auto *marquee = new CompactPromptMarqueeText(host);
             marquee->setText(QStringLiteral("A rather long application name"));
             // Half the text's width guarantees that the name does not fit. The text has to be set
             // first, since this width is measured from it.
             marquee->setContainerWidth(marquee->textWidth() / 2);
             marquee->setVisible(true);
             marquee->restartMarquee(true);
             return host;
         }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        VirtualScheduler clock;
        QWidget window;
        window.resize(400, 80);
        auto *parent = new QWidget(&window);
        parent->setGeometry(10, 10, 380, 60);
        QWidget *animated = kind.make(*parent);
        // The widget starts wholly inside its parent: 20 + 314 is below 380 and 10 + 32 is below
        // 60, so nothing is cut away at first.
        animated->setGeometry(20, 10, 314, 32);
        window.show();
        UnseenFrames::framesOver(clock, 1); // a name scrolls after a moment
        UnseenFrames::expectFramesOnlyInSight(clock, *animated);
    }
}

TEST(CompactLyricsPillViewTest, LaysOutCoverLineAndBarsAndShowsTheChosenLine)
{
    VirtualScheduler clock;
    CompactLyricsPillView view;
    view.resize(314, 32);
    // The cover is centred vertically: (32 - 22) / 2 = 5.
    EXPECT_EQ(view.artworkRect(), QRectF(8, 5, 22, 22));
    EXPECT_EQ(view.barsRect(), QRectF(314 - 8 - 10, 9, 10, 14));
    // The line starts at 8 + 22 + 8 = 38 and is 250 wide, ending at 288, which leaves 8 before the
    // bars at 296.
    EXPECT_EQ(view.lineRect(), QRectF(38, 0, 314 - 18 - 38 - 8, 32));

    // A live track without lyrics: its names as plain text, no revealed line.
    view.setSnapshot(track(PlaybackState::playing));
    ASSERT_TRUE(view.line());
    EXPECT_TRUE(view.line()->isFallbackTrackText);
    EXPECT_EQ(view.line()->text, QStringLiteral("Song · Singer"));
    EXPECT_TRUE(view.lyricText().isHidden());

    // With no times given, the first of the two texts is the one shown, and it replaces the plain
    // track names.
    view.setLyrics(QStringLiteral("first"), QStringLiteral("second"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(view.lyricText().isHidden());
    EXPECT_EQ(view.lyricText().text(), QStringLiteral("first"));

    // Not live: nothing in the middle.
    view.setSnapshot(track(PlaybackState::paused, false));
    EXPECT_FALSE(view.line());
    EXPECT_TRUE(view.lyricText().isHidden());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    // This is the centre of the cover square: 8 + 11 across and 5 + 11 down. Cover and bars are
    // still painted when the middle is empty.
    EXPECT_GT(qAlpha(image.pixel(19, 16)), 0); // the placeholder
    EXPECT_GT(qAlpha(image.pixel(view.barsRect().center().toPoint())), 0);
}

// A title that reached the view uncut (an outside text of megabytes): it is
// compared loosely once per change of track or lyric, not on every layout
// pass and paint, and elided once per width.
TEST(CompactLyricsPillViewTest, ALongTitleIsNormalisedOncePerChangeNotPerPaint)
{
    VirtualScheduler clock;
    CompactLyricsPillView view;
    view.resize(314, 32);
    PlaybackSnapshot snapshot = track(PlaybackState::playing);
    snapshot.title = QString(1024 * 1024, QChar(0x6B4C));
    view.setSnapshot(snapshot);
    view.setLyrics(QStringLiteral("first"), QStringLiteral("second"), std::nullopt, std::nullopt, std::nullopt);
    // The baseline is taken after both setters, because either may normalise texts.
    const int afterChange = view.normalizedTextCount();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Every round passes the same values again and repaints, so neither a repeated setter nor a
    // paint may raise the count.
    for (int i = 0; i < 20; ++i) {
        view.setContentVisible(true);
        view.setShowsLyrics(true);
        view.setLyrics(QStringLiteral("first"), QStringLiteral("second"), std::nullopt, std::nullopt, std::nullopt);
        image.fill(Qt::transparent);
        view.render(&image);
    }
    EXPECT_EQ(view.normalizedTextCount(), afterChange);
    view.setLyrics(QStringLiteral("third"), QStringLiteral("second"), std::nullopt, std::nullopt, std::nullopt);
    // Only the changed lyric is normalised again; the unchanged second text and the huge title
    // cost nothing.
    EXPECT_EQ(view.normalizedTextCount(), afterChange + 1);
    snapshot.title = QStringLiteral("Short");
    view.setSnapshot(snapshot);
    // A changed snapshot adds five, even though only its title differs, which puts the total six
    // above the baseline.
    EXPECT_EQ(view.normalizedTextCount(), afterChange + 1 + 5);
}

#include "nowplaying/MusicArtworkCover.h"

#include <QBuffer>
#include <QCoreApplication>

TEST(CompactLyricsPillViewTest, TheCoverFillsTheArtworkSquareOnceLoaded)
{
    VirtualScheduler clock;
    // The source is twice as wide as it is high, unlike the square it has to fill.
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");

    CompactLyricsPillView view;
    view.resize(314, 32);
    PlaybackSnapshot s = track(PlaybackState::paused);
    s.artworkSource = PlaybackArtworkSource::imageData(png, QStringLiteral("pill-cover"));
    view.setSnapshot(s);
    // Read on a reading thread; its answer arrives queued.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        // Each attempt runs the virtual clock's pending work by hand before checking, and the wait
        // succeeds only once the view holds a decoded image.
        clock.runPending();
        return !view.artwork().image().isNull();
    }));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const QRgb centre = image.pixel(view.artworkRect().center().toPoint());
    // Loose limits accept small colour shifts from scaling while still telling the red cover from
    // a white or grey surface.
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 40);
}
