#pragma once

#include <QString>

#include <iosfwd>
#include <optional>
#include <vector>

// The motion vocabulary of the application: springs, timing curves, the
// `Animation` value that says how a change is animated, and keyframe tracks.
// Everything here is pure maths over time in seconds; `AnimatedValue`
// (AnimatedValue.h) plays these on the scheduler's clock and `FrameTicker`
// (FrameTicker.h) supplies the frames.

// The value and its rate of change (units per second) at one instant.
struct MotionSample {
    double value = 0;
    double velocity = 0;
};

// A unit-mass damped spring described the way the declarative UI framework
// describes it: `response` is the period of the undamped oscillation in
// seconds (ω0 = 2π / response), `dampingFraction` the damping ratio ζ
// (1 = critical, < 1 overshoots, > 1 creeps). A response of 0 (or any
// unusable value) is an infinitely stiff spring: the value jumps to the
// target. `blendDuration` is carried with the spring so callers can state
// and compare it; a spring that replaces a running motion starts from its
// current value and velocity and uses its own response at once.
struct SpringParameters {
    double response = 0.5;
    double dampingFraction = 0.825;
    double blendDuration = 0;

    // The spring of damping ratio `dampingFraction` whose motion from rest
    // over a unit distance stays within `epsilon` (value and velocity) after
    // `settlingDuration` seconds.
    static SpringParameters fromSettlingDuration(double settlingDuration, double dampingFraction,
                                                 double epsilon = 0.001);
    // The damping ratio at which a spring released from rest overshoots its
    // target by `overshoot` (a fraction of the distance, 0 < overshoot < 1).
    static double dampingFractionForOvershoot(double overshoot);

    double angularFrequency() const; // ω0, radians per second
    double stiffness() const;        // ω0²
    double damping() const;          // 2 ζ ω0

    friend bool operator==(const SpringParameters &, const SpringParameters &) = default;
};

// The closed-form motion of a spring from `from` toward `target`, starting
// with `initialVelocity`; t is seconds since the start.
class SpringMotion {
public:
    SpringMotion() = default;
    SpringMotion(const SpringParameters &parameters, double from, double target, double initialVelocity = 0);

    MotionSample sample(double t) const;
    double value(double t) const { return sample(t).value; }
    double velocity(double t) const { return sample(t).velocity; }

    // The time after which |x − target| and |v| stay below epsilon × the
    // motion's scale (the larger of the start distance and the distance the
    // start velocity carries in one radian, at least a tiny floor). 0 when
    // the spring starts at rest on its target.
    double settlingTime(double epsilon = 0.001) const;

    const SpringParameters &parameters() const { return m_parameters; }
    double from() const { return m_from; }
    double target() const { return m_target; }
    double initialVelocity() const { return m_initialVelocity; }

private:
    SpringParameters m_parameters;
    double m_from = 0;
    double m_target = 0;
    double m_initialVelocity = 0;
    // Pre-computed coefficients of the displacement x(t) = value − target.
    bool m_instant = true; // no usable response: the spring jumps to its target
    double m_omega0 = 0;   // undamped angular frequency
    double m_zeta = 1;     // damping ratio
    double m_x0 = 0;       // start displacement
    double m_decay = 0;    // ζ ω0
    double m_s = 0;        // ω0² (1 − ζ²)
    double m_root = 0;     // √|s|: damped frequency or spread of the real roots
};

// A cubic Bézier timing curve from (0,0) to (1,1) with control points
// (x1,y1) and (x2,y2); x is time progress, y the eased fraction.
struct TimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    static TimingCurve linear() { return {0, 0, 1, 1}; }
    static TimingCurve easeIn() { return {0.42, 0, 1, 1}; }
    static TimingCurve easeOut() { return {0, 0, 0.58, 1}; }
    static TimingCurve easeInOut() { return {0.42, 0, 0.58, 1}; }
    // x1 and x2 are clamped to [0, 1] so that the curve is a function of time.
    static TimingCurve custom(double x1, double y1, double x2, double y2);

    // Eased fraction at time progress `progress` (clamped to [0, 1]).
    double value(double progress) const;
    // d(eased fraction) / d(progress) at `progress`.
    double slope(double progress) const;
    // The Bézier parameter whose x equals `progress` (Newton, then bisection).
    double parameterForProgress(double progress) const;

    // "linear", "easeIn", "easeOut", "easeInOut" or "timingCurve(x1, y1, x2, y2)".
    QString name() const;

    friend bool operator==(const TimingCurve &, const TimingCurve &) = default;
};

