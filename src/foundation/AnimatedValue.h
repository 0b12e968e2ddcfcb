#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include "foundation/Animation.h"

#include <memory>

namespace detail {
struct Motion;
}

// One animated number: the target (the model value a change sets) and the
// presentation value (what is shown now, sampled at Scheduler::now()).
//
// - `setWithoutAnimation(v)`: target and presentation jump to v at once,
//   cancelling any running motion; `changed()` is emitted (when v differs
//   from what was shown) and, when a motion was running, `settled()`.
// - Assigning the current target does nothing, with or without animation:
//   a motion already heading there runs on (the model value did not change).
//   Non-finite values are ignored.
// - `set(v, animation)`: the target becomes v and the presentation moves
//   there with `animation`. A spring starts from the current presentation
//   value and velocity (so retargeting keeps momentum); a curve starts from
//   the current presentation value. A delay lets the running motion go on
//   until the new one starts. `Animation::none()` is the same as
//   `setWithoutAnimation`.
// - `play(track)`: plays a keyframe track from its initial value; the target
//   becomes the track's final value.
//
// While it moves the value is subscribed to FrameTicker and emits
// `changed()` on every frame on which the shown value differs; on the first
// frame at or after the motion's end (a spring's settling time, a curve's
// duration, a track's total duration, each after the delay) it lands
// exactly on the target, emits `changed()` and then `settled()` once.
// `value()` is exact at any moment, between frames too. Main thread only.
class AnimatedValue final : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(double initial = 0, QObject *parent = nullptr);
    ~AnimatedValue() override;

    double value() const;    // presentation value now
    double velocity() const; // presentation velocity now
    double target() const { return m_target; }

    void setWithoutAnimation(double v);
    void set(double v, const Animation &animation);
    void play(const KeyframeTrack &track);
    // Freezes the presentation where it is now; the target becomes that value.
    void stop();

    bool isAnimating() const { return m_motion != nullptr; }
    // The animation of the last change (none after setWithoutAnimation; a
    // keyframe play reports none as well, see `lastChangeWasKeyframes()`).
    const Animation &lastAnimation() const { return m_lastAnimation; }
    bool lastChangeWasKeyframes() const { return m_lastWasKeyframes; }

signals:
    void changed(double value);
    void settled(double value);

private:
    void startMotion(std::shared_ptr<detail::Motion> motion);
    void onFrame(double now);

    double m_target = 0;
    double m_restValue = 0;
    double m_lastEmitted = 0;
    std::shared_ptr<detail::Motion> m_motion;
    Animation m_lastAnimation;
    bool m_lastWasKeyframes = false;
};

// A fixed number of animated components that change together (a point, a
// size, a three-part progress state). Each component follows the rules of
// AnimatedValue on its own: `set()` starts the animation on the components
// whose target changes (the others keep what they were doing), `play()`
// gives every component its own keyframe track. `changed()` is emitted at
// most once per frame and `settled()` once when the last component rests.
class AnimatedVector final : public QObject {
    Q_OBJECT
public:
    explicit AnimatedVector(QList<double> initial, QObject *parent = nullptr);
    ~AnimatedVector() override;

    qsizetype size() const { return m_components.size(); }
    QList<double> value() const;
    QList<double> velocity() const;
    QList<double> target() const;

    // Lists of another length than size() are ignored (with a warning).
    void setWithoutAnimation(const QList<double> &v);
    void set(const QList<double> &v, const Animation &animation);
    void play(const std::vector<KeyframeTrack> &tracks);
    void stop();

    bool isAnimating() const;
    const Animation &lastAnimation() const { return m_lastAnimation; }
    bool lastChangeWasKeyframes() const { return m_lastWasKeyframes; }

    // Conveniences for two-component vectors.
    QPointF pointValue() const;
    QSizeF sizeValue() const;

signals:
    void changed();
    void settled();

private:
    void onFrame(double now);
    void subscribe();

    struct Component {
        double target = 0;
        double restValue = 0;
        std::shared_ptr<detail::Motion> motion;
    };
    QList<Component> m_components;
    QList<double> m_lastEmitted;
    Animation m_lastAnimation;
    bool m_lastWasKeyframes = false;
};
