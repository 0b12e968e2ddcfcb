/*
 * Turns each change of a number into a Motion that can tell value and velocity for any moment of
 * scheduler time. The setters build a motion from what is shown and subscribe to FrameTicker; its
 * callback reports changes and drops a motion once its end has passed. Readers sample the motion
 * directly and so do not depend on the last frame. A null motion means rest, and the rest value is
 * then what shows. The vector runs such motions per component under a single subscription. State
 * is updated before signals go out, so slots read the new values.
 */
#include "foundation/AnimatedValue.h"

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace detail {

// One running motion of one component, in absolute scheduler time. Before
// `start` (an animation's delay) the motion it replaced goes on, or the
// value holds still when nothing was running.
struct Motion {
    enum class Kind { Spring, Curve, Keyframes };

    Kind kind = Kind::Spring;
    double start = 0;
    double end = 0; // absolute time the motion is over; infinity for endless ones
    // Returned from `end` onwards in place of a computed value, so that the landing is exact.
    double target = 0;
    double holdValue = 0;
    // Kept only for a delay. Motions replaced during their own delays form a chain, which sample()
    // follows down to the one in force.
    std::shared_ptr<Motion> previous;

    SpringMotion spring;

    TimingCurve curve;
    double from = 0;
    double duration = 0;
    bool repeats = false;
    bool autoreverses = false;

    KeyframeTrack track;

    MotionSample sample(double now) const
    {
        if (now < start)
            return previous ? previous->sample(now) : MotionSample{holdValue, 0};
        // This test also guards the division below: a curve with duration 0 has end equal to start
        // and returns here.
        if (now >= end)
            return {target, 0};
        const double t = now - start;
        switch (kind) {
        case Kind::Spring:
            return spring.sample(t);
        case Kind::Keyframes:
            return track.sample(t);
        case Kind::Curve: {
            // Example with duration 2, repeating and autoreversing: at t = 3.5 progress is 1.75,
            // the cycle is 1 and 0.75 of it is done. Cycle 1 is odd, so it runs backwards:
            // progress becomes 0.25 and direction -1.
            double progress = t / duration;
            double direction = 1;
            if (repeats) {
                const double cycle = std::floor(progress);
                progress -= cycle;
                if (autoreverses && std::fmod(cycle, 2.0) != 0) {
                    progress = 1 - progress;
                    direction = -1;
                }
            }
            const double distance = target - from;
            // The slope is per unit of progress, so dividing by duration gives change per unit of
            // time: distance 100, slope 1 and duration 0.5 make a velocity of 200.
            return {from + distance * curve.value(progress),
                    direction * distance * curve.slope(progress) / duration};
        }
        }
        return {target, 0};
    }
};

} // namespace detail

using detail::Motion;

namespace {

MotionSample presentation(const std::shared_ptr<Motion> &motion, double restValue, double now)
{
    return motion ? motion->sample(now) : MotionSample{restValue, 0};
}

// The motion that takes a component from what it shows now to `target`.
std::shared_ptr<Motion> makeMotion(const std::shared_ptr<Motion> &running, double restValue, double now,
                                   double target, const Animation &animation)
{
    auto m = std::make_shared<Motion>();
    m->start = now + animation.delay();
    m->target = target;
    // The value at this moment, shown through the delay if nothing was running.
    m->holdValue = presentation(running, restValue, now).value;
    // Without a delay the old motion is never sampled again, so it is not kept.
    if (m->start > now)
        m->previous = running;
    // Sampled at the start, not at now, so that the handover has no jump. If a linear run from 0
    // to 100 over 1 is at 0.2 and the delay is 0.3, the new motion begins at 0.5 from 50.
    const MotionSample from = presentation(running, restValue, m->start);
    if (animation.isSpring()) {
        m->kind = Motion::Kind::Spring;
        m->spring = SpringMotion(animation.springParameters(), from.value, target, from.velocity);
        m->end = m->start + m->spring.settlingTime();
    } else {
        m->kind = Motion::Kind::Curve;
        m->curve = animation.timingCurveValue();
        // A curve takes over the value but not the velocity, so the speed may change abruptly
        // where a spring's would not.
        m->from = from.value;
        m->duration = animation.duration();
        // Repeating needs a positive duration, since sample() divides by it with no end to stop
        // it. With duration 0 the motion is over at its start.
        m->repeats = animation.repeatsForever() && m->duration > 0;
        m->autoreverses = animation.autoreverses();
        // With an infinite end onFrame never finishes the motion; it runs until another change or
        // stop() replaces it.
        m->end = m->repeats ? std::numeric_limits<double>::infinity() : m->start + m->duration;
    }
    return m;
}

// Starts at once and ignores what was running, so the shown value may jump to the track's first
// value.
std::shared_ptr<Motion> makeKeyframeMotion(const KeyframeTrack &track, double now)
{
    auto m = std::make_shared<Motion>();
    m->kind = Motion::Kind::Keyframes;
    m->start = now;
    m->end = now + track.totalDuration();
    m->target = track.finalValue();
    m->holdValue = track.initialValue();
    m->track = track;
    return m;
}

double schedulerNow()
{
    return Scheduler::instance().now();
}

} // namespace

