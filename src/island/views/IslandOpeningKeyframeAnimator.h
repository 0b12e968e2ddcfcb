#pragma once

#include "core/settings/SettingsEnums.h"
#include "foundation/Animation.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/model/IslandModelTypes.h"

#include <QObject>

#include <array>

class AnimatedVector;

// Plays the island's opening: width, height and outline morph progress each
// run from a start state to 1 on their own spring track. Width and height
// spring with the user's bounce and may pass 1 briefly; the outline morph is
// critically damped, done by the end of the rebound and then held at 1.
//
// Every change of `trigger` plays the three tracks once from the then
// current `initialValue`. Before the first play `value()` is the initial
// value; after a play it is the play's end value (1, 1, 1). The animator
// does not know what it animates: the shell (and the file-drop chooser)
// read `value()` on `valueChanged()`. Main thread only.
class IslandOpeningKeyframeAnimator final : public QObject {
    Q_OBJECT
public:
    using ShellOpenTiming = IslandDesignTokens::ShellOpenTiming;

    explicit IslandOpeningKeyframeAnimator(QObject *parent = nullptr);
    ~IslandOpeningKeyframeAnimator() override;

    IslandShellAnimationState initialValue() const { return m_initialValue; }
    // Takes effect at the next play (and as the value while none has played).
    void setInitialValue(const IslandShellAnimationState &value);
    const ShellOpenTiming &timing() const { return m_timing; }
    void setTiming(const ShellOpenTiming &timing) { m_timing = timing; }
    IslandBounceLevel bounce() const { return m_bounce; }
    void setBounce(IslandBounceLevel bounce) { m_bounce = bounce; }

    int trigger() const { return m_trigger; }
    // A different value plays the animation from the current initial value.
    void setTrigger(int trigger);
    // Takes `trigger` as the current value without playing (a new view
    // starts from the trigger it finds).
    void adoptTrigger(int trigger) { m_trigger = trigger; }

    IslandShellAnimationState value() const;
    bool isPlaying() const;
    bool hasPlayed() const { return m_hasPlayed; }

    // ---- the maths of one play ------------------------------------------------

    // The width spring's damping ratio: the ratio that overshoots by 1.2 %,
    // 2.8 % and 4.7 % for subtle, standard and lively.
    static double widthDampingRatio(IslandBounceLevel bounce);
    // The height spring's overshoot: 0.008, 0.019, 0.034.
    static double heightOvershoot(IslandBounceLevel bounce);
    // −ln x / √(ln² x + π²) of the overshoot x.
    static double heightDampingRatio(IslandBounceLevel bounce);

    // R = clamp(0.56 × T, 0.26, 0.48) for the timing's total T.
    static double springResponse(const ShellOpenTiming &timing);
    // Response 0.96 R with the width ratio of `bounce`.
    static SpringParameters widthSpring(const ShellOpenTiming &timing, IslandBounceLevel bounce);
    // Response R with the height ratio of `bounce`.
    static SpringParameters heightSpring(const ShellOpenTiming &timing, IslandBounceLevel bounce);
    // Critically damped, settled (within 0.001) after expansion + rebound.
    static SpringParameters morphSpring(const ShellOpenTiming &timing);
    // max((1 − w0) / (0.96 R), 0) × 0.1.
    static double widthStartVelocity(const IslandShellAnimationState &initial, const ShellOpenTiming &timing);
    // max((1 − h0) / R, 0) × 0.08.
    static double heightStartVelocity(const IslandShellAnimationState &initial, const ShellOpenTiming &timing);

    // The three tracks (width, height, morph) of a play from `initial`.
    static std::array<KeyframeTrack, 3> tracks(const IslandShellAnimationState &initial,
                                               const ShellOpenTiming &timing, IslandBounceLevel bounce);
    // The state t seconds into a play (the end value after it).
    static IslandShellAnimationState sample(const std::array<KeyframeTrack, 3> &tracks, double t);

    // The standard shell's timing for an open-speed setting: 0.49, 0.12,
    // 0.22 and 0.17 of T = clamp(openSpeed − 0.59 + 0.78, 0.69, 0.87).
    static ShellOpenTiming islandTiming(double openSpeed);
    // The file-drop chooser's: 0.55, 0.13, 0.18 and 0.14 of
    // T = clamp(openSpeed − 0.59 + 0.48, 0.39, 0.57).
    static ShellOpenTiming fileDropTiming(double openSpeed);

signals:
    void valueChanged();

private:
    AnimatedVector *m_value;
    IslandShellAnimationState m_initialValue;
    ShellOpenTiming m_timing = islandTiming(0.59);
    IslandBounceLevel m_bounce = IslandBounceLevel::standard;
    int m_trigger = 0;
    bool m_hasPlayed = false;
};