// How a change is animated: not at all ("without animation"), along a
// spring, or along a timing curve over a duration; optionally after a delay
// and, for curves, repeated forever.
class Animation {
public:
    enum class Kind { None, Spring, Curve };

    Animation() = default; // none
    static Animation none() { return {}; }
    static Animation spring(double response = 0.5, double dampingFraction = 0.825, double blendDuration = 0);
    static Animation spring(const SpringParameters &parameters);
    static Animation curve(const TimingCurve &curve, double duration);
    static Animation linear(double duration = 0.35) { return curve(TimingCurve::linear(), duration); }
    static Animation easeIn(double duration = 0.35) { return curve(TimingCurve::easeIn(), duration); }
    static Animation easeOut(double duration = 0.35) { return curve(TimingCurve::easeOut(), duration); }
    static Animation easeInOut(double duration = 0.35) { return curve(TimingCurve::easeInOut(), duration); }
    static Animation timingCurve(double x1, double y1, double x2, double y2, double duration = 0.35)
    {
        return curve(TimingCurve::custom(x1, y1, x2, y2), duration);
    }

    // A copy that starts `seconds` later (negative or non-finite counts as 0).
    Animation delayed(double seconds) const;
    // A copy of a curve animation that repeats forever; `autoreverses` runs
    // every second cycle backwards. Springs and none are returned unchanged.
    Animation repeatingForever(bool autoreverses = true) const;

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    bool isSpring() const { return m_kind == Kind::Spring; }
    bool isCurve() const { return m_kind == Kind::Curve; }
    const SpringParameters &springParameters() const { return m_spring; }
    const TimingCurve &timingCurveValue() const { return m_curve; }
    double duration() const { return m_duration; } // curve duration; 0 otherwise
    double delay() const { return m_delay; }
    bool repeatsForever() const { return m_repeatsForever; }
    bool autoreverses() const { return m_autoreverses; }

    // E.g. "none", "spring(response: 0.3, dampingFraction: 0.86)",
    // "easeOut(duration: 0.2).delay(0.1)".
    QString description() const;

    friend bool operator==(const Animation &, const Animation &) = default;

private:
    Kind m_kind = Kind::None;
    SpringParameters m_spring;
    TimingCurve m_curve;
    double m_duration = 0;
    double m_delay = 0;
    bool m_repeatsForever = false;
    bool m_autoreverses = false;
};

// Readable output of an animation in test failures and debug logs.
void PrintTo(const Animation &animation, std::ostream *os);
class QDebug;
QDebug operator<<(QDebug debug, const Animation &animation);

// A track of keyframe segments played from `initialValue`. Each segment
// starts where the previous one ended (value and velocity):
// - spring: moves toward `target` along the spring, starting with the
//   previous segment's end velocity (or `startVelocity` when given), and is
//   cut at `duration`;
// - linear: straight to `target` over `duration`;
// - cubic: a Hermite curve to `target` over `duration`, starting with the
//   previous end velocity (or `startVelocity`) and ending with `endVelocity`
//   (default: the slope toward the next segment's target, or 0 at the end).
// After the last segment the track rests on its final target.
class KeyframeTrack {
public:
    enum class SegmentKind { Spring, Linear, Cubic };
    struct Segment {
        SegmentKind kind = SegmentKind::Linear;
        double target = 0;
        double duration = 0;
        SpringParameters spring;
        std::optional<double> startVelocity;
        std::optional<double> endVelocity;

        friend bool operator==(const Segment &, const Segment &) = default;
    };

    explicit KeyframeTrack(double initialValue = 0);

    KeyframeTrack &spring(double target, double duration, const SpringParameters &spring,
                          std::optional<double> startVelocity = std::nullopt);
    KeyframeTrack &linear(double target, double duration);
    KeyframeTrack &cubic(double target, double duration, std::optional<double> startVelocity = std::nullopt,
                         std::optional<double> endVelocity = std::nullopt);

    // Value and velocity t seconds after the start (t ≤ 0: the initial value
    // with the first segment's start velocity; t ≥ totalDuration(): the final
    // target at rest).
    MotionSample sample(double t) const;
    double value(double t) const { return sample(t).value; }

    double initialValue() const { return m_initialValue; }
    double finalValue() const;
    double totalDuration() const;
    const std::vector<Segment> &segments() const { return m_segments; }

    friend bool operator==(const KeyframeTrack &a, const KeyframeTrack &b);

private:
    struct Resolved {
        double start = 0; // start time within the track
        MotionSample from;
        double endVelocity = 0; // cubic only
        SpringMotion motion;     // spring only
    };
    void resolveFrom(std::size_t index);

    double m_initialValue = 0;
    std::vector<Segment> m_segments;
    std::vector<Resolved> m_resolved;
};
