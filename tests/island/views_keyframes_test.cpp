/*
 * Checks the arithmetic and the playback of an opening animation. The first tests use static
 * functions: a speed becomes a Timing, its total gives a spring response, and timing, bounce level
 * and initial state give three tracks, indexed 0 for width, 1 for height and 2 for morph. The
 * later tests drive an Animator object through trigger changes on a virtual clock and compare its
 * value with those tracks. A play starts from the initial value held when the trigger changes, so
 * that value has to be set first.
 */
#include "foundation/Scheduler.h"
#include "island/views/IslandOpeningKeyframeAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

using Animator = IslandOpeningKeyframeAnimator;
using Timing = IslandDesignTokens::ShellOpenTiming;

namespace {

constexpr double eps = 1e-9;

// The largest value a track reaches, sampled every millisecond.
double peak(const KeyframeTrack &track)
{
    double best = -1e9;
    // Runs 0.01 s past the end so that the held end value is sampled too, despite rounding in the
    // repeated additions to t.
    for (double t = 0; t <= track.totalDuration() + 0.01; t += 0.001)
        best = std::max(best, track.value(t));
    return best;
}

} // namespace

TEST(OpeningKeyframesTest, WorkedValuesOfTheStandardShell)
{
    // The total is 0.59 + 0.19 = 0.78 s, and the four phases take 49, 12, 22 and 17 % of it, for
    // example 0.49 * 0.78 = 0.3822.
    const Timing timing = Animator::islandTiming(0.59);
    EXPECT_NEAR(timing.total(), 0.78, eps);
    EXPECT_NEAR(timing.expansion, 0.3822, eps);
    EXPECT_NEAR(timing.rebound, 0.0936, eps);
    EXPECT_NEAR(timing.recovery, 0.1716, eps);
    EXPECT_NEAR(timing.settle, 0.1326, eps);
    // 0.56 * 0.78 = 0.4368; height uses this response as it is, width takes 0.96 of it.
    EXPECT_NEAR(Animator::springResponse(timing), 0.4368, eps);
    EXPECT_NEAR(Animator::widthSpring(timing, IslandBounceLevel::standard).response, 0.419328, eps);
    EXPECT_NEAR(Animator::heightSpring(timing, IslandBounceLevel::standard).response, 0.4368, eps);

    // The morph settles (within 0.001) by the end of the rebound and stays at 1.
    const auto tracks = Animator::tracks(IslandShellAnimationState::closed(), timing, IslandBounceLevel::standard);
    const double settled = timing.expansion + timing.rebound;
    EXPECT_NEAR(settled, 0.4758, eps);
    EXPECT_LT(tracks[2].value(0.05), 0.5);
    for (double t = 0.001; t < 0.9; t += 0.001)
        EXPECT_GE(tracks[2].value(t), tracks[2].value(t - 0.001)) << t; // critically damped: never back
    for (double t = settled; t <= 0.9; t += 0.01)
        EXPECT_NEAR(tracks[2].value(t), 1.0, 0.001) << t;
    EXPECT_LE(peak(tracks[2]), 1.0 + 1e-12);
    EXPECT_NEAR(tracks[2].totalDuration(), 0.78, eps);
}

TEST(OpeningKeyframesTest, ResponsesFollowTheTotalWithinTheirBounds)
{
    struct Case {
        const char *name;
        Timing timing;
        double total;
        double response;
    };
    // The response is 0.56 of the total, held between 0.26 and 0.48: 0.87 gives 0.4872 and is
    // capped, 0.39 gives 0.2184 and is raised.
    const Case cases[] = {
        {"open speed 0.59", Animator::islandTiming(0.59), 0.78, 0.4368},
        {"open speed 0.68 caps R", Animator::islandTiming(0.68), 0.87, 0.48},
        {"open speed 0.2 floors T", Animator::islandTiming(0.2), 0.69, 0.3864},
        {"chooser 0.59", Animator::fileDropTiming(0.59), 0.48, 0.2688},
        {"chooser 0.5 holds R", Animator::fileDropTiming(0.5), 0.39, 0.26},
        {"short timing", Timing{0.1, 0.05, 0.05, 0.05}, 0.25, 0.26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.timing.total(), c.total, eps);
        EXPECT_NEAR(Animator::springResponse(c.timing), c.response, eps);
        EXPECT_NEAR(Animator::widthSpring(c.timing, IslandBounceLevel::subtle).response, 0.96 * c.response, eps);
    }
}

TEST(OpeningKeyframesTest, BounceLevelsSetOnlyTheWidthAndHeightSprings)
{
    struct Case {
        IslandBounceLevel level;
        double widthRatio;
        double heightRatio;
    };
    const Case cases[] = {
        {IslandBounceLevel::subtle, 0.8152637502528736, 0.8382},
        {IslandBounceLevel::standard, 0.7512230297658895, 0.7837},
        {IslandBounceLevel::lively, 0.6974630992433437, 0.7326},
    };
    const Timing timing = Animator::islandTiming(0.59);
    const auto reference = Animator::tracks(IslandShellAnimationState::closed(), timing, IslandBounceLevel::standard);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.level));
        // Compared exactly, so the width ratio must be the very double in the table; the height
        // ratio is listed to four decimals and gets half a unit of the last one.
        EXPECT_EQ(Animator::widthSpring(timing, c.level).dampingFraction, c.widthRatio);
        EXPECT_NEAR(Animator::heightSpring(timing, c.level).dampingFraction, c.heightRatio, 5e-5);
        // The width ratio is the one that overshoots by 1.2, 2.8 and 4.7 %.
        const double overshoot = std::exp(-M_PI * c.widthRatio / std::sqrt(1 - c.widthRatio * c.widthRatio));
        // A spring released from rest overshoots by exp(-pi * z / sqrt(1 - z * z)); z = 0.75122
        // gives about exp(-3.576) = 0.028.
        EXPECT_NEAR(overshoot, c.level == IslandBounceLevel::subtle ? 0.012
                               : c.level == IslandBounceLevel::standard ? 0.028 : 0.047, 1e-4);
        const auto tracks = Animator::tracks(IslandShellAnimationState::closed(), timing, c.level);
        EXPECT_EQ(tracks[2], reference[2]);
    }
}

