/*
 * Turns one animated visibility into opacity, scale and vertical offset for a graphics effect on a
 * widget. setVisible flips a flag and starts the animation; changes of the animated value reach
 * the effect through apply, and the effect recomputes its look from visibility, opacity and reduce
 * motion together. Pointer handling follows the flag, not the animated value.
 */
#include "island/views/IslandContentMaterialization.h"

#include "foundation/AnimatedValue.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Clamping alone would let NaN through; non-finite input becomes 0, which hides the content.
double unit(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

IslandContentMaterializationEffect::IslandContentMaterializationEffect(QObject *parent)
    : ScaleFadeEffect(parent)
{
    // A spring may carry the visibility a little past either end.
    setReach(QMarginsF(0, hiddenOffset, 0, 2 * hiddenOffset));
    // Sets the first look here, as the setters return early when given the default values.
    apply();
}

void IslandContentMaterializationEffect::setVisibility(double visibility)
{
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    apply();
}

void IslandContentMaterializationEffect::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    apply(true);
}

void IslandContentMaterializationEffect::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    apply();
}

void IslandContentMaterializationEffect::apply(bool forceRepaint)
{
    setLook(opacityFor(m_visibility, m_opacity), scaleFor(m_visibility, m_reduceMotion),
            offsetFor(m_visibility, m_reduceMotion), forceRepaint);
}

double IslandContentMaterializationEffect::opacityFor(double visibility, double opacity)
{
    return unit(visibility) * unit(opacity);
}

// Not clamped, unlike the opacity, so a spring's overshoot stays visible as movement: a visibility
// of 1.1 gives scale 1.003 and an offset of -0.5.
double IslandContentMaterializationEffect::scaleFor(double visibility, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    const double v = std::isfinite(visibility) ? visibility : 0;
    return hiddenScale + (1 - hiddenScale) * v;
}

double IslandContentMaterializationEffect::offsetFor(double visibility, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    const double v = std::isfinite(visibility) ? visibility : 0;
    return hiddenOffset * (1 - v);
}

// The target is the parent of both this object and the effect. The effect is held by a QPointer
// because the widget deletes it when another graphics effect is set, hence the checks before each
// use.
IslandContentMaterialization::IslandContentMaterialization(QWidget *target, bool isVisible)
    : QObject(target)
    , m_target(target)
    , m_effect(new IslandContentMaterializationEffect(target))
    , m_visibility(new AnimatedValue(isVisible ? 1 : 0, this))
    , m_isVisible(isVisible)
{
    m_effect->setSourceWidget(target);
    target->setGraphicsEffect(m_effect);
    connect(m_visibility, &AnimatedValue::changed, this, &IslandContentMaterialization::apply);
    apply();
}

IslandContentMaterialization::~IslandContentMaterialization() = default;

void IslandContentMaterialization::setVisible(bool isVisible, const Animation &animation)
{
    if (isVisible == m_isVisible)
        return;
    // Set before the animation starts, because a change signalled by the value runs apply(), which
    // reads this flag.
    m_isVisible = isVisible;
    m_visibility->set(isVisible ? 1 : 0, animation);
    // Needed even if the value has not moved yet: content being hidden lets the pointer through
    // from the start of its fade, and content being shown takes it at once.
    apply();
}

void IslandContentMaterialization::setReduceMotion(bool reduceMotion)
{
    if (m_effect)
        m_effect->setReduceMotion(reduceMotion);
}

void IslandContentMaterialization::setOpacity(double opacity)
{
    if (m_effect)
        m_effect->setOpacity(opacity);
}

double IslandContentMaterialization::visibility() const
{
    return m_visibility->value();
}

void IslandContentMaterialization::apply()
{
    if (m_effect)
        m_effect->setVisibility(m_visibility->value());
    if (m_target)
        m_target->setAttribute(Qt::WA_TransparentForMouseEvents, !m_isVisible);
}
