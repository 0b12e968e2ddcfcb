/*
 * Checks the animation code against independently computed results. Springs are compared with
 * textbook solutions of the damped oscillator, timing curves with Bézier points taken at a known
 * parameter, and descriptions with literal strings. One table of springs feeds both the
 * closed-form test and the settling-time test, so a new row needs a finite, positive settling
 * time. The keyframe tests build on the rest: plain spring motions supply the expected values for
 * a track's segments.
 */
#include <gtest/gtest.h>

#include "foundation/Animation.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Textbook solutions of x'' + 2ζω0 x' + ω0² x = 0 (x = value − target), each
// regime in its own classical form, as the reference for SpringMotion.
MotionSample referenceSpring(double response, double zeta, double from, double target, double v0, double t)
{
    const double w0 = 2 * kPi / response;
    const double x0 = from - target;
    double x = 0;
    double v = 0;
    if (zeta < 1) {
        // Each branch picks its constants so that t = 0 gives back x0 and v0; here c2 · wd − a ·
        // c1 = v0. Since wd is a divisor that shrinks to 0 near ζ = 1, rows close to 1 lose
        // accuracy; at 0.97 it is still about 0.24 · w0.
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double a = zeta * w0;
        const double c1 = x0;
        const double c2 = (v0 + a * x0) / wd;
        const double e = std::exp(-a * t);
        x = e * (c1 * std::cos(wd * t) + c2 * std::sin(wd * t));
        v = e * ((c2 * wd - a * c1) * std::cos(wd * t) - (c1 * wd + a * c2) * std::sin(wd * t));
    } else if (zeta == 1) {
        const double b = v0 + w0 * x0;
        x = (x0 + b * t) * std::exp(-w0 * t);
        v = (b - w0 * (x0 + b * t)) * std::exp(-w0 * t);
    } else {
        // The slow and the fast root, both negative, so both terms decay. For ζ = 1.8 they are
        // about −0.30 · w0 and −3.30 · w0.
        const double r1 = -w0 * (zeta - std::sqrt(zeta * zeta - 1));
        const double r2 = -w0 * (zeta + std::sqrt(zeta * zeta - 1));
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
    return {target + x, v};
}

struct SpringCase {
    const char *name;
    double response;
    double zeta;
    double from;
    double target;
    double v0;
};

// In the last row from equals target, so a tolerance or band scaled by distance alone would
// collapse to 0. Both tests that use the table therefore take the start velocity into account as
// well.
const SpringCase kSpringCases[] = {
    {"under-damped from rest", 0.30, 0.86, 0, 1, 0},
    {"under-damped, strong bounce, moving away", 0.5, 0.3, 10, -4, 25},
    {"barely under-damped", 0.3, 0.97, 0, 1, 0},
    {"critically damped", 0.42, 1.0, 0, 1, 0},
    {"critically damped with start velocity", 0.2496, 1.0, 0.3, 1, 0.12},
    {"over-damped", 0.4, 1.8, 5, 2, -3},
    {"strongly over-damped", 0.6, 6.0, 0, 100, 0},
    {"only a start velocity", 0.3, 0.7, 1, 1, 4},
};

} // namespace

TEST(SpringMotionTest, MatchesTheClosedFormInEveryDampingRegime)
{
    for (const SpringCase &c : kSpringCases) {
        SCOPED_TRACE(c.name);
        const SpringMotion motion({c.response, c.zeta, 0}, c.from, c.target, c.v0);
        // Rounding errors grow with the size of the motion, so the tolerances do too. The strong
        // bounce has distance 14 and speed 25, which gives scale = 25 and a value tolerance of
        // 2.5e-8; velocities get the extra factor w0 ≈ 12.57.
        const double scale = std::max({std::abs(c.from - c.target), std::abs(c.v0), 1.0});
        for (double t : {0.0, 0.004, 0.05, 0.13, 0.29, 0.6, 1.7, 4.0}) {
            const MotionSample got = motion.sample(t);
            const MotionSample want = referenceSpring(c.response, c.zeta, c.from, c.target, c.v0, t);
            EXPECT_NEAR(got.value, want.value, 1e-9 * scale) << "t=" << t;
            EXPECT_NEAR(got.velocity, want.velocity, 1e-8 * scale * 2 * kPi / c.response) << "t=" << t;
        }
    }
}

