/*
 * Draws and drives a horizontal slider whose number moves along a stepped or stepless range. The
 * grid part is pure arithmetic between values and positions; the widget holds the current value
 * and turns mouse, key and accessibility input into candidates from that grid. Drags and key steps
 * pass through one write step, which drops negligible changes, stores the value and then emits the
 * edit signal. Painting and mouse handling share one horizontal origin, the track's left edge, set
 * in from the widget's edge by the overhang.
 */
#include "kit/settings/AppleSettingsSlider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/Theme.h"

// MARK: - Grid

double SettingsSliderGrid::span() const
{
    // The floor keeps the divisions by the span finite when the range is empty or reversed.
    return std::max(upper - lower, 0.0001);
}

// Dots are given only when the step divides the range into 2 to 8 nearly whole parts, one more dot
// than parts: 0 to 1 by 0.25 gives 5 dots, while by 0.1 it gives 10 parts and so none.
std::optional<int> SettingsSliderGrid::tickCount() const
{
    if (!(step > 0))
        return std::nullopt;
    const double n = span() / step;
    const double r = std::round(n);
    if (std::abs(n - r) < 0.01 && r >= 2 && r <= 8)
        return int(r) + 1;
    return std::nullopt;
}

double SettingsSliderGrid::normalized(double value) const
{
    return std::clamp((value - lower) / span(), 0.0, 1.0);
}

double SettingsSliderGrid::clamped(double value) const
{
    // Unlike std::clamp, this order of min and max is defined for a reversed range too, where it
    // gives `upper`.
    return std::min(std::max(value, lower), upper);
}

double SettingsSliderGrid::roundedToFourDecimals(double x)
{
    // Strips binary noise from step arithmetic, so 3 × 0.1 becomes 0.3 rather than a hair more.
    return std::round(x * 10000.0) / 10000.0;
}

double SettingsSliderGrid::snap(double value) const
{
    const double c = clamped(value);
    if (!(step > 0))
        return c;
    // Steps are counted from `lower`, not from zero. Rounding can land past the end, hence the
    // second clamp: on 0 to 1 by 0.4, the value 1 is 2.5 steps, rounds to 3 and gives 1.2, which
    // is brought back to 1.
    const double s = roundedToFourDecimals(lower + step * std::round((c - lower) / step));
    return clamped(s);
}

// A value on the grid moves one whole step; one between steps moves only to the next grid line in
// that direction. With steps of 0.25 from 0, 0.5 goes up to 0.75, but 0.3 goes up to 0.5 or down
// to 0.25. A direction of 0 counts as up.
double SettingsSliderGrid::stepped(double value, int direction) const
{
    const double d = direction >= 0 ? 1.0 : -1.0;
    double target;
    if (step > 0) {
        const double m = (value - lower) / step;
        if (std::abs(m - std::round(m)) <= 0.01)
            target = lower + step * (std::round(m) + d);
        else
            target = lower + step * (d > 0 ? std::ceil(m) : std::floor(m));
    } else {
        // Without a step, one press moves a hundredth of the range.
        target = value + d * span() / 100.0;
    }
    return roundedToFourDecimals(clamped(target));
}

// `x` is measured from the track's left edge and is where the thumb's centre should go; taking off
// half the thumb gives its left edge, which travels `usableWidth`. With a thumb of 20 and a usable
// width of 180, x = 100 gives 90 / 180, the middle of the range.
double SettingsSliderGrid::valueAt(double x, double usableWidth, double thumb) const
{
    const double w = std::max(usableWidth, 1.0);
    const double a = std::clamp(x - thumb / 2.0, 0.0, w);
    return snap(lower + (a / w) * span());
}

bool SettingsSliderGrid::shouldWrite(double current, double candidate)
{
    // A difference of exactly 0.00001 often comes out a hair larger in
    // binary; the allowance keeps it below the threshold.
    return std::abs(candidate - current) > writeThreshold + 1e-12;
}

// MARK: - Accessibility

