#include "foundation/Animation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

bool isUsableDuration(double d)
{
    return std::isfinite(d) && d > 0;
}

// sin(u)/u and sinh(u)/u without the loss near 0.
double sinc(double u)
{
    return std::abs(u) < 1e-4 ? 1 - u * u / 6 : std::sin(u) / u;
}

double sinhc(double u)
{
    return std::abs(u) < 1e-4 ? 1 + u * u / 6 : std::sinh(u) / u;
}

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// ---------------------------------------------------------------- springs

double SpringParameters::angularFrequency() const
{
    return isUsableDuration(response) ? kTwoPi / response : std::numeric_limits<double>::infinity();
}

double SpringParameters::stiffness() const
{
    const double w = angularFrequency();
    return w * w;
}

double SpringParameters::damping() const
{
    return 2 * std::max(dampingFraction, 0.0) * angularFrequency();
}

double SpringParameters::dampingFractionForOvershoot(double overshoot)
{
    if (!(overshoot > 0))
        return 1;
    if (overshoot >= 1)
        return 0;
    const double l = std::log(overshoot);
    return -l / std::sqrt(l * l + std::numbers::pi * std::numbers::pi);
}

SpringParameters SpringParameters::fromSettlingDuration(double settlingDuration, double dampingFraction,
                                                        double epsilon)
{
    SpringParameters p{1, dampingFraction, 0};
    if (!isUsableDuration(settlingDuration))
        return {0, dampingFraction, 0};
    // Settling time grows with the response; find the response where it
    // equals the wanted duration (regula falsi, Illinois variant).
    auto excess = [&](double response) {
        return SpringMotion({response, dampingFraction, 0}, 0, 1, 0).settlingTime(epsilon) - settlingDuration;
    };
    double lo = settlingDuration / 64;
    double hi = settlingDuration;
    double flo = excess(lo);
    double fhi = excess(hi);
    for (int i = 0; i < 60 && fhi < 0; ++i) {
        lo = hi;
        flo = fhi;
        hi *= 2;
        fhi = excess(hi);
    }
    for (int i = 0; i < 60 && flo > 0; ++i) {
        hi = lo;
        fhi = flo;
        lo /= 2;
        flo = excess(lo);
    }
    if (!(flo <= 0 && fhi >= 0))
        return {0, dampingFraction, 0};
    int side = 0;
    for (int i = 0; i < 100 && hi - lo > 1e-14 * hi; ++i) {
        const double mid = (lo * fhi - hi * flo) / (fhi - flo);
        const double fmid = excess(mid);
        if (fmid == 0) {
            lo = hi = mid;
            break;
        }
        if (fmid < 0) {
            lo = mid;
            flo = fmid;
            if (side == -1)
                fhi /= 2;
            side = -1;
        } else {
            hi = mid;
            fhi = fmid;
            if (side == 1)
                flo /= 2;
            side = 1;
        }
    }
    p.response = lo;
    return p;
}

SpringMotion::SpringMotion(const SpringParameters &parameters, double from, double target, double initialVelocity)
    : m_parameters(parameters)
    , m_from(from)
    , m_target(target)
    , m_initialVelocity(std::isfinite(initialVelocity) ? initialVelocity : 0)
{
    m_instant = !isUsableDuration(parameters.response);
    if (m_instant)
        return;
    m_omega0 = kTwoPi / parameters.response;
    m_zeta = std::isfinite(parameters.dampingFraction) ? std::max(parameters.dampingFraction, 0.0) : 1;
    m_x0 = m_from - m_target;
    m_decay = m_zeta * m_omega0;
    // s = ω0²(1 − ζ²): > 0 under-damped, < 0 over-damped, 0 critical.
    m_s = m_omega0 * m_omega0 * (1 - m_zeta * m_zeta);
    m_root = std::sqrt(std::abs(m_s));
}