// ---------------------------------------------------------------- AnimatedValue

AnimatedValue::AnimatedValue(double initial, QObject *parent)
    : QObject(parent)
    , m_target(std::isfinite(initial) ? initial : 0)
    , m_restValue(m_target)
{
}

AnimatedValue::~AnimatedValue()
{
    // The ticker's callback captures this, so it must not outlive the object.
    FrameTicker::instance().remove(this);
}

double AnimatedValue::value() const
{
    return presentation(m_motion, m_restValue, schedulerNow()).value;
}

double AnimatedValue::velocity() const
{
    return presentation(m_motion, m_restValue, schedulerNow()).velocity;
}

void AnimatedValue::setWithoutAnimation(double v)
{
    if (!std::isfinite(v) || v == m_target)
        return;
    // Both are read before the reset below, which would make them report the new state.
    const double shown = value();
    const bool wasAnimating = isAnimating();
    m_target = v;
    m_restValue = v;
    m_motion.reset();
    m_lastAnimation = Animation::none();
    m_lastWasKeyframes = false;
    // Unsubscribed before the signals, so that a slot which starts a new animation keeps its
    // subscription.
    FrameTicker::instance().remove(this);
    if (shown != v)
        emit changed(v);
    if (wasAnimating)
        emit settled(v);
}

void AnimatedValue::set(double v, const Animation &animation)
{
    if (animation.isNone()) {
        setWithoutAnimation(v);
        return;
    }
    if (!std::isfinite(v) || v == m_target)
        return;
    const double now = schedulerNow();
    m_target = v;
    m_lastAnimation = animation;
    m_lastWasKeyframes = false;
    // makeMotion reads the old m_motion before startMotion replaces it. Nothing is emitted here;
    // the frames report the movement.
    startMotion(makeMotion(m_motion, m_restValue, now, v, animation));
}

// Unlike set(), this does not compare targets, so playing the same track again restarts it.
void AnimatedValue::play(const KeyframeTrack &track)
{
    const double shown = value();
    m_target = track.finalValue();
    m_lastAnimation = Animation::none();
    m_lastWasKeyframes = true;
    startMotion(makeKeyframeMotion(track, schedulerNow()));
    // The jump to the first value is reported now, because startMotion has already recorded it as
    // emitted and the next frame would see no difference.
    if (value() != shown)
        emit changed(value());
}

void AnimatedValue::stop()
{
    if (!m_motion)
        return;
    // Must be read before the reset, after which value() falls back to the old rest value.
    const double v = value();
    m_motion.reset();
    m_restValue = v;
    m_target = v;
    FrameTicker::instance().remove(this);
    emit settled(v);
}

void AnimatedValue::startMotion(std::shared_ptr<detail::Motion> motion)
{
    m_motion = std::move(motion);
    // Lets the first frame emit only if the value has moved since the start.
    m_lastEmitted = value();
    FrameTicker::instance().add(this, [this](double now) { onFrame(now); });
}

void AnimatedValue::onFrame(double now)
{
    if (!m_motion) {
        FrameTicker::instance().remove(this);
        return;
    }
    // The delay is over, so the replaced motion and its chain are released.
    if (now >= m_motion->start)
        m_motion->previous.reset();
    if (now >= m_motion->end) {
        // The rest value is set before the motion goes, so value() returns the target in the slots
        // below.
        m_restValue = m_target;
        m_motion.reset();
        FrameTicker::instance().remove(this);
        emit changed(m_target);
        emit settled(m_target);
        return;
    }
    const double v = m_motion->sample(now).value;
    if (v != m_lastEmitted) {
        m_lastEmitted = v;
        emit changed(v);
    }
}

// ---------------------------------------------------------------- AnimatedVector

AnimatedVector::AnimatedVector(QList<double> initial, QObject *parent)
    : QObject(parent)
{
    m_components.reserve(initial.size());
    for (double v : initial) {
        const double value = std::isfinite(v) ? v : 0;
        m_components.append({value, value, nullptr});
    }
}

AnimatedVector::~AnimatedVector()
{
    FrameTicker::instance().remove(this);
}

namespace {
// One number read from each component, in order.
template <typename Components, typename Read>
QList<double> eachComponent(const Components &components, Read read)
{
    QList<double> out;
    out.reserve(components.size());
    for (const auto &c : components)
        out.append(read(c));
    return out;
}
} // namespace

QList<double> AnimatedVector::value() const
{
    // One time for the whole list, so that the components belong to the same moment.
    const double now = schedulerNow();
    return eachComponent(m_components,
                         [now](const Component &c) { return presentation(c.motion, c.restValue, now).value; });
}