TEST(SpringMotionTest, DampingRatiosNextToCriticalStayContinuous)
{
    // The formulas switch regime at ζ = 1; a hair either side must give the
    // critically damped motion, not a division blow-up.
    const SpringMotion critical({0.35, 1.0, 0}, 0, 1, 2);
    for (double zeta : {1 - 1e-12, 1 - 1e-7, 1 + 1e-12, 1 + 1e-7}) {
        const SpringMotion near({0.35, zeta, 0}, 0, 1, 2);
        for (double t : {0.01, 0.1, 0.3, 1.0, 3.0}) {
            EXPECT_NEAR(near.value(t), critical.value(t), 1e-6) << zeta << " t=" << t;
            EXPECT_NEAR(near.velocity(t), critical.velocity(t), 1e-5) << zeta << " t=" << t;
        }
    }
    // A long over-damped run does not overflow into NaN.
    const SpringMotion creep({1.0, 40.0, 0}, 0, 1, 0);
    // With w0 = 2π and ζ = 40 the decay rates are about 0.079 and 503. At t = 2000 the fast
    // exponential underflows to 0, whereas a form with growing exponentials would overflow. The
    // slow one is about exp(−157), so the value has reached 1.
    EXPECT_TRUE(std::isfinite(creep.value(2000)));
    EXPECT_NEAR(creep.value(2000), 1, 1e-6);
}

TEST(SpringMotionTest, OvershootMatchesTheDampingRatio)
{
    // ζ for 1.2 %, 2.8 % and 4.7 % overshoot; a spring from rest peaks at
    // exp(−ζπ/√(1−ζ²)) past its target, whatever its response.
    const struct {
        double zeta;
        double overshoot;
    } cases[] = {{0.8152637502528736, 0.012}, {0.7512230297658895, 0.028}, {0.6974630992433437, 0.047}};
    for (const auto &c : cases) {
        const SpringMotion motion({0.419328, c.zeta, 0}, 0, 1, 0);
        // Start 0 and target 1 make peak − 1 the overshoot as a fraction. The first peak is the
        // highest and comes at response / (2√(1−ζ²)), about 0.36 s for the first case, well inside
        // the 1.5 s sweep.
        double peak = 0;
        for (double t = 0; t < 1.5; t += 1e-4)
            peak = std::max(peak, motion.value(t));
        EXPECT_NEAR(peak - 1, c.overshoot, 2e-4) << c.zeta;
    }
}

TEST(SpringMotionTest, DampingFractionForOvershootInvertsTheOvershoot)
{
    // The inverse is ζ = L / √(π² + L²) with L = −ln(overshoot): 0.008 gives 4.828 / 5.760 ≈
    // 0.8382. At 0 the logarithm has no finite value and the limit, 1, is expected. Even an
    // undamped spring from rest overshoots by just 1, so 1.5 is out of range and maps to 0.
    EXPECT_NEAR(SpringParameters::dampingFractionForOvershoot(0.008), 0.8382, 1e-4);
    EXPECT_NEAR(SpringParameters::dampingFractionForOvershoot(0.019), 0.7837, 1e-4);
    EXPECT_NEAR(SpringParameters::dampingFractionForOvershoot(0.034), 0.7326, 1e-4);
    EXPECT_NEAR(SpringParameters::dampingFractionForOvershoot(0.028), 0.7512230297658895, 1e-9);
    EXPECT_EQ(SpringParameters::dampingFractionForOvershoot(0), 1);
    EXPECT_EQ(SpringParameters::dampingFractionForOvershoot(1.5), 0);
}

TEST(SpringMotionTest, SettlingTimeIsTheLastMomentOutsideTheBand)
{
    constexpr double eps = 0.001;
    for (const SpringCase &c : kSpringCases) {
        SCOPED_TRACE(c.name);
        const SpringMotion motion({c.response, c.zeta, 0}, c.from, c.target, c.v0);
        const double settle = motion.settlingTime(eps);
        ASSERT_TRUE(std::isfinite(settle));
        ASSERT_GT(settle, 0);
        // The band is relative to the distance or, if larger, to the start velocity turned into a
        // distance by dividing by w0. The last row gives 4 / 20.94 ≈ 0.191, so a band of about
        // 1.9e-4. Velocity must drop below the same number, without a factor w0.
        const double band = eps * std::max(std::abs(c.from - c.target), std::abs(c.v0) / (2 * kPi / c.response));
        // Inside the band from then on …
        for (double t = settle; t < settle + 5 * c.response; t += c.response / 97) {
            // Steps of response / 97 give at least 97 samples per oscillation, because damping
            // lengthens the period. The factor 1 + 1e-9 allows for rounding at the first sample,
            // which sits on the edge of the band.
            const MotionSample s = motion.sample(t);
            ASSERT_LE(std::abs(s.value - c.target), band * (1 + 1e-9)) << "t=" << t;
            ASSERT_LE(std::abs(s.velocity), band * (1 + 1e-9)) << "t=" << t;
        }
        // … and outside it just before.
        const MotionSample before = motion.sample(settle - 1e-6);
        EXPECT_TRUE(std::abs(before.value - c.target) > band || std::abs(before.velocity) > band);
    }
}