// With a = ζω0 and B = v0 + a·x0 the displacement is
//   x(t) = x0·E(t) + B·F(t),  v(t) = v0·E(t) − (ω0²·x0 + a·v0)·F(t)
// where E = e^(−at)·C(t), F = e^(−at)·S(t) and (C, S) is (cos ωd t, sin ωd t / ωd)
// under-damped, (1, t) critically damped, (cosh γt, sinh γt / γ) over-damped.
MotionSample SpringMotion::sample(double t) const
{
    if (m_instant)
        return {m_target, 0};
    if (!(t > 0))
        return {m_from, m_initialVelocity};
    const double v0 = m_initialVelocity;
    const double a = m_decay;
    double e = 0;
    double f = 0;
    if (m_s > 0) {
        const double u = m_root * t;
        const double d = std::exp(-a * t);
        e = d * std::cos(u);
        f = d * t * sinc(u);
    } else if (m_s < 0) {
        const double u = m_root * t;
        if (u < 0.5) {
            const double d = std::exp(-a * t);
            e = d * std::cosh(u);
            f = d * t * sinhc(u);
        } else {
            const double slow = std::exp((m_root - a) * t);
            const double fast = std::exp(-(m_root + a) * t);
            e = 0.5 * (slow + fast);
            f = (slow - fast) / (2 * m_root);
        }
    } else {
        const double d = std::exp(-a * t);
        e = d;
        f = d * t;
    }
    const double b = v0 + a * m_x0;
    const double x = m_x0 * e + b * f;
    const double v = v0 * e - (m_omega0 * m_omega0 * m_x0 + a * v0) * f;
    return {m_target + x, v};
}