QList<double> AnimatedVector::velocity() const
{
    const double now = schedulerNow();
    return eachComponent(m_components,
                         [now](const Component &c) { return presentation(c.motion, c.restValue, now).velocity; });
}

QList<double> AnimatedVector::target() const
{
    return eachComponent(m_components, [](const Component &c) { return c.target; });
}

bool AnimatedVector::isAnimating() const
{
    for (const Component &c : m_components) {
        if (c.motion)
            return true;
    }
    return false;
}

QPointF AnimatedVector::pointValue() const
{
    const QList<double> v = value();
    return v.size() >= 2 ? QPointF(v[0], v[1]) : QPointF();
}

QSizeF AnimatedVector::sizeValue() const
{
    const QList<double> v = value();
    // With fewer than two components the result is an invalid size (-1 by -1), whereas pointValue
    // gives the origin.
    return v.size() >= 2 ? QSizeF(v[0], v[1]) : QSizeF();
}

// Judges the list as a whole, so a bad entry leaves every component untouched. A wrong length is
// logged; a non-finite number is refused silently.
static bool acceptable(const QList<double> &v, qsizetype size)
{
    if (v.size() != size) {
        qWarning() << "AnimatedVector: expected" << size << "components, got" << v.size();
        return false;
    }
    for (double x : v) {
        if (!std::isfinite(x))
            return false;
    }
    return true;
}

void AnimatedVector::setWithoutAnimation(const QList<double> &v)
{
    if (!acceptable(v, m_components.size()) || v == target())
        return;
    const QList<double> shown = value();
    const bool wasAnimating = isAnimating();
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        Component &c = m_components[i];
        if (c.target == v[i])
            continue; // an unchanged component keeps whatever it was doing
        c.target = v[i];
        c.restValue = v[i];
        c.motion.reset();
    }
    m_lastAnimation = Animation::none();
    m_lastWasKeyframes = false;
    // Components that were not changed may still be moving and need the frames.
    if (!isAnimating())
        FrameTicker::instance().remove(this);
    if (value() != shown)
        emit changed();
    // Settles only if this call ended the last motion. If x jumps while y still runs, settled()
    // comes later, from onFrame.
    if (wasAnimating && !isAnimating())
        emit settled();
}

void AnimatedVector::set(const QList<double> &v, const Animation &animation)
{
    if (animation.isNone()) {
        setWithoutAnimation(v);
        return;
    }
    if (!acceptable(v, m_components.size()) || v == target())
        return;
    // Shared by all components, so that those changed together start and end on the same clock.
    const double now = schedulerNow();
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        Component &c = m_components[i];
        if (c.target == v[i])
            continue;
        c.motion = makeMotion(c.motion, c.restValue, now, v[i], animation);
        c.target = v[i];
    }
    m_lastAnimation = animation;
    m_lastWasKeyframes = false;
    subscribe();
}

void AnimatedVector::play(const std::vector<KeyframeTrack> &tracks)
{
    if (qsizetype(tracks.size()) != m_components.size()) {
        qWarning() << "AnimatedVector: expected" << m_components.size() << "tracks, got" << tracks.size();
        return;
    }
    const QList<double> shown = value();
    const double now = schedulerNow();
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        Component &c = m_components[i];
        // All components restart, even those whose target stays the same.
        c.motion = makeKeyframeMotion(tracks[std::size_t(i)], now);
        c.target = c.motion->target;
    }
    m_lastAnimation = Animation::none();
    m_lastWasKeyframes = true;
    subscribe();
    if (value() != shown)
        emit changed();
}

void AnimatedVector::stop()
{
    if (!isAnimating())
        return;
    // Taken for all components first, so that the whole vector freezes at one moment.
    const QList<double> shown = value();
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        Component &c = m_components[i];
        c.motion.reset();
        c.restValue = shown[i];
        c.target = shown[i];
    }
    FrameTicker::instance().remove(this);
    emit settled();
}

void AnimatedVector::subscribe()
{
    m_lastEmitted = value();
    FrameTicker::instance().add(this, [this](double now) { onFrame(now); });
}

void AnimatedVector::onFrame(double now)
{
    // Stays false when the last motion has ended in this frame; a component that lands earlier
    // just rests, without a signal of its own.
    bool moving = false;
    for (Component &c : m_components) {
        if (!c.motion)
            continue;
        if (now >= c.motion->start)
            c.motion->previous.reset();
        if (now >= c.motion->end) {
            c.restValue = c.target;
            c.motion.reset();
        } else {
            moving = true;
        }
    }
    const QList<double> v = value();
    // The last frame emits even if the value did not differ, so that changed() comes before
    // settled().
    if (v != m_lastEmitted || !moving) {
        m_lastEmitted = v;
        emit changed();
    }
    if (!moving) {
        FrameTicker::instance().remove(this);
        emit settled();
    }
}