TEST(SpringMotionTest, DegenerateSpringsAreSafe)
{
    // A spring already at rest on its target settles at once.
    EXPECT_EQ(SpringMotion({0.3, 0.8, 0}, 2, 2, 0).settlingTime(), 0);
    // No usable response: the motion is the target itself.
    for (double response : {0.0, -1.0, std::nan("")}) {
        // The start value 0 and start velocity 3 must both be dropped, hence the exact
        // comparisons. NaN needs its own case because it fails ordered comparisons, so a check
        // such as response <= 0 would let it through.
        const SpringMotion jump({response, 0.8, 0}, 0, 5, 3);
        EXPECT_EQ(jump.value(0.1), 5);
        EXPECT_EQ(jump.velocity(0.1), 0);
        EXPECT_EQ(jump.settlingTime(), 0);
    }
    // Undamped: oscillates forever and never settles.
    EXPECT_TRUE(std::isinf(SpringMotion({0.3, 0, 0}, 0, 1, 0).settlingTime()));
    // A non-finite start velocity counts as rest.
    EXPECT_EQ(SpringMotion({0.3, 1, 0}, 0, 1, std::nan("")).initialVelocity(), 0);
}

TEST(SpringMotionTest, SpringFromSettlingDurationSettlesInThatTime)
{
    for (double duration : {0.4758, 0.2, 1.5}) {
        for (double zeta : {1.0, 0.7}) {
            const SpringParameters p = SpringParameters::fromSettlingDuration(duration, zeta, 0.001);
            EXPECT_EQ(p.dampingFraction, zeta);
            EXPECT_NEAR(SpringMotion(p, 0, 1, 0).settlingTime(0.001), duration, 1e-6) << duration << " " << zeta;
        }
    }
}

TEST(SpringParametersTest, DerivedQuantities)
{
    // Here w0 = 2π / 0.5 = 4π ≈ 12.57, so stiffness w0² ≈ 157.9 and damping 2ζw0 ≈ 20.1, both for
    // unit mass.
    const SpringParameters p{0.5, 0.8, 0};
    EXPECT_DOUBLE_EQ(p.angularFrequency(), 4 * kPi);
    EXPECT_DOUBLE_EQ(p.stiffness(), 16 * kPi * kPi);
    EXPECT_DOUBLE_EQ(p.damping(), 2 * 0.8 * 4 * kPi);
}

// ---------------------------------------------------------------- curves

namespace {

double bezierCoordinate(double c1, double c2, double s)
{
    // The end points are 0 and 1, so the u³ term vanishes and the last term is plain s³. For c1 =
    // 0.42, c2 = 0.58, s = 0.5: 0.1575 + 0.2175 + 0.125 = 0.5.
    const double u = 1 - s;
    return 3 * u * u * s * c1 + 3 * u * s * s * c2 + s * s * s;
}

} // namespace

TEST(TimingCurveTest, ValueFollowsTheBezierAtEveryProgress)
{
    // Walk the curve by its parameter and check that value(x(s)) == y(s):
    // this checks the progress → parameter solver without restating it.
    const TimingCurve curves[] = {
        TimingCurve::easeIn(),
        TimingCurve::easeOut(),
        TimingCurve::easeInOut(),
        TimingCurve::custom(0.28, 0.46, 0.32, 1.0),
        TimingCurve::custom(1, 0, 0, 1),      // dx/ds = 0 inside: Newton alone fails
        TimingCurve::custom(0, 1.6, 1, -0.6), // y leaves [0, 1]
        TimingCurve::custom(0.9, 0.1, 1, 0),  // nearly vertical at the end
    };
    for (const TimingCurve &c : curves) {
        SCOPED_TRACE(c.name().toStdString());
        for (int i = 1; i < 400; ++i) {
            // The end points are checked exactly below, along with clamping outside [0, 1]. The
            // curve with dx/ds = 0 inside is the hardest: at s = 199/400, dx/ds is 7.5e-5 and
            // dy/ds about 1.5, so 1e-7 in y means solving x to about 5e-12.
            const double s = i / 400.0;
            const double x = bezierCoordinate(c.x1, c.x2, s);
            const double y = bezierCoordinate(c.y1, c.y2, s);
            ASSERT_NEAR(c.value(x), y, 1e-7) << "s=" << s;
        }
        EXPECT_EQ(c.value(0), 0);
        EXPECT_EQ(c.value(1), 1);
        EXPECT_EQ(c.value(-0.5), 0);
        EXPECT_EQ(c.value(7), 1);
    }
}

