/*
 * Feeds the swipe tracker wheel events and hand-timed samples and checks which turn a page, which
 * are swallowed without a turn and which are passed on. Each sample carries its own time, so
 * intervals and gaps do not depend on a clock. The scroll tests keep one tracker each, whose state
 * carries over from call to call, so the order of the samples matters.
 */
#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QWheelEvent>

#include "kit/PageSwipeTracker.h"

namespace {
using SwipeD = PageSwipeDirection;
using Sample = PageSwipeTracker::Sample;

QWheelEvent wheel(QPoint pixel, QPoint angle)
{
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
}
} // namespace

TEST(PageSwipeTrackerTest, ClassifiesWheelEvents)
{
    struct Case {
        QPoint pixel, angle;
        bool precise;
        // Qt gives angle deltas in eighths of a degree, so 120 becomes 120 / 8 = 15 points and 36
        // becomes 4.5; a pixel delta is taken as it stands.
        QPointF points;
    } cases[] = {
        {{0, 0}, {0, 120}, false, {0, 15}},     // one notch
        {{0, 0}, {0, -240}, false, {0, -30}},   // two notches
        {{0, 0}, {0, 36}, true, {0, 4.5}},      // touchpad as angle delta
        {{0, 7}, {0, 120}, true, {0, 7}},       // pixel delta wins
        {{0, 0}, {120, 0}, false, {15, 0}},     // horizontal notch
    };
    for (const Case &c : cases) {
        const QWheelEvent e = wheel(c.pixel, c.angle);
        EXPECT_EQ(PageSwipeTracker::isPrecise(e), c.precise) << c.angle.y();
        EXPECT_EQ(PageSwipeTracker::points(e), c.points);
    }
}

TEST(PageSwipeTrackerTest, WheelNotchesTurnOnePagePerIntervalAndReverseAtOnce)
{
    PageSwipeTracker t;
    const auto notch = [&](double dy, double time, bool inside = true) {
        return t.scroll(Sample{false, {0, dy}, inside, time});
    };
    EXPECT_EQ(notch(-15, 10.0).turn, SwipeD::next);
    auto second = notch(-15, 10.1);
    EXPECT_TRUE(second.consumed);
    EXPECT_FALSE(second.turn);
    EXPECT_FALSE(notch(-15, 10.2).turn);
    // At 10.2 s the same direction was still held back, so it is the changed sign that lets this
    // notch turn.
    EXPECT_EQ(notch(15, 10.21).turn, SwipeD::previous); // reversal: at once
    EXPECT_EQ(notch(-15, 10.5).turn, SwipeD::next);
    // outside the card, or mostly horizontal: passed on
    EXPECT_FALSE(notch(-15, 20, false).consumed);
    EXPECT_FALSE(t.scroll(Sample{false, {15, 3}, true, 30}).consumed);
}

TEST(PageSwipeTrackerTest, TouchpadGestureTurnsOnePageAndConsumesItsTail)
{
    PageSwipeTracker t;
    double time = 5;
    int turns = 0, consumed = 0;
    for (int i = 0; i < 40; ++i, time += 0.016) {
        // Forty samples of 4 points, 16 ms apart, travel 160 points and still count as one
        // gesture; those before the turn are consumed too.
        const auto o = t.scroll(Sample{true, {0, -4}, true, time});
        turns += o.turn ? 1 : 0;
        consumed += o.consumed ? 1 : 0;
        if (o.turn) {
            EXPECT_EQ(*o.turn, SwipeD::next);
        }
    }
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(consumed, 40);
    // after a gap a new gesture may turn again
    EXPECT_FALSE(t.scroll(Sample{true, {0, 10}, true, time + 0.2}).turn);
    // The first 10 points after the gap were not enough; these bring the new gesture to 20 and
    // turn the page.
    EXPECT_EQ(t.scroll(Sample{true, {0, 10}, true, time + 0.21}).turn, SwipeD::previous);
}

TEST(PageSwipeTrackerTest, GesturesStartingOutsideOrSidewaysPass)
{
    PageSwipeTracker t;
    // starts outside, then moves over the card
    EXPECT_FALSE(t.scroll(Sample{true, {0, -5}, false, 1.0}).consumed);
    // The first sample decides for the whole gesture: no gap separates these from it, so being
    // inside now changes nothing.
    for (int i = 1; i < 20; ++i)
        EXPECT_FALSE(t.scroll(Sample{true, {0, -5}, true, 1.0 + i * 0.016}).consumed);
    // mostly horizontal inside
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(t.scroll(Sample{true, {-6, -2}, true, 3.0 + i * 0.016}).consumed);
}

TEST(PageSwipeTrackerTest, BackAndForwardButtonsPageOnlyInside)
{
    EXPECT_EQ(PageSwipeTracker::button(Qt::BackButton, true), SwipeD::previous);
    EXPECT_EQ(PageSwipeTracker::button(Qt::ForwardButton, true), SwipeD::next);
    EXPECT_FALSE(PageSwipeTracker::button(Qt::BackButton, false));
    EXPECT_FALSE(PageSwipeTracker::button(Qt::MiddleButton, true));
}