TEST(OpeningKeyframesTest, StartVelocitiesComeFromTheInitialStateAndNeverPointBack)
{
    const Timing timing = Animator::islandTiming(0.59);
    const double R = 0.4368;
    struct Case {
        const char *name;
        IslandShellAnimationState initial;
        double width;
        double height;
    };
    // Velocity is the distance left to 1, divided by the response, times 0.1 for width or 0.08 for
    // height. Closed width gives 0.1 / 0.419328, about 0.2385; a start at or beyond 1 gives 0
    // instead of a negative speed.
    const Case cases[] = {
        {"closed", {0, 0, 0}, 1 / (0.96 * R) * 0.1, 1 / R * 0.08},
        {"hover preview", {0.0398, 0.0066, 0}, (1 - 0.0398) / (0.96 * R) * 0.1, (1 - 0.0066) / R * 0.08},
        {"already wide", {1.2, 1.0, 0.5}, 0, 0},
        {"wider than open", {1.05, 1.3, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Animator::widthStartVelocity(c.initial, timing), c.width, eps);
        EXPECT_NEAR(Animator::heightStartVelocity(c.initial, timing), c.height, eps);
        const auto tracks = Animator::tracks(c.initial, timing, IslandBounceLevel::lively);
        EXPECT_GE(tracks[0].segments().front().startVelocity.value(), 0);
        EXPECT_GE(tracks[1].segments().front().startVelocity.value(), 0);
        // Both ends must match exactly, even for a start width of 1.2: the end is the open state
        // itself, not a spring value close to it.
        EXPECT_EQ(Animator::sample(tracks, 0), c.initial);
        EXPECT_EQ(Animator::sample(tracks, 0.78), IslandShellAnimationState::open());
    }
}

TEST(OpeningKeyframesTest, WidthAndHeightOvershootBrieflyAndEndAtOne)
{
    const Timing timing = Animator::islandTiming(0.59);
    const auto tracks = Animator::tracks(IslandShellAnimationState::closed(), timing, IslandBounceLevel::standard);
    EXPECT_GT(peak(tracks[0]), 1.0);
    // From rest this spring would pass 1 by 2.8 %; the limit of 5.5 % leaves room for the added
    // start velocity.
    EXPECT_LT(peak(tracks[0]), 1.055);
    EXPECT_GT(peak(tracks[1]), 1.0);
    EXPECT_LT(peak(tracks[1]), 1.04);
    EXPECT_EQ(tracks[0].value(0.78), 1.0);
    EXPECT_EQ(tracks[1].value(1.5), 1.0);
}

TEST(OpeningKeyframesTest, PlaysOnEveryTriggerChangeOnTheVirtualClock)
{
    // The animator is not handed this clock, so it is set up first; advancing it is what moves the
    // play along.
    VirtualScheduler clock;
    Animator animator;
    const IslandShellAnimationState start{0.04, 0.01, 0};
    animator.setInitialValue(start);
    EXPECT_EQ(animator.value(), start);

    int changes = 0;
    QObject::connect(&animator, &Animator::valueChanged, [&changes] { ++changes; });
    animator.setTrigger(0); // unchanged: nothing plays
    EXPECT_FALSE(animator.isPlaying());

    animator.setTrigger(1);
    const auto tracks = Animator::tracks(start, animator.timing(), animator.bounce());
    clock.advance(0.2);
    EXPECT_TRUE(animator.isPlaying());
    const IslandShellAnimationState mid = animator.value();
    EXPECT_NEAR(mid.widthProgress, tracks[0].value(0.2), 1e-9);
    EXPECT_NEAR(mid.morphProgress, tracks[2].value(0.2), 1e-9);

    // A new trigger mid-play starts over from the current initial value.
    animator.setInitialValue(IslandShellAnimationState::closed());
    EXPECT_EQ(animator.value(), mid); // the initial value alone changes nothing shown
    animator.setTrigger(2);
    EXPECT_EQ(animator.value(), IslandShellAnimationState::closed());
    clock.advance(0.78 + 0.05);
    EXPECT_FALSE(animator.isPlaying());
    EXPECT_EQ(animator.value(), IslandShellAnimationState::open());
    // A loose bound over about one second of play, so the exact tick interval is not fixed here.
    EXPECT_GT(changes, 20);

    // After a play the end value stays, whatever the next initial value.
    animator.setInitialValue(start);
    EXPECT_EQ(animator.value(), IslandShellAnimationState::open());
}

TEST(OpeningKeyframesTest, AnAdoptedTriggerDoesNotPlay)
{
    VirtualScheduler clock;
    Animator animator;
    // Adopting records 7 as already seen, so setting 7 next is no change.
    animator.adoptTrigger(7);
    animator.setTrigger(7);
    EXPECT_FALSE(animator.hasPlayed());
    EXPECT_EQ(animator.value(), IslandShellAnimationState::closed());
}