TEST(TimingCurveTest, NamedCurvesAndSymmetry)
{
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0})
        EXPECT_NEAR(TimingCurve::linear().value(x), x, 1e-12);
    EXPECT_NEAR(TimingCurve::easeInOut().value(0.5), 0.5, 1e-12);
    for (double x : {0.1, 0.25, 0.4})
        EXPECT_NEAR(TimingCurve::easeInOut().value(x) + TimingCurve::easeInOut().value(1 - x), 1, 1e-12);
    // Ease-in and ease-out mirror each other.
    for (double x : {0.1, 0.25, 0.6})
        EXPECT_NEAR(TimingCurve::easeIn().value(x), 1 - TimingCurve::easeOut().value(1 - x), 1e-12);
    EXPECT_LT(TimingCurve::easeIn().value(0.5), 0.5);
    EXPECT_GT(TimingCurve::easeOut().value(0.5), 0.5);
    // Ease-out's first control point is the origin, so its starting slope
    // is set by the second control point (0.58, 1).
    EXPECT_NEAR(TimingCurve::easeOut().slope(0), 1 / 0.58, 1e-6);
    EXPECT_NEAR(TimingCurve::linear().slope(0.3), 1, 1e-12);
}

TEST(TimingCurveTest, CustomCurvesKeepTimeMonotone)
{
    // Arguments are x1, y1, x2, y2. Clamping x to [0, 1] keeps x(s) from running backwards, so a
    // progress has one value. The y coordinates may leave that range, and 2 and −1 survive.
    const TimingCurve c = TimingCurve::custom(-0.5, 2, 1.5, -1);
    EXPECT_EQ(c.x1, 0);
    EXPECT_EQ(c.x2, 1);
    EXPECT_EQ(c.y1, 2);
    EXPECT_EQ(c.y2, -1);
    EXPECT_EQ(TimingCurve::custom(std::nan(""), 0, 1, std::nan("")), TimingCurve::custom(0, 0, 1, 0));
    EXPECT_EQ(TimingCurve::custom(0.42, 0, 0.58, 1), TimingCurve::easeInOut());
}

TEST(TimingCurveTest, SlopeMatchesTheNumericDerivative)
{
    const TimingCurve c = TimingCurve::custom(0.28, 0.46, 0.32, 1.0);
    for (double x : {0.05, 0.2, 0.5, 0.8, 0.95}) {
        // An error e in value() shows up as e / h in this central difference, so the limit of 1e-5
        // leaves room for about 1e-11 per value.
        const double h = 1e-6;
        EXPECT_NEAR(c.slope(x), (c.value(x + h) - c.value(x - h)) / (2 * h), 1e-5) << x;
    }
}

// ---------------------------------------------------------------- Animation

