/*
 * Checks scrolling text against a clock moved by hand, and the fading of its edges against exact
 * stops and pixels. The fixture sets the speed and delays, showOverflowing() passes the widths and
 * makes the scroller appear, and offsetAt() moves the clock and reads the position. A loop is
 * start delay, scroll out, hold and scroll back, and the expected times follow from adding these
 * up. One test uses a MarqueeText widget to see that showing, hiding and the reduce-motion setting
 * reach its scroller.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/AnimatedValue.h"
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "kit/EdgeMask.h"
#include "kit/MarqueeText.h"
#include "platform/testing/FakeAccessibilityPreferences.h"

namespace {

// The media card's values: 28 points per second, 1.5 s before each scroll
// and 1.5 s at the end.
class Marquee : public testing::Test {
protected:
    void SetUp() override
    {
        scroller.setSpeed(28);
        scroller.setStartDelay(1.5);
        scroller.setEndDelay(1.5);
    }

    // On screen in a 200-point container, the text `overflow` points wider.
    void showOverflowing(double overflow)
    {
        // Both widths are passed before appeared(), so the loop starts with the right overflow.
        // The offset then runs from 0 to -overflow, negative being to the left.
        scroller.measureContainerWidth(200);
        scroller.measureTextWidth(200 + overflow);
        scroller.appeared();
    }

    double offsetAt(double t)
    {
        // `t` counts from the clock's start, not from the previous call, so the times within a
        // test go up.
        clock.advanceTo(t);
        return scroller.horizontalOffset();
    }

    // Declared before the scroller, so the clock exists when the scroller is built and is
    // destroyed after it.
    VirtualScheduler clock;
    MarqueeScroller scroller;
};

TEST_F(Marquee, ShortOverflowWaitsScrollsForTheMinimumHoldsAndScrollsBack)
{
    showOverflowing(56); // 56 / 28 = 2 s, shorter than the 2.2 s minimum
    EXPECT_DOUBLE_EQ(scroller.scrollDuration(), 2.2);
    EXPECT_TRUE(scroller.isScrolling());
    struct Point {
        double t, offset;
    };
    // With a 1.5 s delay, a 2.2 s scroll and a 1.5 s hold, the text moves out from 1.5 to 3.7,
    // holds until 5.2, is back at 7.4 and sets out again at 8.9. Halfway is 1.1 s into a scroll,
    // so 1.5 + 1.1 = 2.6.
    const Point timeline[] = {
        {1.4, 0},    // start delay
        {2.6, -28},  // halfway out, linear
        {3.7, -56},  // the end reaches the trailing edge
        {5.1, -56},  // hold
        {6.3, -28},  // halfway back
        {7.4, 0},    // back at the start
        {8.8, 0},    // start delay again
        {10.0, -28}, // and again
    };
    for (const Point &p : timeline)
        EXPECT_NEAR(offsetAt(p.t), p.offset, 1e-6) << "t = " << p.t;
}

TEST_F(Marquee, LongOverflowScrollsAtTheGivenSpeed)
{
    showOverflowing(140);
    EXPECT_DOUBLE_EQ(scroller.scrollDuration(), 5.0);
    EXPECT_NEAR(offsetAt(1.5 + 2.5), -70, 1e-6);
    // The scroll ends at 6.5 and the hold at 8.0, so this is the last moment before the way back.
    EXPECT_NEAR(offsetAt(6.5 + 1.5), -140, 1e-6);
}

TEST_F(Marquee, SpeedAtOrBelowOneCountsAsOnePointPerSecond)
{
    for (const double speed : {0.0, -5.0, 1.0}) {
        scroller.setSpeed(speed);
        // Back to a text that fits first; otherwise the next round would measure the same 210
        // points and change nothing.
        scroller.measureTextWidth(0);
        showOverflowing(10);
        EXPECT_DOUBLE_EQ(scroller.scrollDuration(), 10.0) << speed;
    }
}

TEST_F(Marquee, TextThatFitsOrOverflowsByAtMostOnePointStaysStill)
{
    for (const double overflow : {0.0, 0.6, 1.0}) {
        // Without this, going from 200.6 to 201 would be a change of 0.4, which the scroller
        // ignores as jitter.
        scroller.measureTextWidth(0);
        showOverflowing(overflow);
        EXPECT_FALSE(scroller.canScroll()) << overflow;
        EXPECT_FALSE(scroller.isScrolling()) << overflow;
        EXPECT_FALSE(scroller.edges()) << overflow;
    }
    scroller.measureTextWidth(201.6);
    EXPECT_TRUE(scroller.isScrolling());
    EXPECT_EQ(scroller.edges(), HorizontalScrollEdge::leading | HorizontalScrollEdge::trailing);
}

TEST_F(Marquee, WidthJitterOfHalfAPointDoesNotRestart)
{
    showOverflowing(56);
    clock.advanceTo(2.6);
    scroller.measureContainerWidth(200.5);
    scroller.measureTextWidth(255.6);
    EXPECT_NEAR(offsetAt(3.7), -56, 1e-6);
    EXPECT_DOUBLE_EQ(scroller.containerWidth(), 200);

    // More than half a point restarts from the start.
    scroller.measureContainerWidth(200.6);
    // The new width is compared with the 200 that was kept, not with the 200.5 offered last: 0.6
    // counts as a change, 0.1 would not.
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), 0);
    EXPECT_NEAR(offsetAt(3.7 + 1.4), 0, 1e-9);
}

TEST_F(Marquee, NewTextJumpsBackAndWaitsTheStartDelayAgain)
{
    showOverflowing(56);
    // This falls in the hold, from 3.7 to 5.2, with the text at -56. The new delay ends at 4.0 +
    // 1.5 = 5.5.
    clock.advanceTo(4.0);
    scroller.textChanged();
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), 0);
    EXPECT_FALSE(scroller.offset().isAnimating());
    EXPECT_NEAR(offsetAt(5.4), 0, 1e-9);
    EXPECT_NEAR(offsetAt(6.6), -28, 1e-6);
}

TEST_F(Marquee, ReduceMotionStopsTheLoopAndTurningItOffStartsOver)
{
    showOverflowing(56);
    clock.advanceTo(2.6);
    scroller.setReduceMotion(true);
    EXPECT_FALSE(scroller.isScrolling());
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), 0);
    EXPECT_FALSE(scroller.edges());
    EXPECT_FALSE(FrameTicker::instance().isRunning()); // nothing moves, no frames
    EXPECT_NEAR(offsetAt(10), 0, 1e-9);

    // The clock stands at 10, so the delay runs to 11.5 and the text is halfway out at 12.6.
    scroller.setReduceMotion(false);
    EXPECT_NEAR(offsetAt(11.4), 0, 1e-9);
    EXPECT_NEAR(offsetAt(12.6), -28, 1e-6);
}

TEST_F(Marquee, SwitchingAnimationAloneMovesTheFadesButNotTheLoop)
{
    showOverflowing(56);
    clock.advanceTo(2.6);
    const double scrolledOut = offsetAt(2.6);
    scroller.setAnimationEnabled(false);
    EXPECT_FALSE(scroller.edges()) << "the fades follow at once";
    EXPECT_TRUE(scroller.isScrolling()) << "the loop runs on until a restart";
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), scrolledOut);
    EXPECT_NEAR(offsetAt(3.7), -56, 1e-6);

    scroller.textChanged(); // the next restart takes the switch up
    EXPECT_FALSE(scroller.isScrolling());
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), 0);

    scroller.setAnimationEnabled(true);
    EXPECT_EQ(scroller.edges(), HorizontalScrollEdge::leading | HorizontalScrollEdge::trailing);
    EXPECT_FALSE(scroller.isScrolling()) << "switching on alone starts nothing";
    EXPECT_NEAR(offsetAt(10), 0, 1e-9);

    scroller.textChanged();
    EXPECT_NEAR(offsetAt(11.4), 0, 1e-9);
    EXPECT_NEAR(offsetAt(12.6), -28, 1e-6);
}

TEST_F(Marquee, DisappearingEndsTheLoopWhereItIs)
{
    showOverflowing(56);
    clock.advanceTo(3.7);
    scroller.disappeared();
    EXPECT_FALSE(scroller.isScrolling());
    EXPECT_NEAR(offsetAt(20), -56, 1e-6);
    scroller.appeared();
    EXPECT_DOUBLE_EQ(scroller.horizontalOffset(), 0);
    EXPECT_TRUE(scroller.isScrolling());
}

TEST_F(Marquee, FadeIsAboutEightPointsAndAtMostATenth)
{
    // The fraction is 8 points over the width, capped at 0.1: 8 / 200 = 0.04, while 8 / 40 = 0.2
    // is cut to 0.1. A width of 0 gives the cap as well, with no division by zero.
    const struct {
        double container, fraction;
    } cases[] = {{0, 0.1}, {0.5, 0.1}, {40, 0.1}, {80, 0.1}, {200, 0.04}, {400, 0.02}};
    for (const auto &c : cases) {
        MarqueeScroller s;
        s.measureContainerWidth(c.container);
        EXPECT_DOUBLE_EQ(s.fadeFraction(), c.fraction) << c.container;
    }
}

TEST(MarqueeView, FollowsTheDesktopReduceMotionSetting)
{
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    MarqueeText text(QStringLiteral("一行很长很长很长很长很长很长很长很长的歌曲信息 — Artist Name"), QFont(),
                     DynamicColor(Qt::black), 28, 1.5, 1.5, true);
    text.resize(80, 20);
    text.show();
    // The premise of the test: the text has to exceed the 80 points by more than one, or it would
    // stay still whatever the setting.
    ASSERT_GT(text.naturalTextWidth(), 81);
    EXPECT_TRUE(text.scroller().isScrolling());

    accessibility.setReduceMotion(true);
    EXPECT_FALSE(text.scroller().isScrolling());
    accessibility.setReduceMotion(false);
    EXPECT_TRUE(text.scroller().isScrolling());

    text.hide();
    EXPECT_FALSE(text.scroller().isScrolling());
}

TEST(EdgeMask, StopsFollowTheEdgesAndTheClampedFraction)
{
    using E = HorizontalScrollEdge;
    // The middle stop of a fade sits at 0.42 of its width, here 0.42 * 0.1 = 0.042, and is
    // mirrored on the right.
    const auto both = horizontalEdgeMaskStops(E::leading | E::trailing, 0.1);
    const std::array<EdgeMaskStop, 6> expectedBoth{
        {{0, 0}, {0.042, 0.58}, {0.1, 1}, {0.9, 1}, {1 - 0.042, 0.58}, {1, 0}}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(both[i].position, expectedBoth[i].position, 1e-12) << i;
        EXPECT_DOUBLE_EQ(both[i].opacity, expectedBoth[i].opacity) << i;
    }

    const auto leading = horizontalEdgeMaskStops(E::leading, 0.9); // clamped to 0.45
    EXPECT_DOUBLE_EQ(leading[2].position, 0.45);
    EXPECT_DOUBLE_EQ(leading[1].position, 0.42 * 0.45);
    EXPECT_DOUBLE_EQ(leading[0].opacity, 0);
    EXPECT_DOUBLE_EQ(leading[4].opacity, 1);
    EXPECT_DOUBLE_EQ(leading[5].opacity, 1);

    // An edge that is not asked for keeps its stops, at full opacity.
    for (const EdgeMaskStop &stop : horizontalEdgeMaskStops({}, 0.2))
        EXPECT_DOUBLE_EQ(stop.opacity, 1);
    EXPECT_DOUBLE_EQ(horizontalEdgeMaskStops(E::trailing, -1)[2].position, 0);
}

TEST(EdgeMask, PaintedMaskHidesTheFadedEdgesOnly)
{
    const auto alphaAcross = [](HorizontalScrollEdges edges, double fraction) {
        QImage image(100, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        // A fraction of 0.1 is 10 pixels here, so pixel 50 is untouched. The limit of 40 allows
        // for the centres of pixels 0 and 99 lying half a pixel inside the fade, where the alpha
        // is already above 0.
        applyHorizontalEdgeMask(painter, QRectF(0, 0, 100, 1), edges, fraction);
        painter.end();
        return std::array<int, 3>{qAlpha(image.pixel(0, 0)), qAlpha(image.pixel(50, 0)), qAlpha(image.pixel(99, 0))};
    };
    using E = HorizontalScrollEdge;
    const auto both = alphaAcross(E::leading | E::trailing, 0.1);
    EXPECT_LT(both[0], 40);
    EXPECT_EQ(both[1], 255);
    EXPECT_LT(both[2], 40);
    const auto trailing = alphaAcross(E::trailing, 0.1);
    EXPECT_EQ(trailing[0], 255);
    EXPECT_LT(trailing[2], 40);
    // A fraction of 0 fades nothing, even with both edges set.
    const auto none = alphaAcross(E::leading | E::trailing, 0);
    EXPECT_EQ(none[1], 255);
    EXPECT_EQ(none[0], 255);
}

} // namespace
