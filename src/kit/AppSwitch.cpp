/*
 * Implements an animated capsule switch on top of Qt's checkable button. The button owns the
 * checked state, while two animated values, one for the knob and one for the press, drive the
 * drawing and request a repaint whenever they change. Each change of state arrives through the
 * toggled signal, where a flag set only during a click decides between a spring and a jump. The
 * same handler tells assistive technology about the change. Painting reads both animated values,
 * so colours, knob position and squash follow the animation rather than the checked state.
 */
#include "kit/AppSwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"

QColor AppSwitchToggleStyle::trackColor(bool isOn, bool hovered, ColorScheme scheme)
{
    if (isOn)
        return withOpacity(AppColor::accent().resolve(scheme), hovered ? 0.9 : 1.0);
    if (scheme == ColorScheme::dark)
        return whiteColor(hovered ? 0.24 : 0.17);
    return blackColor(hovered ? 0.18 : 0.13);
}

QColor AppSwitchToggleStyle::trackBorderColor(bool isOn, ColorScheme scheme)
{
    if (isOn)
        return blackColor(0.08);
    return scheme == ColorScheme::dark ? whiteColor(0.10) : blackColor(0.08);
}

Animation AppSwitchToggleStyle::toggleAnimation(bool reduceMotion)
{
    return reduceMotion ? Animation::none() : Animation::spring(0.22, 0.86, 0);
}

QString AppSwitchToggleStyle::accessibilityValue(bool isOn)
{
    return isOn ? QStringLiteral("已开启") : QStringLiteral("已关闭");
}

Animation AppSwitchButtonStyle::pressAnimation(bool reduceMotion)
{
    return reduceMotion ? Animation::none() : Animation::spring(0.18, 0.85, 0);
}

namespace {

// Gives screen readers the switch's value as text and its on state.
class AppSwitchAccessible final : public QAccessibleWidget {
public:
    explicit AppSwitchAccessible(AppSwitch *widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override
    {
        // Only the value text is replaced; name, description and the rest come from the base
        // class.
        if (t == QAccessible::Value)
            return AppSwitchToggleStyle::accessibilityValue(toggle()->isChecked());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->isChecked();
        return s;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        // Goes through click(), so a screen reader's toggle takes the same path as a mouse click,
        // spring included.
        if (name == toggleAction() && toggle()->isEnabled())
            toggle()->click();
    }

private:
    // The cast holds because the constructor accepts nothing but an AppSwitch.
    AppSwitch *toggle() const { return static_cast<AppSwitch *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    // Accessibility asks this factory about objects of other classes too. Returning null for them
    // lets Qt try its other factories.
    if (auto *toggle = qobject_cast<AppSwitch *>(object))
        return new AppSwitchAccessible(toggle);
    return nullptr;
}

} // namespace

AppSwitch::AppSwitch(QWidget *parent)
    : HoverTracking(parent), m_knob(new AnimatedValue(0.0, this)), m_press(new AnimatedValue(0.0, this))
{
    // The static runs the installation once per process, however many switches are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setCheckable(true);
    // The switch takes keyboard focus by tabbing, but a click does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_knob, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_press, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // toggled fires for clicks and for setChecked alike, so the knob follows both.
    connect(this, &QAbstractButton::toggled, this, &AppSwitch::onToggled);
    connect(this, &QAbstractButton::pressed, this, [this] { onDownChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { onDownChanged(false); });
}

AppSwitch::~AppSwitch() = default;

QSize AppSwitch::sizeHint() const
{
    return {int(AppSwitchToggleStyle::width), int(AppSwitchToggleStyle::height)};
}

double AppSwitch::knobProgress() const
{
    return m_knob->value();
}

double AppSwitch::pressProgress() const
{
    return m_press->value();
}

void AppSwitch::setOnWithoutAnimation(bool on)
{
    // With the value unchanged, setChecked would emit nothing. The knob may still be in the middle
    // of a spring, so it is moved to its end position here.
    if (on == isChecked()) {
        m_knob->setWithoutAnimation(on ? 1.0 : 0.0);
        return;
    }
    setChecked(on); // onToggled sees no flip in progress: no spring
}

void AppSwitch::nextCheckState()
{
    // A click flips the value inside the toggle spring.
    m_flipping = true;
    // The base call changes the state and emits toggled before it returns, so onToggled runs while
    // the flag is set. The flag has to be cleared afterwards, or later outside updates would
    // animate as well.
    QAbstractButton::nextCheckState();
    m_flipping = false;
}

void AppSwitch::onToggled(bool on)
{
    const double target = on ? 1.0 : 0.0;
    if (m_flipping)
        m_knob->set(target, AppSwitchToggleStyle::toggleAnimation(KitStyle::of(this).reduceMotion));
    else
        m_knob->setWithoutAnimation(target);
    // The events are built only while an accessibility client is active.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event this marks which state changed, not its new value, so it is true
        // for switching off as well.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        QAccessibleValueChangeEvent valueEvent(this, AppSwitchToggleStyle::accessibilityValue(on));
        QAccessible::updateAccessibility(&valueEvent);
    }
    update();
}

void AppSwitch::onDownChanged(bool down)
{
    m_press->set(down ? 1.0 : 0.0, AppSwitchButtonStyle::pressAnimation(KitStyle::of(this).reduceMotion));
}

QRectF AppSwitch::trackRect() const
{
    const QRectF bounds(rect());
    // Centres the track at its fixed size even if the widget is larger: in a 48-wide widget it
    // starts 5 from the left.
    return {bounds.center().x() - AppSwitchToggleStyle::width / 2, bounds.center().y() - AppSwitchToggleStyle::height / 2,
            AppSwitchToggleStyle::width, AppSwitchToggleStyle::height};
}

bool AppSwitch::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel against the capsule, so the empty corners do not react. At 38
    // × 22, pixel (0, 0) tests (0.5, 0.5), about 14.8 from the centre of the left cap, whose
    // radius is 11.
    return Painting::capsule(trackRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void AppSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void AppSwitch::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const double progress = knobProgress();
    const double squash = pressProgress();
    const QRectF track = trackRect();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : AppSwitchToggleStyle::disabledOpacity);

