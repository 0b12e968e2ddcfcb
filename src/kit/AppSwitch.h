#pragma once

#include <QAbstractButton>

#include "foundation/Animation.h"
#include "kit/HoverTracking.h"
#include "kit/Theme.h"

class AnimatedValue;

// The switch look: a 38 × 22 capsule track with an 18-point white knob.
struct AppSwitchToggleStyle {
    static constexpr double width = 38;
    static constexpr double height = 22;
    static constexpr double knobDiameter = 18;
    static constexpr double knobPadding = 2;
    static constexpr double trackBorderWidth = 0.6;
    static constexpr double disabledOpacity = 0.45;

    static QColor trackColor(bool isOn, bool hovered, ColorScheme scheme);
    static QColor trackBorderColor(bool isOn, ColorScheme scheme);
    // The spring that slides the knob when the value flips.
    static Animation toggleAnimation(bool reduceMotion);
    // The accessibility value: "已开启" or "已关闭".
    static QString accessibilityValue(bool isOn);
};

// The press squash of the switch: 1.04 wide and 0.96 high while pressed.
struct AppSwitchButtonStyle {
    static constexpr double pressedScaleX = 1.04;
    static constexpr double pressedScaleY = 0.96;
    static Animation pressAnimation(bool reduceMotion);
};

// A capsule switch bound to a checked state. Clicking flips it with a spring
// (no animation with reduce motion); a disabled switch is dimmed to 0.45 and
// ignores clicks. It draws no label: callers put a caption beside it.
class AppSwitch : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    explicit AppSwitch(QWidget *parent = nullptr);
    ~AppSwitch() override;

    // Sets the value from outside without the flip spring (a binding update).
    void setOnWithoutAnimation(bool on);

    // 0 = knob at the leading end (off), 1 = trailing (on), animated.
    double knobProgress() const;
    // 0 = at rest, 1 = fully squashed, animated.
    double pressProgress() const;
    const AnimatedValue &knob() const { return *m_knob; }
    const AnimatedValue &press() const { return *m_press; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;
    void changeEvent(QEvent *event) override;

private:
    void onToggled(bool on);
    void onDownChanged(bool down);
    QRectF trackRect() const;

    bool m_flipping = false;
    AnimatedValue *m_knob = nullptr;
    AnimatedValue *m_press = nullptr;
};