namespace {

// QAccessibleWidget already provides the action interface.
class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(AppleSettingsSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the value interface is a second base,
        // so its address differs from that of the object's first base.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return slider()->grid().upper; }
    QVariant minimumValue() const override { return slider()->grid().lower; }
    QVariant minimumStepSize() const override { return slider()->grid().step; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override
    {
        if (!slider()->isEnabled())
            return;
        if (name == increaseAction())
            slider()->increment();
        else if (name == decreaseAction())
            slider()->decrement();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    AppleSettingsSlider *slider() const { return static_cast<AppleSettingsSlider *>(widget()); }
};

QAccessibleInterface *sliderAccessibleFactory(const QString &, QObject *object)
{
    // Null for other objects lets Qt go on to its other factories.
    if (auto *slider = qobject_cast<AppleSettingsSlider *>(object))
        return new SliderAccessible(slider);
    return nullptr;
}

} // namespace

// MARK: - Slider

AppleSettingsSlider::AppleSettingsSlider(double value, double lower, double upper, double step, double trackWidth,
                                         QWidget *parent)
    : QWidget(parent), m_grid{lower, upper, step}, m_value(value), m_trackWidth(trackWidth)
{
    // The static local installs the factory once per process, when the first slider is made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sliderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(toolTipText());
    setAttribute(Qt::WA_Hover);
}

AppleSettingsSlider::~AppleSettingsSlider() = default;

QString AppleSettingsSlider::toolTipText()
{
    return QStringLiteral("拖动滑块，或选中后按住键盘 ↑ / ↓ 方向键微调");
}

// Stores the value as given, neither clamped nor snapped, and does not emit `valueEdited`, so an
// owner can push a value in without getting it back as an edit.
void AppleSettingsSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void AppleSettingsSlider::setRange(double lower, double upper, double step)
{
    // The current value stays as it is even if it now lies outside the range; the next step or
    // drag brings it inside.
    m_grid = {lower, upper, step};
    update();
}

void AppleSettingsSlider::setTrackWidth(double width)
{
    if (width == m_trackWidth)
        return;
    m_trackWidth = width;
    // The size hint depends on the track width and the size policy is fixed, so the layout has to
    // ask again.
    updateGeometry();
    update();
}

QSize AppleSettingsSlider::sizeHint() const
{
    return {int(std::ceil(m_trackWidth + 2 * overhang)), int(controlHeight)};
}

double AppleSettingsSlider::usableWidth() const
{
    // The distance the thumb's left edge can travel; at least 1, so a track narrower than the
    // thumb still gives a usable divisor.
    return std::max(m_trackWidth - thumbSize, 1.0);
}

double AppleSettingsSlider::thumbOffset() const
{
    return normalizedValue() * usableWidth();
}

void AppleSettingsSlider::write(double candidate)
{
    // While a drag stays within one step its candidates equal the current value, so no repeated
    // signals go out.
    if (!SettingsSliderGrid::shouldWrite(m_value, candidate))
        return;
    // Stored before the signal, so a receiver that reads the slider sees the new value.
    setValue(candidate);
    emit valueEdited(candidate);
}

void AppleSettingsSlider::stepValue(int direction)
{
    write(m_grid.stepped(m_value, direction));
}

void AppleSettingsSlider::updateValue(double x)
{
    write(m_grid.valueAt(x, usableWidth(), thumbSize));
}

void AppleSettingsSlider::setFocused(bool focused)
{
    // Focus events and the explicit calls after `clearFocus()` may both report the same change;
    // this guard lets only the first one emit.
    if (focused == m_focused)
        return;
    m_focused = focused;
    update();
    emit focusChanged(focused);
}

void AppleSettingsSlider::dragChanged(double x)
{
    if (!isEnabled())
        return;
    if (!m_focused)
        setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    updateValue(x);
    // Needed even when the value did not change, because the thumb is drawn larger while dragged.
    update();
}

void AppleSettingsSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    dragChanged(event->position().x() - overhang);
}

void AppleSettingsSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button of its own, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    dragChanged(event->position().x() - overhang);
}

void AppleSettingsSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isEnabled()) {
        updateValue(event->position().x() - overhang);
        m_dragging = false;
        update();
    }
}

void AppleSettingsSlider::keyPressEvent(QKeyEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepValue(+1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepValue(-1);
        break;
    case Qt::Key_Escape:
        clearFocus();
        setFocused(false);
        break;
    default:
        // Unhandled keys are left to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void AppleSettingsSlider::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    setFocused(true);
}

void AppleSettingsSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    setFocused(false);
}