    // Press squash about the centre.
    const double sx = 1.0 + (AppSwitchButtonStyle::pressedScaleX - 1.0) * squash;
    // Interpolates from 1 to the pressed scale: a squash of 0.5 gives 1.02 wide and 0.98 high.
    const double sy = 1.0 + (AppSwitchButtonStyle::pressedScaleY - 1.0) * squash;
    // Moving the centre to the origin, scaling and moving back keeps the centre in place.
    // Everything drawn after this, knob included, is squashed together.
    painter.translate(track.center());
    painter.scale(sx, sy);
    painter.translate(-track.center());

    // Colours move with the knob.
    const QColor trackColor = mixColor(AppSwitchToggleStyle::trackColor(false, isHovering(), style.colorScheme),
                                  AppSwitchToggleStyle::trackColor(true, isHovering(), style.colorScheme), progress);
    // Both end colours are worked out on each paint and mixed by knob progress, so a change of
    // hover or scheme during the slide shows at once.
    const QColor borderColor = mixColor(AppSwitchToggleStyle::trackBorderColor(false, style.colorScheme),
                                   AppSwitchToggleStyle::trackBorderColor(true, style.colorScheme), progress);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawPath(Painting::capsule(track));
    Painting::strokeCapsuleInside(painter, track, borderColor, AppSwitchToggleStyle::trackBorderWidth);

    // Knob.
    const double travel = AppSwitchToggleStyle::width - AppSwitchToggleStyle::knobDiameter - 2 * AppSwitchToggleStyle::knobPadding;
    // The travel is 38 - 18 - 2 × 2 = 16, so the knob's left edge runs from 2 to 18 within the
    // track and its right edge stops 2 short of the end.
    const QRectF knob(track.left() + AppSwitchToggleStyle::knobPadding + travel * progress,
                      track.top() + AppSwitchToggleStyle::knobPadding, AppSwitchToggleStyle::knobDiameter,
                      AppSwitchToggleStyle::knobDiameter);
    Painting::drawShadow(painter, knob, -1, {blackColor(0.18), 1.5, QPointF(0, 0.8)});
    painter.setBrush(whiteColor());
    painter.drawEllipse(knob);
}