TEST(AnimationTest, DescriptionsAndEquality)
{
    // The strings also pin down normalisation: a delay on none, a negative delay and a repeat on a
    // spring all disappear, and a blend duration of 0 is not printed.
    const struct {
        Animation animation;
        const char *description;
    } cases[] = {
        {Animation(), "none"},
        {Animation::none().delayed(0.3), "none"},
        {Animation::spring(0.3, 0.86), "spring(response: 0.3, dampingFraction: 0.86)"},
        {Animation::spring(0.59, 0.91, 0.06), "spring(response: 0.59, dampingFraction: 0.91, blendDuration: 0.06)"},
        {Animation::easeOut(0.1), "easeOut(duration: 0.1)"},
        {Animation::easeIn(0.11).delayed(0.05), "easeIn(duration: 0.11).delay(0.05)"},
        {Animation::easeInOut(), "easeInOut(duration: 0.35)"},
        {Animation::linear(2.4).repeatingForever(false), "linear(duration: 2.4).repeatForever(autoreverses: false)"},
        {Animation::timingCurve(0.28, 0.46, 0.32, 1.0, 0.5), "timingCurve(0.28, 0.46, 0.32, 1, duration: 0.5)"},
        {Animation::spring(0.3, 1).repeatingForever(), "spring(response: 0.3, dampingFraction: 1)"},
        {Animation::easeOut(0.2).delayed(-1), "easeOut(duration: 0.2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.animation.description().toStdString(), c.description);

    EXPECT_EQ(Animation::spring(0.3, 0.86), Animation::spring(SpringParameters{0.3, 0.86, 0}));
    EXPECT_NE(Animation::spring(0.3, 0.86), Animation::spring(0.3, 0.88));
    EXPECT_NE(Animation::easeOut(0.2), Animation::easeIn(0.2));
    EXPECT_NE(Animation::easeOut(0.2), Animation::easeOut(0.2).delayed(0.1));
    EXPECT_EQ(Animation::easeOut(0.2), Animation::curve(TimingCurve::easeOut(), 0.2));
    EXPECT_TRUE(Animation().isNone());
    EXPECT_TRUE(Animation::spring().isSpring());
    EXPECT_EQ(Animation::spring().springParameters(), (SpringParameters{0.5, 0.825, 0}));
    EXPECT_EQ(Animation::easeOut(-3).duration(), 0);
}

// ---------------------------------------------------------------- keyframes

TEST(KeyframeTrackTest, SpringSegmentsCarryValueAndVelocityAcrossBoundaries)
{
    const SpringParameters fast{0.3, 0.6, 0};
    const SpringParameters slow{0.5, 1.0, 0};
    KeyframeTrack track(0);
    // Arguments are target, duration, spring and optional start velocity. The segments start at 0,
    // 0.2 and 0.6. A segment is cut when its duration ends, settled or not, and the next starts
    // from the value reached, not from the target.
    track.spring(1, 0.2, fast).spring(-1, 0.4, slow).spring(2, 0.3, fast, 5.0);
    EXPECT_DOUBLE_EQ(track.totalDuration(), 0.9);
    EXPECT_EQ(track.finalValue(), 2);

    // The first segment is the plain spring.
    const SpringMotion first(fast, 0, 1, 0);
    for (double t : {0.0, 0.05, 0.19})
        EXPECT_NEAR(track.value(t), first.value(t), 1e-12);

    // The second starts from the first's end value and velocity (cut at 0.2).
    const MotionSample cut = first.sample(0.2);
    // Guards the test itself: with the spring almost at rest at the cut, a track that forgot to
    // carry velocity could pass the checks below.
    EXPECT_GT(std::abs(cut.velocity), 0.1);
    const SpringMotion second(slow, cut.value, -1, cut.velocity);
    for (double t : {0.2, 0.3, 0.55})
        EXPECT_NEAR(track.value(t), second.value(t - 0.2), 1e-12) << t;
    const MotionSample justBefore = track.sample(0.2 - 1e-9);
    const MotionSample justAfter = track.sample(0.2 + 1e-9);
    EXPECT_NEAR(justBefore.value, justAfter.value, 1e-6);
    EXPECT_NEAR(justBefore.velocity, justAfter.velocity, 1e-4);

    // An explicit start velocity overrides the carried one, value stays continuous.
    const MotionSample handover = second.sample(0.4);
    const SpringMotion third(fast, handover.value, 2, 5.0);
    // In doubles 0.2 + 0.4 is slightly more than 0.6, so the probe goes 1e-12 past the boundary to
    // land in the third segment. At 0.75 the local time is 0.15.
    EXPECT_NEAR(track.value(0.6 + 1e-12), handover.value, 1e-9);
    EXPECT_NEAR(track.sample(0.6 + 1e-12).velocity, 5.0, 1e-6);
    EXPECT_NEAR(track.sample(0.75).velocity, third.velocity(0.15), 1e-9);

    // After the last segment the track rests on its final target.
    EXPECT_EQ(track.sample(track.totalDuration()).value, 2);
    EXPECT_EQ(track.sample(track.totalDuration()).velocity, 0);
    EXPECT_EQ(track.value(50), 2);
    EXPECT_EQ(track.value(-1), 0);
}

TEST(KeyframeTrackTest, LinearAndCubicSegments)
{
    KeyframeTrack track(1);
    // The keys lie at (0, 1), (2, 3), (3, 0) and (4, 4). Passing nullopt leaves the start velocity
    // to be derived from neighbouring keys, while 0.0 fixes the end velocity.
    track.linear(3, 2).cubic(0, 1).cubic(4, 1, std::nullopt, 0.0);
    // Linear: straight line, constant velocity.
    EXPECT_NEAR(track.value(0.5), 1.5, 1e-12);
    EXPECT_NEAR(track.sample(1.5).velocity, 1, 1e-12);
    // The first cubic leaves with the linear segment's velocity and meets the
    // next one with the Catmull-Rom slope (4 − 3) / (1 + 1).
    EXPECT_NEAR(track.sample(2 + 1e-9).velocity, 1, 1e-6);
    EXPECT_NEAR(track.value(3), 0, 1e-12);
    EXPECT_NEAR(track.sample(3 - 1e-9).velocity, 0.5, 1e-6);
    EXPECT_NEAR(track.sample(3 + 1e-9).velocity, 0.5, 1e-6);
    // The last cubic ends with the requested end velocity and rests after.
    EXPECT_NEAR(track.sample(4 - 1e-9).velocity, 0, 1e-6);
    EXPECT_NEAR(track.value(4 - 1e-9), 4, 1e-6);
    EXPECT_EQ(track.value(4), 4);

    // A value held with a linear segment of equal target.
    KeyframeTrack hold(0.5);
    hold.linear(0.5, 1);
    EXPECT_EQ(hold.value(0.3), 0.5);
    EXPECT_EQ(hold.sample(0.3).velocity, 0);

    // Zero-length segments jump.
    KeyframeTrack jump(0);
    jump.linear(5, 0).linear(6, 1);
    EXPECT_NEAR(jump.value(0.5), 5.5, 1e-12);
    EXPECT_EQ(KeyframeTrack(3).value(1), 3);
}

TEST(KeyframeTrackTest, ShellOpeningTracks)
{
    // The island's opening at the default speed: T = 0.78 s split
    // 0.3822 / 0.0936 / 0.1716 / 0.1326, response R = 0.4368, standard bounce.
    const double T = 0.78;
    const double expansion = 0.3822, rebound = 0.0936, recovery = 0.1716, settle = 0.1326;
    const double R = 0.4368;
    const SpringParameters width{0.96 * R, 0.7512230297658895, 0};
    const SpringParameters height{R, SpringParameters::dampingFractionForOvershoot(0.019), 0};
    const SpringParameters morph = SpringParameters::fromSettlingDuration(expansion + rebound, 1, 0.001);

    KeyframeTrack w(0), h(0), m(0);
    // The last argument starts the spring already moving, at about 0.24 for width and 0.18 for
    // height. That can add to the 2.8 % and 1.9 % overshoot from rest, so the peak limits below
    // are wider: 5.5 % and 4 %.
    w.spring(1, T, width, (1 - 0) / (0.96 * R) * 0.1);
    h.spring(1, T, height, (1 - 0) / R * 0.08);
    // The spring is cut once it is within 0.001 of 1; the linear segment then covers the small
    // remainder over 0.3042 s instead of jumping. With ζ = 1 and a start from rest there is no
    // overshoot, hence the peak limit of 1.
    m.spring(1, expansion + rebound, morph, 0.0).linear(1, recovery + settle);

    double wPeak = 0, hPeak = 0, mPeak = 0;
    for (double t = 0; t <= T; t += 1e-3) {
        wPeak = std::max(wPeak, w.value(t));
        hPeak = std::max(hPeak, h.value(t));
        mPeak = std::max(mPeak, m.value(t));
    }
    EXPECT_GT(wPeak, 1.0);
    EXPECT_LT(wPeak, 1.055);
    EXPECT_GT(hPeak, 1.0);
    EXPECT_LT(hPeak, 1.04);
    EXPECT_LE(mPeak, 1.0);
    EXPECT_EQ(w.value(T), 1);
    EXPECT_EQ(h.value(T), 1);
    // The morph has settled by the end of the rebound, holds there and ends on 1.
    EXPECT_NEAR(m.value(expansion + rebound - 1e-9), 1, 1e-3);
    EXPECT_NEAR(m.value(expansion + rebound + 0.1), 1, 1e-3);
    EXPECT_NEAR(m.sample(expansion + rebound + 0.1).velocity, 0, 1e-3);
    EXPECT_EQ(m.value(T), 1);
    EXPECT_DOUBLE_EQ(m.totalDuration(), T);
}

TEST(KeyframeTrackTest, EqualityComparesSegments)
{
    KeyframeTrack a(0), b(0), c(0);
    a.linear(1, 0.5);
    b.linear(1, 0.5);
    c.linear(1, 0.6);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
}