void AppleSettingsSlider::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Only an enabled slider takes focus.
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        if (!isEnabled()) {
            // The release handler leaves the drag flag alone on a disabled slider, so a drag cut
            // short by disabling has to end here.
            m_dragging = false;
            if (hasFocus())
                clearFocus();
            setFocused(false);
        }
        update();
    }
    QWidget::changeEvent(event);
}

QColor AppleSettingsSlider::tickColor(int index, int total, bool dark) const
{
    // Dots the value has reached lie on the accent fill and are light; the rest contrast with the
    // bare track. Of 5 dots, the one at index 2 sits at 0.5 and turns light once the value is
    // halfway.
    const double position = double(index) / double(std::max(total - 1, 1));
    if (normalizedValue() >= position)
        return whiteColor(0.65);
    return dark ? whiteColor(0.28) : blackColor(0.20);
}

void AppleSettingsSlider::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    const bool ringShown = m_focused && isEnabled();
    const QColor accent = AppColor::accent().resolve(style);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(overhang, 0);
    const double midY = controlHeight / 2.0;

    // Track.
    const QRectF track(0, midY - trackHeight / 2, m_trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? whiteColor(0.16) : blackColor(0.10));
    painter.drawPath(Painting::capsule(track));

    // Fill up to the thumb's centre.
    const double centre = thumbSize / 2.0 + thumbOffset();
    // At least as wide as it is high, so the capsule keeps its round ends; the inner max keeps the
    // clamp's bounds in order on a very short track.
    const double fillWidth = std::clamp(centre, trackHeight, std::max(m_trackWidth, trackHeight));
    painter.setBrush(accent);
    painter.drawPath(Painting::capsule(QRectF(0, track.top(), fillWidth, trackHeight)));

    // Ticks: the first and last dots sit under the thumb centre at the ends.
    if (const std::optional<int> ticks = m_grid.tickCount()) {
        constexpr double dot = 2.5;
        // 1.25 is half a dot, which puts the first dot's centre at half a thumb. With a track of
        // 200, a thumb of 20 and 5 dots, the inset is 8.75 and the gap 42.5, so centres fall at
        // 10, 55, 100, 145 and 190, just where the thumb's centre rests at each step.
        const double inset = thumbSize / 2.0 - 1.25;
        const double available = m_trackWidth - 2 * inset - dot * *ticks;
        const double gap = *ticks > 1 ? std::max(available, 0.0) / (*ticks - 1) : 0;
        for (int i = 0; i < *ticks; ++i) {
            painter.setBrush(tickColor(i, *ticks, dark));
            painter.drawEllipse(QRectF(inset + i * (dot + gap), midY - dot / 2, dot, dot));
        }
    }

    // Thumb, scaled about its centre while dragged.
    const QRectF thumb(thumbOffset(), midY - thumbSize / 2, thumbSize, thumbSize);
    painter.save();
    if (m_dragging) {
        painter.translate(thumb.center());
        painter.scale(1.07, 1.07);
        painter.translate(-thumb.center());
    }
    if (ringShown) {
        QPen ring(withOpacity(accent, 0.42), 2.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A stroke centred on the circle of the ring frame.
        painter.drawEllipse(thumb.adjusted(-2, -2, 2, 2));
        // Otherwise the ring's pen would also outline the thumb's disc drawn below.
        painter.setPen(Qt::NoPen);
    }
    const Painting::Shadow shadow = m_dragging ? Painting::Shadow{blackColor(0.24), 2.5, QPointF(0, 0.9)}
                                               : Painting::Shadow{blackColor(0.16), 1.6, QPointF(0, 0.9)};
    Painting::drawShadow(painter, thumb, -1, shadow);
    painter.setBrush(whiteColor());
    painter.drawEllipse(thumb);
    if (ringShown)
        Painting::strokeCapsuleInside(painter, thumb, withOpacity(accent, 0.75), 1.0);
    else
        Painting::strokeCapsuleInside(painter, thumb, dark ? blackColor(0.22) : blackColor(0.14), 0.6);
    painter.restore();
}
