/*
 * Turns a trigger change into one play of three keyframe tracks, and offers the spring maths
 * behind them as static functions. The timing's total sets a shared spring response, from which
 * the width and height springs and their start velocities follow; the morph spring depends on the
 * phase lengths instead. One animated vector holds the current progress values and its changes are
 * passed on as valueChanged. Initial value, timing and bounce must be set before the trigger,
 * since a play reads them only as it starts.
 */
#include "island/views/IslandOpeningKeyframeAnimator.h"

#include "foundation/AnimatedValue.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QList<double> components(const IslandShellAnimationState &state)
{
    // The order width, height, morph is shared by value(), tracks() and sample(), which all go by
    // index; change it in all of them or in none.
    return {state.widthProgress, state.heightProgress, state.morphProgress};
}

} // namespace

IslandOpeningKeyframeAnimator::IslandOpeningKeyframeAnimator(QObject *parent)
    : QObject(parent)
    , m_value(new AnimatedVector(components(IslandShellAnimationState::closed()), this))
{
    connect(m_value, &AnimatedVector::changed, this, &IslandOpeningKeyframeAnimator::valueChanged);
}

IslandOpeningKeyframeAnimator::~IslandOpeningKeyframeAnimator() = default;

void IslandOpeningKeyframeAnimator::setInitialValue(const IslandShellAnimationState &value)
{
    m_initialValue = value;
    // Once a play has begun, the new state is only stored, so a running or finished opening does
    // not jump back to its start.
    if (!m_hasPlayed && !(value == this->value())) {
        m_value->setWithoutAnimation(components(value));
    }
}

void IslandOpeningKeyframeAnimator::setTrigger(int trigger)
{
    // Setting the same trigger again is ignored, so repeated updates from a view do not restart
    // the opening.
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    // Set before the play starts, so a listener that sets the initial value in response no longer
    // overwrites the animated one.
    m_hasPlayed = true;
    const std::array<KeyframeTrack, 3> t = tracks(m_initialValue, m_timing, m_bounce);
    m_value->play(std::vector<KeyframeTrack>(t.begin(), t.end()));
    emit valueChanged();
}

IslandShellAnimationState IslandOpeningKeyframeAnimator::value() const
{
    const QList<double> v = m_value->value();
    return {v.at(0), v.at(1), v.at(2)};
}

bool IslandOpeningKeyframeAnimator::isPlaying() const
{
    return m_value->isAnimating();
}

double IslandOpeningKeyframeAnimator::widthDampingRatio(IslandBounceLevel bounce)
{
    switch (bounce) {
    case IslandBounceLevel::subtle: return 0.8152637502528736;
    case IslandBounceLevel::standard: return 0.7512230297658895;
    case IslandBounceLevel::lively: return 0.6974630992433437;
    }
    // Reached only by a value outside the enumerators; it gets the standard ratio.
    return 0.7512230297658895;
}

double IslandOpeningKeyframeAnimator::heightOvershoot(IslandBounceLevel bounce)
{
    switch (bounce) {
    case IslandBounceLevel::subtle: return 0.008;
    case IslandBounceLevel::standard: return 0.019;
    case IslandBounceLevel::lively: return 0.034;
    }
    return 0.019;
}

double IslandOpeningKeyframeAnimator::heightDampingRatio(IslandBounceLevel bounce)
{
    // An overshoot below 1 has a negative logarithm, hence the minus sign in the result. For
    // standard, ln 0.019 ≈ −3.963, giving 3.963 / √(15.71 + 9.87) ≈ 0.784. An overshoot of 0 has
    // no finite logarithm, so keep the values above it.
    const double l = std::log(heightOvershoot(bounce));
    return -l / std::sqrt(l * l + std::numbers::pi * std::numbers::pi);
}

double IslandOpeningKeyframeAnimator::springResponse(const ShellOpenTiming &timing)
{
    // A total of 0.78 gives 0.4368. Totals below about 0.464 stay at 0.26 and those above about
    // 0.857 at 0.48.
    return std::clamp(0.56 * timing.total(), 0.26, 0.48);
}

SpringParameters IslandOpeningKeyframeAnimator::widthSpring(const ShellOpenTiming &timing, IslandBounceLevel bounce)
{
    return {0.96 * springResponse(timing), widthDampingRatio(bounce), 0};
}

SpringParameters IslandOpeningKeyframeAnimator::heightSpring(const ShellOpenTiming &timing, IslandBounceLevel bounce)
{
    return {springResponse(timing), heightDampingRatio(bounce), 0};
}

SpringParameters IslandOpeningKeyframeAnimator::morphSpring(const ShellOpenTiming &timing)
{
    return SpringParameters::fromSettlingDuration(timing.expansion + timing.rebound, 1.0, 0.001);
}

double IslandOpeningKeyframeAnimator::widthStartVelocity(const IslandShellAnimationState &initial,
                                                         const ShellOpenTiming &timing)
{
    // The divisor must match the response in widthSpring. Starting from 0 with a total of 0.78,
    // this is 1 / 0.4193 ≈ 2.385, so the start velocity is about 0.238.
    const double v = (1 - initial.widthProgress) / (0.96 * springResponse(timing));
    return std::max(v, 0.0) * 0.1;
}

double IslandOpeningKeyframeAnimator::heightStartVelocity(const IslandShellAnimationState &initial,
                                                          const ShellOpenTiming &timing)
{
    const double v = (1 - initial.heightProgress) / springResponse(timing);
    // A start already past 1 would give a negative velocity; it is held at 0 instead.
    return std::max(v, 0.0) * 0.08;
}

std::array<KeyframeTrack, 3> IslandOpeningKeyframeAnimator::tracks(const IslandShellAnimationState &initial,
                                                                   const ShellOpenTiming &timing,
                                                                   IslandBounceLevel bounce)
{
    const double total = timing.total();
    KeyframeTrack width(initial.widthProgress);
    width.spring(1.0, total, widthSpring(timing, bounce), widthStartVelocity(initial, timing));
    KeyframeTrack height(initial.heightProgress);
    height.spring(1.0, total, heightSpring(timing, bounce), heightStartVelocity(initial, timing));
    KeyframeTrack morph(initial.morphProgress);
    morph.spring(1.0, timing.expansion + timing.rebound, morphSpring(timing), 0.0);
    // Holds the morph at 1 while the other two springs finish. With islandTiming(0.59) the morph
    // spring takes 0.61 × 0.78 ≈ 0.476 s and this hold the remaining 0.304 s.
    morph.linear(1.0, timing.recovery + timing.settle);
    return {width, height, morph};
}

IslandShellAnimationState IslandOpeningKeyframeAnimator::sample(const std::array<KeyframeTrack, 3> &tracks, double t)
{
    return {tracks[0].value(t), tracks[1].value(t), tracks[2].value(t)};
}

IslandDesignTokens::ShellOpenTiming IslandOpeningKeyframeAnimator::islandTiming(double openSpeed)
{
    return ShellOpenTiming::islandOpening(IslandMotionTiming::openingDuration(openSpeed));
}

IslandDesignTokens::ShellOpenTiming IslandOpeningKeyframeAnimator::fileDropTiming(double openSpeed)
{
    // At an openSpeed of 0.59 the total is 0.48, so the spring response is 0.2688, just above its
    // lower limit.
    return ShellOpenTiming::fileDropOpening(IslandMotionTiming::fileDropOpeningDuration(openSpeed));
}