namespace {

// The last time |f| > eps for the damped sinusoid
// f(t) = e^(−at)(p cos wt + q sin wt) = A e^(−at) cos(wt − φ), t ≥ 0.
// Its extrema lie π/w apart with magnitudes A (w/ω0) e^(−at) (ω0² = a² + w²),
// so the last extremum above eps is known in closed form; after it |f|
// falls monotonically to the next zero, where bisection finds the crossing.
double lastExcursion(double p, double q, double a, double w, double eps, const std::function<double(double)> &f)
{
    const double amplitude = std::hypot(p, q);
    if (amplitude <= eps)
        return 0;
    const double omega0 = std::hypot(a, w);
    const double phi = std::atan2(q, p);
    const double extremumPhase = -std::atan(a / w); // wt − φ at an extremum, modulo π
    const double peakScale = amplitude * w / omega0;
    double lo = 0;
    double zero = 0;
    double m = -std::numeric_limits<double>::infinity();
    if (peakScale > eps) {
        const double lastPeakTime = std::log(peakScale / eps) / a;
        m = std::floor((lastPeakTime * w - phi - extremumPhase) / std::numbers::pi);
    }
    const double peakTime = (extremumPhase + m * std::numbers::pi + phi) / w;
    if (peakTime >= 0) {
        lo = peakTime;
        zero = (std::numbers::pi / 2 + m * std::numbers::pi + phi) / w;
    } else {
        // Every extremum from t = 0 on stays inside the band; only the
        // stretch from 0 to the first zero can be outside it.
        if (std::abs(f(0)) <= eps)
            return 0;
        const double k = std::ceil((-phi - std::numbers::pi / 2) / std::numbers::pi);
        zero = (std::numbers::pi / 2 + k * std::numbers::pi + phi) / w;
    }
    double hi = zero;
    for (int i = 0; i < 100 && hi - lo > 1e-13 * std::max(1.0, hi); ++i) {
        const double mid = 0.5 * (lo + hi);
        if (std::abs(f(mid)) > eps)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

} // namespace

double SpringMotion::settlingTime(double epsilon) const
{
    if (m_instant)
        return 0;
    const double v0 = m_initialVelocity;
    const double scale = std::max(std::abs(m_x0), std::abs(v0) / m_omega0);
    if (scale == 0)
        return 0;
    const double eps = (std::isfinite(epsilon) && epsilon > 0 ? epsilon : 0.001) * scale;
    // Slowest decay rate; an undamped spring never settles.
    const double lambda = m_s < 0 ? m_decay - m_root : m_decay;
    if (!(lambda > 0))
        return std::numeric_limits<double>::infinity();

    const double k = m_omega0 * m_omega0 * m_x0 + m_decay * v0; // v = v0·E − k·F
    if (m_zeta < 0.95) {
        // Clearly oscillating: exact, from the extrema of x and of v.
        const double w = m_root;
        const double b = v0 + m_decay * m_x0;
        const double tx = lastExcursion(m_x0, b / w, m_decay, w, eps,
                                        [this](double t) { return sample(t).value - m_target; });
        const double tv = lastExcursion(v0, -k / w, m_decay, w, eps,
                                        [this](double t) { return sample(t).velocity; });
        return std::max(tx, tv);
    }

    // Hardly or not oscillating: x and v each have at most a couple of
    // monotone stretches. Bound the end, then walk back to the last moment
    // outside the band and bisect.
    auto unsettled = [&](double t) {
        const MotionSample s = sample(t);
        return std::abs(s.value - m_target) > eps || std::abs(s.velocity) > eps;
    };
    // |x| ≤ e^(−λt)(|x0| + |B|t) and |v| ≤ e^(−λt)(|v0| + |k|t).
    const double p = std::max(std::abs(m_x0), std::abs(v0));
    const double q = std::max(std::abs(v0 + m_decay * m_x0), std::abs(k));
    auto bound = [&](double t) { return std::exp(-lambda * t) * (p + q * t); };
    double upper = std::max(1 / lambda, 1e-6);
    while (bound(upper) > eps && upper < 1e6)
        upper *= 2;
    if (unsettled(upper))
        return upper;
    const double period = m_s > 0 ? kTwoPi / m_root : std::numeric_limits<double>::infinity();
    const double step = std::min(upper / 1000, period / 64);
    double t = upper;
    while (t > 0 && !unsettled(t))
        t -= step;
    if (t <= 0)
        return 0;
    double lo = t;
    double hi = std::min(t + step, upper);
    for (int i = 0; i < 100 && hi - lo > 1e-13 * std::max(1.0, hi); ++i) {
        const double mid = 0.5 * (lo + hi);
        if (unsettled(mid))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

// ---------------------------------------------------------------- curves

TimingCurve TimingCurve::custom(double x1, double y1, double x2, double y2)
{
    auto clampX = [](double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; };
    auto finiteY = [](double y) { return std::isfinite(y) ? y : 0.0; };
    return {clampX(x1), finiteY(y1), clampX(x2), finiteY(y2)};
}

namespace {

// One coordinate of the Bézier with end points 0 and 1 and controls c1, c2.
double bezier(double c1, double c2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * s * c1 + 3 * u * s * s * c2 + s * s * s;
}

double bezierDerivative(double c1, double c2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * c1 + 6 * u * s * (c2 - c1) + 3 * s * s * (1 - c2);
}

} // namespace

double TimingCurve::parameterForProgress(double progress) const
{
    const double x = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (x <= 0 || x >= 1)
        return x;
    constexpr double kTolerance = 1e-12;
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1, x2, s) - x;
        if (std::abs(err) < kTolerance)
            return s;
        const double d = bezierDerivative(x1, x2, s);
        if (std::abs(d) < 1e-9)
            break;
        const double next = s - err / d;
        if (next < 0 || next > 1)
            break;
        s = next;
    }
    // x(s) is monotone on [0, 1] because both x controls lie in [0, 1].
    double lo = 0;
    double hi = 1;
    s = x;
    for (int i = 0; i < 100; ++i) {
        const double err = bezier(x1, x2, s) - x;
        if (std::abs(err) < kTolerance)
            break;
        if (err < 0)
            lo = s;
        else
            hi = s;
        s = 0.5 * (lo + hi);
    }
    return s;
}

double TimingCurve::value(double progress) const
{
    const double x = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return bezier(y1, y2, parameterForProgress(x));
}

double TimingCurve::slope(double progress) const
{
    double s = parameterForProgress(progress);
    double dx = bezierDerivative(x1, x2, s);
    if (std::abs(dx) < 1e-9) {
        // A control point on an end point (or a vertical tangent) makes both
        // derivatives vanish there; the slope is their ratio just beside it.
        s += s < 0.5 ? 1e-7 : -1e-7;
        dx = bezierDerivative(x1, x2, s);
    }
    const double dy = bezierDerivative(y1, y2, s);
    return dx == 0 ? 0 : dy / dx;
}

QString TimingCurve::name() const
{
    if (*this == linear())
        return QStringLiteral("linear");
    if (*this == easeIn())
        return QStringLiteral("easeIn");
    if (*this == easeOut())
        return QStringLiteral("easeOut");
    if (*this == easeInOut())
        return QStringLiteral("easeInOut");
    return QStringLiteral("timingCurve(%1, %2, %3, %4)").arg(number(x1), number(y1), number(x2), number(y2));
}

// ---------------------------------------------------------------- Animation

Animation Animation::spring(double response, double dampingFraction, double blendDuration)
{
    return spring(SpringParameters{response, dampingFraction, blendDuration});
}

Animation Animation::spring(const SpringParameters &parameters)
{
    Animation a;
    a.m_kind = Kind::Spring;
    a.m_spring = parameters;
    return a;
}

Animation Animation::curve(const TimingCurve &curve, double duration)
{
    Animation a;
    a.m_kind = Kind::Curve;
    a.m_curve = curve;
    a.m_duration = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    return a;
}

Animation Animation::delayed(double seconds) const
{
    Animation a = *this;
    if (!isNone())
        a.m_delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    return a;
}

Animation Animation::repeatingForever(bool autoreverses) const
{
    Animation a = *this;
    if (isCurve() && m_duration > 0) {
        a.m_repeatsForever = true;
        a.m_autoreverses = autoreverses;
    }
    return a;
}

QString Animation::description() const
{
    QString text;
    switch (m_kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::Spring:
        text = QStringLiteral("spring(response: %1, dampingFraction: %2")
                   .arg(number(m_spring.response), number(m_spring.dampingFraction));
        if (m_spring.blendDuration != 0)
            text += QStringLiteral(", blendDuration: ") + number(m_spring.blendDuration);
        text += QLatin1Char(')');
        break;
    case Kind::Curve: {
        const QString curveName = m_curve.name();
        if (curveName.startsWith(QLatin1String("timingCurve(")))
            text = curveName.chopped(1) + QStringLiteral(", duration: ") + number(m_duration) + QLatin1Char(')');
        else
            text = curveName + QStringLiteral("(duration: ") + number(m_duration) + QLatin1Char(')');
        break;
    }
    }
    if (m_delay > 0)
        text += QStringLiteral(".delay(") + number(m_delay) + QLatin1Char(')');
    if (m_repeatsForever)
        text += QStringLiteral(".repeatForever(autoreverses: ") +
                (m_autoreverses ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
    return text;
}

void PrintTo(const Animation &animation, std::ostream *os)
{
    *os << animation.description().toStdString();
}

QDebug operator<<(QDebug debug, const Animation &animation)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << animation.description();
    return debug;
}

// ---------------------------------------------------------------- keyframes

namespace {
// A segment's common part: its kind, target and duration (a negative or
// non-finite duration is none).
KeyframeTrack::Segment segmentTo(KeyframeTrack::SegmentKind kind, double target, double duration)
{
    KeyframeTrack::Segment s;
    s.kind = kind;
    s.target = target;
    s.duration = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    return s;
}
} // namespace

KeyframeTrack::KeyframeTrack(double initialValue)
    : m_initialValue(std::isfinite(initialValue) ? initialValue : 0)
{
}

KeyframeTrack &KeyframeTrack::spring(double target, double duration, const SpringParameters &spring,
                                     std::optional<double> startVelocity)
{
    Segment s = segmentTo(SegmentKind::Spring, target, duration);
    s.spring = spring;
    s.startVelocity = startVelocity;
    m_segments.push_back(s);
    resolveFrom(m_segments.size() - 1);
    return *this;
}

KeyframeTrack &KeyframeTrack::linear(double target, double duration)
{
    Segment s = segmentTo(SegmentKind::Linear, target, duration);
    m_segments.push_back(s);
    resolveFrom(m_segments.size() - 1);
    return *this;
}

KeyframeTrack &KeyframeTrack::cubic(double target, double duration, std::optional<double> startVelocity,
                                    std::optional<double> endVelocity)
{
    Segment s = segmentTo(SegmentKind::Cubic, target, duration);
    s.startVelocity = startVelocity;
    s.endVelocity = endVelocity;
    m_segments.push_back(s);
    // A cubic segment's default end velocity depends on the segment after
    // it, so adding a segment re-resolves the one before.
    resolveFrom(m_segments.size() >= 2 ? m_segments.size() - 2 : 0);
    return *this;
}

void KeyframeTrack::resolveFrom(std::size_t index)
{
    // Only segments >= index change; the state entering `index` comes from the
    // segment before it (or the initial value).
    if (index > m_segments.size())
        return;
    // A cubic before a newly appended segment may change its end velocity.
    if (index > 0 && m_segments[index - 1].kind == SegmentKind::Cubic)
        --index;
    m_resolved.resize(m_segments.size());
    double start = 0;
    MotionSample entering{m_initialValue, 0};
    if (index > 0) {
        const Resolved &prev = m_resolved[index - 1];
        const Segment &prevSeg = m_segments[index - 1];
        start = prev.start + prevSeg.duration;
        entering = [&] {
            switch (prevSeg.kind) {
            case SegmentKind::Spring:
                return prev.motion.sample(prevSeg.duration);
            case SegmentKind::Linear:
                return MotionSample{prevSeg.target, prevSeg.duration > 0
                                                        ? (prevSeg.target - prev.from.value) / prevSeg.duration
                                                        : 0};
            case SegmentKind::Cubic:
                return MotionSample{prevSeg.target, prev.endVelocity};
            }
            return MotionSample{prevSeg.target, 0};
        }();
    }
    for (std::size_t i = index; i < m_segments.size(); ++i) {
        const Segment &seg = m_segments[i];
        Resolved &r = m_resolved[i];
        r.start = start;
        r.from = entering;
        if (seg.startVelocity && std::isfinite(*seg.startVelocity))
            r.from.velocity = *seg.startVelocity;
        MotionSample leaving{seg.target, 0};
        switch (seg.kind) {
        case SegmentKind::Spring:
            r.motion = SpringMotion(seg.spring, r.from.value, seg.target, r.from.velocity);
            leaving = r.motion.sample(seg.duration);
            break;
        case SegmentKind::Linear:
            leaving = {seg.target, seg.duration > 0 ? (seg.target - r.from.value) / seg.duration : 0};
            break;
        case SegmentKind::Cubic: {
            double endVelocity = 0;
            if (seg.endVelocity && std::isfinite(*seg.endVelocity)) {
                endVelocity = *seg.endVelocity;
            } else if (i + 1 < m_segments.size()) {
                // Catmull-Rom style: the slope from this segment's start to
                // the next segment's target, over both durations.
                const Segment &next = m_segments[i + 1];
                const double span = seg.duration + next.duration;
                endVelocity = span > 0 ? (next.target - r.from.value) / span : 0;
            }
            r.endVelocity = endVelocity;
            leaving = {seg.target, endVelocity};
            break;
        }
        }
        start += seg.duration;
        entering = leaving;
    }
}

MotionSample KeyframeTrack::sample(double t) const
{
    if (m_segments.empty())
        return {m_initialValue, 0};
    if (!(t > 0))
        return {m_initialValue, m_resolved.front().from.velocity};
    // Segments are few; a linear scan from the back finds the active one.
    std::size_t i = m_segments.size();
    while (i > 0 && m_resolved[i - 1].start > t)
        --i;
    if (i == 0)
        i = 1;
    const std::size_t k = i - 1;
    const Segment &seg = m_segments[k];
    const Resolved &r = m_resolved[k];
    const double local = t - r.start;
    if (t >= r.start + seg.duration) {
        // Past the end of the last segment (earlier segments are handed over
        // by the loop above): rest on the final target.
        return {seg.target, 0};
    }
    switch (seg.kind) {
    case SegmentKind::Spring:
        return r.motion.sample(local);
    case SegmentKind::Linear: {
        const double v = (seg.target - r.from.value) / seg.duration;
        return {r.from.value + v * local, v};
    }
    case SegmentKind::Cubic: {
        // Cubic Hermite with end values p0, p1 and end slopes m0, m1 (per second).
        const double d = seg.duration;
        const double s = local / d;
        const double p0 = r.from.value;
        const double p1 = seg.target;
        const double m0 = r.from.velocity * d;
        const double m1 = r.endVelocity * d;
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double value = (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 +
                             (s3 - s2) * m1;
        const double slope = (6 * s2 - 6 * s) * p0 + (3 * s2 - 4 * s + 1) * m0 + (-6 * s2 + 6 * s) * p1 +
                             (3 * s2 - 2 * s) * m1;
        return {value, slope / d};
    }
    }
    return {seg.target, 0};
}

double KeyframeTrack::finalValue() const
{
    return m_segments.empty() ? m_initialValue : m_segments.back().target;
}

double KeyframeTrack::totalDuration() const
{
    double total = 0;
    for (const Segment &s : m_segments)
        total += s.duration;
    return total;
}

bool operator==(const KeyframeTrack &a, const KeyframeTrack &b)
{
    return a.m_initialValue == b.m_initialValue && a.m_segments == b.m_segments;
}
