/*
 * Drives AnimatedValue, AnimatedVector and FrameTicker with a VirtualScheduler, so time passes
 * only when a test advances the clock and the results are exact. Values are compared with
 * SpringMotion, TimingCurve or KeyframeTrack evaluated at the same moment, or with linear motions
 * worked out by hand. Signal spies count the frames and the ends of motions. The ticker is one
 * shared instance, so the tests also check that it stops, with nothing left pending on the clock,
 * once no value moves.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "foundation/AnimatedValue.h"
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"

#include <cmath>

namespace {

// The refresh rate belongs to the shared ticker and outlives a test, so it is set to 60 both
// before and after: one test raises it to 120, and others count frames at 60. The clock is a
// fixture member, so values declared in a test body are destroyed before it.
class AnimatedValueTest : public ::testing::Test {
protected:
    void SetUp() override { FrameTicker::instance().setRefreshRate(60); }
    void TearDown() override { FrameTicker::instance().setRefreshRate(60); }

    VirtualScheduler clock;
};

TEST_F(AnimatedValueTest, SpringFollowsTheClosedFormAndSettlesOnce)
{
    AnimatedValue v(0);
    QSignalSpy changed(&v, &AnimatedValue::changed);
    QSignalSpy settled(&v, &AnimatedValue::settled);
    const SpringParameters spring{0.3, 0.86, 0};

    v.set(1, Animation::spring(spring));
    EXPECT_EQ(v.target(), 1);
    EXPECT_EQ(v.value(), 0);
    EXPECT_TRUE(v.isAnimating());
    EXPECT_EQ(v.lastAnimation(), Animation::spring(0.3, 0.86));
    EXPECT_TRUE(FrameTicker::instance().isRunning());

    const SpringMotion reference(spring, 0, 1, 0);
    // At 60 Hz these times are 3, 6 and 12 frames after the start. The count of 12 changes below
    // therefore also shows that set() itself announced none.
    for (double t : {0.05, 0.1, 0.2}) {
        clock.advanceTo(t);
        EXPECT_NEAR(v.value(), reference.value(t), 1e-12) << t;
        EXPECT_NEAR(v.velocity(), reference.velocity(t), 1e-12) << t;
    }
    // One change per frame while moving (60 Hz: frames at 1/60, 2/60, …).
    EXPECT_EQ(changed.size(), 12);
    EXPECT_TRUE(settled.isEmpty());

    const double end = reference.settlingTime();
    // One extra frame is allowed because the end is announced by a frame, and the settling time
    // need not fall on one.
    clock.advanceTo(end + 1.0 / 60);
    EXPECT_FALSE(v.isAnimating());
    // Compared exactly, not with a tolerance: on settling, the value must land on the target
    // itself and the velocity on 0, leaving no remainder of the spring.
    EXPECT_EQ(v.value(), 1);
    EXPECT_EQ(v.velocity(), 0);
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled.first().first().toDouble(), 1);
    EXPECT_EQ(changed.last().first().toDouble(), 1);
    // Nothing moves any more: no frame is scheduled.
    EXPECT_FALSE(FrameTicker::instance().isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
    const auto framesSoFar = changed.size();
    clock.advance(2);
    EXPECT_EQ(changed.size(), framesSoFar);
    EXPECT_EQ(settled.size(), 1);
}

TEST_F(AnimatedValueTest, RetargetingARunningSpringKeepsValueAndVelocity)
{
    AnimatedValue v(0);
    const SpringParameters out{0.4, 0.8, 0};
    const SpringParameters back{0.25, 1.0, 0};
    v.set(10, Animation::spring(out));
    clock.advanceTo(0.1);
    const double value = v.value();
    const double velocity = v.velocity();
    // Guards the test itself: without a clear outward velocity here, the checks that momentum
    // survives the retarget would prove nothing.
    ASSERT_GT(velocity, 1);

    v.set(-2, Animation::spring(back));
    EXPECT_EQ(v.value(), value);
    EXPECT_EQ(v.velocity(), velocity);
    EXPECT_EQ(v.lastAnimation(), Animation::spring(back));

    // The reference starts its own time at the retarget, from the value and velocity found there,
    // so it is read at dt and not at 0.1 + dt.
    const SpringMotion continued(back, value, -2, velocity);
    // 0.02 s is 1.2 frames at 60 Hz, so the first point lies between frames: value() has to follow
    // the clock, not repeat the last frame.
    for (double dt : {0.02, 0.15, 0.4}) {
        clock.advanceTo(0.1 + dt);
        EXPECT_NEAR(v.value(), continued.value(dt), 1e-9) << dt;
    }
    // Still moving outwards just after the retarget: the momentum was kept.
    EXPECT_GT(continued.value(0.01), value);
}

TEST_F(AnimatedValueTest, CurvesRunFromTheShownValueForTheirDuration)
{
    AnimatedValue v(2);
    QSignalSpy settled(&v, &AnimatedValue::settled);
    v.set(4, Animation::easeOut(0.2));
    clock.advanceTo(0.1);
    EXPECT_NEAR(v.value(), 2 + 2 * TimingCurve::easeOut().value(0.5), 1e-12);
    // Retarget half-way with a different curve: starts where it stands.
    const double shown = v.value();
    v.set(0, Animation::timingCurve(0.28, 0.46, 0.32, 1.0, 0.4));
    EXPECT_EQ(v.value(), shown);
    clock.advanceTo(0.2);
    // The second curve began at 0.1 and lasts 0.4, so at 0.2 it has run (0.2 - 0.1) / 0.4 = 0.25
    // of its time, on the way from the shown value to 0.
    EXPECT_NEAR(v.value(), shown - shown * TimingCurve::custom(0.28, 0.46, 0.32, 1.0).value(0.25), 1e-12);
    // The first curve would have ended at 0.2. Having been replaced, it must not announce an end.
    EXPECT_TRUE(settled.isEmpty());
    clock.advanceTo(0.5 + 1e-9);
    EXPECT_EQ(v.value(), 0);
    // The end is announced on the first frame at or after it.
    clock.advanceTo(0.5 + 1.0 / 60);
    EXPECT_EQ(settled.size(), 1);
    EXPECT_FALSE(FrameTicker::instance().isRunning());
}

TEST_F(AnimatedValueTest, DelayLetsTheRunningMotionGoOn)
{
    AnimatedValue v(0);
    v.set(1, Animation::linear(1));
    clock.advanceTo(0.2);
    // Set at 0.2 with a delay of 0.3, this starts at 0.5. Until then the first motion, whose value
    // equals the time, carries on.
    v.set(0, Animation::linear(0.5).delayed(0.3));
    // During the delay the first motion continues.
    clock.advanceTo(0.4);
    EXPECT_NEAR(v.value(), 0.4, 1e-12);
    // The second starts at 0.5 from 0.5 and reaches 0 at 1.0.
    clock.advanceTo(0.75);
    EXPECT_NEAR(v.value(), 0.25, 1e-12);
    clock.advanceTo(1.01);
    EXPECT_EQ(v.value(), 0);
    EXPECT_FALSE(v.isAnimating());

    // From rest, a delayed change holds still until it starts.
    AnimatedValue w(5);
    QSignalSpy changed(&w, &AnimatedValue::changed);
    w.set(6, Animation::linear(0.1).delayed(0.2));
    clock.advance(0.19);
    EXPECT_EQ(w.value(), 5);
    EXPECT_TRUE(changed.isEmpty());
    // 0.19 + 0.06 = 0.25 s after the call, less the delay of 0.2, leaves 0.05 of the 0.1 s
    // duration: half-way from 5 to 6.
    clock.advance(0.06);
    EXPECT_NEAR(w.value(), 5.5, 1e-9);
    EXPECT_FALSE(changed.isEmpty());
}

TEST_F(AnimatedValueTest, ChangesWithoutAnimationJumpAndStopTheMotion)
{
    AnimatedValue v(0);
    QSignalSpy changed(&v, &AnimatedValue::changed);
    QSignalSpy settled(&v, &AnimatedValue::settled);

    v.setWithoutAnimation(3);
    EXPECT_EQ(v.value(), 3);
    EXPECT_EQ(changed.size(), 1);
    // No motion was running, so there is no end to announce. The jump to 7 below does interrupt a
    // spring and therefore settles once.
    EXPECT_TRUE(settled.isEmpty());
    EXPECT_FALSE(FrameTicker::instance().isRunning());

    v.set(5, Animation::spring(0.3, 1));
    clock.advance(0.05);
    v.set(7, Animation::none());
    EXPECT_EQ(v.value(), 7);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_TRUE(v.lastAnimation().isNone());
    EXPECT_EQ(settled.size(), 1);
    EXPECT_FALSE(FrameTicker::instance().isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);

    // Assigning the current target changes nothing, animated or not, and a
    // motion toward that target runs on.
    const auto before = changed.size();
    v.setWithoutAnimation(7);
    v.set(7, Animation::easeOut(0.3));
    EXPECT_EQ(changed.size(), before);
    // The ignored call must not leave its easeOut behind as the last animation; the record from
    // the jump to 7 stays.
    EXPECT_TRUE(v.lastAnimation().isNone());
    v.set(8, Animation::linear(1));
    clock.advance(0.5);
    // 8 is already the target, though the value is only at 7.5. The comparison is with the target,
    // so this call neither jumps nor stops the motion.
    v.setWithoutAnimation(8);
    EXPECT_TRUE(v.isAnimating());
    EXPECT_NEAR(v.value(), 7.5, 1e-9);

    // Non-finite values are refused.
    v.setWithoutAnimation(std::nan(""));
    v.set(INFINITY, Animation::linear(1));
    // Both refused calls leave the earlier target in place. A NaN let through would spread into
    // every value computed from it.
    EXPECT_EQ(v.target(), 8);
}

TEST_F(AnimatedValueTest, StopFreezesWhereItStands)
{
    AnimatedValue v(0);
    QSignalSpy settled(&v, &AnimatedValue::settled);
    v.set(1, Animation::linear(1));
    clock.advance(0.25);
    v.stop();
    EXPECT_NEAR(v.value(), 0.25, 1e-12);
    // Stopping moves the target to the present value, so the two agree again and nothing is left
    // to resume. It counts as an end and is announced once.
    EXPECT_NEAR(v.target(), 0.25, 1e-12);
    EXPECT_EQ(settled.size(), 1);
    clock.advance(1);
    EXPECT_NEAR(v.value(), 0.25, 1e-12);
}

TEST_F(AnimatedValueTest, KeyframesPlayFromTheirStartAndLandOnTheFinalValue)
{
    AnimatedValue v(1);
    QSignalSpy changed(&v, &AnimatedValue::changed);
    KeyframeTrack track(0);
    // The track lasts 0.4 + 0.2 = 0.6 s. The check at 0.3 falls in the spring part, and the one at
    // 0.6 plus a frame comes after the end.
    track.spring(1, 0.4, {0.3, 0.7, 0}, 0.5).linear(1, 0.2);
    v.play(track);
    EXPECT_EQ(v.value(), 0); // jumps to the track's start
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(v.lastChangeWasKeyframes());
    EXPECT_TRUE(v.lastAnimation().isNone());
    EXPECT_EQ(v.target(), 1);
    clock.advanceTo(0.3);
    EXPECT_NEAR(v.value(), track.value(0.3), 1e-12);
    clock.advanceTo(0.6 + 1.0 / 60);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 1);

    // A spring change interrupting a play takes over its value and velocity.
    v.play(track);
    clock.advance(0.1);
    const double value = v.value();
    const double velocity = v.velocity();
    // The replayed track was 0.1 s in, inside its spring part. The new spring must start from that
    // value and velocity, without a jump.
    v.set(0, Animation::spring(0.3, 1));
    EXPECT_EQ(v.value(), value);
    EXPECT_EQ(v.velocity(), velocity);
    EXPECT_FALSE(v.lastChangeWasKeyframes());
}

TEST_F(AnimatedValueTest, RepeatingCurvesNeverSettle)
{
    AnimatedValue forward(0);
    AnimatedValue swing(0);
    QSignalSpy settled(&forward, &AnimatedValue::settled);
    forward.set(1, Animation::linear(1).repeatingForever(false));
    swing.set(1, Animation::linear(1).repeatingForever(true));
    clock.advanceTo(2.25);
    // At 2.25 both are a quarter into their third pass. The one that reverses runs forwards on odd
    // passes, so the two agree here.
    EXPECT_NEAR(forward.value(), 0.25, 1e-9);
    EXPECT_NEAR(swing.value(), 0.25, 1e-9);
    clock.advanceTo(3.25);
    EXPECT_NEAR(forward.value(), 0.25, 1e-9);
    // At 3.25 the reversing value is in its fourth pass, going back from 1: 1 - 0.25 = 0.75, with
    // negative velocity. The other one starts again from 0 and shows 0.25.
    EXPECT_NEAR(swing.value(), 0.75, 1e-9);
    EXPECT_LT(swing.velocity(), 0);
    EXPECT_TRUE(forward.isAnimating());
    EXPECT_TRUE(settled.isEmpty());
    // Repeating motions have no end of their own, so both must be stopped by hand before the
    // ticker can come to rest.
    forward.setWithoutAnimation(0);
    swing.stop();
    EXPECT_FALSE(FrameTicker::instance().isRunning());
}

TEST_F(AnimatedValueTest, FrameRateAndTickerLifetime)
{
    FrameTicker &ticker = FrameTicker::instance();
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(ticker.subscriberCount(), 0);

    ticker.setRefreshRate(120);
    ticker.setRefreshRate(0);    // ignored
    ticker.setRefreshRate(NAN);  // ignored
    EXPECT_EQ(ticker.refreshRate(), 120);

    // Created with new so that it can be destroyed in the middle of the test, while still moving.
    auto *v = new AnimatedValue(0);
    QSignalSpy changed(v, &AnimatedValue::changed);
    v->set(1, Animation::linear(1));
    clock.advance(0.5);
    // 0.5 s at 120 Hz is 60 frames; the tolerance of 1 allows for a frame that falls right on the
    // boundary.
    EXPECT_NEAR(changed.size(), 60, 1);
    EXPECT_EQ(ticker.subscriberCount(), 1);

    // Destroying a moving value removes it; the ticker stops at once.
    delete v;
    EXPECT_EQ(ticker.subscriberCount(), 0);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);

    // Two movers share one frame stream; it ends when the longer one ends.
    AnimatedValue a(0), b(0);
    a.set(1, Animation::linear(0.1));
    b.set(1, Animation::linear(0.3));
    // One pending entry for two moving values shows that frames are scheduled by the ticker, not
    // by each value.
    EXPECT_EQ(clock.pendingCount(), 1);
    clock.advance(0.2);
    EXPECT_FALSE(a.isAnimating());
    EXPECT_TRUE(b.isAnimating());
    EXPECT_TRUE(ticker.isRunning());
    clock.advance(0.2);
    EXPECT_FALSE(ticker.isRunning());
}

// Uses no fixture because the test has to destroy one clock and create another itself, which a
// clock held as a member would get in the way of. Each step of 1/60 s is meant to bring exactly
// one frame.
TEST(FrameTickerTest, SubscribersMayLeaveDuringAFrameAndASchedulerSwapRestartsFrames)
{
    FrameTicker &ticker = FrameTicker::instance();
    QObject first, second;
    int firstFrames = 0;
    int secondFrames = 0;
    auto oldClock = std::make_unique<VirtualScheduler>();
    // Only the first frame removes the other subscriber; in the second frame the counter is
    // already 2, so the one added again is left to run.
    ticker.add(&first, [&](double) {
        if (++firstFrames == 1)
            ticker.remove(&second); // leaves before its turn in this frame
    });
    ticker.add(&second, [&](double) { ++secondFrames; });
    oldClock->advance(1.0 / 60);
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(secondFrames, 0);
    EXPECT_TRUE(ticker.isRunning());
    // The first subscriber stays registered and a frame was still pending, so the ticker believes
    // it is running while its clock disappears.
    oldClock.reset();
    // The clock that held the pending frame is gone; a new one must still
    // drive frames for a new subscriber.
    VirtualScheduler clock;
    ticker.add(&second, [&](double) { ++secondFrames; });
    clock.advance(1.0 / 60);
    EXPECT_EQ(firstFrames, 2);
    EXPECT_EQ(secondFrames, 1);
    // The callbacks capture local variables by reference and the ticker outlives this test, so
    // both must be removed before returning.
    ticker.remove(&first);
    ticker.remove(&second);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(AnimatedValueTest, VectorAnimatesComponentsTogether)
{
    AnimatedVector v({0, 0, 0});
    QSignalSpy changed(&v, &AnimatedVector::changed);
    QSignalSpy settled(&v, &AnimatedVector::settled);

    // Only components whose target changes move.
    v.set({0, 10, 0}, Animation::spring(0.3, 1));
    clock.advance(0.1);
    const SpringMotion reference({0.3, 1, 0}, 0, 10, 0);
    EXPECT_EQ(v.value()[0], 0);
    EXPECT_NEAR(v.value()[1], reference.value(0.1), 1e-12);
    // 0.1 s at 60 Hz is 6 frames, and the vector announces one change per frame for all its
    // components together.
    EXPECT_EQ(changed.size(), 6);

    // Three independent tracks, as the shell's opening plays them.
    KeyframeTrack w(0.1), h(0.2), m(0);
    w.linear(1, 0.5);
    h.linear(1, 0.3);
    m.linear(1, 0.1).linear(1, 0.4);
    v.play({w, h, m});
    EXPECT_TRUE(v.lastChangeWasKeyframes());
    EXPECT_EQ(v.value(), (QList<double>{0.1, 0.2, 0}));
    clock.advance(0.2);
    // After 0.2 s the first track has run 0.2 / 0.5 = 0.4 of its way from 0.1 to 1, giving 0.46.
    // The second has run 2/3 of its way from 0.2, giving about 0.733. The third reached 1 after
    // 0.1 s and holds it.
    EXPECT_NEAR(v.value()[0], 0.1 + 0.9 * 0.4, 1e-12);
    EXPECT_NEAR(v.value()[1], 0.2 + 0.8 * 2 / 3.0, 1e-12);
    EXPECT_EQ(v.value()[2], 1);
    EXPECT_TRUE(settled.isEmpty());
    // 0.2 + 0.31 = 0.51 s passes the longest tracks, which last 0.5 s. The shorter one ended at
    // 0.3 without a signal: the vector settles once, when all components have.
    clock.advance(0.31);
    EXPECT_EQ(v.value(), (QList<double>{1, 1, 1}));
    EXPECT_EQ(settled.size(), 1);
    EXPECT_FALSE(FrameTicker::instance().isRunning());

    // Wrong lengths are ignored.
    v.setWithoutAnimation({1, 2});
    v.play({w});
    EXPECT_EQ(v.target(), (QList<double>{1, 1, 1}));

    AnimatedVector point({0, 0});
    point.set({4, 8}, Animation::linear(1));
    clock.advance(0.25);
    // A quarter of the way to {4, 8} is {1, 2}. The point and the size are two readings of the
    // same first two components.
    EXPECT_EQ(point.pointValue(), QPointF(1, 2));
    EXPECT_EQ(point.sizeValue(), QSizeF(1, 2));
    point.setWithoutAnimation({0, 0});
    EXPECT_FALSE(point.isAnimating());
    EXPECT_TRUE(point.lastAnimation().isNone());
}

} // namespace
