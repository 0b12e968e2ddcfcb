/*
 * Shows one weather scene and, during a change of kind, two blended ones. Three things ask for a
 * repaint: a state change, the running fade and a frame timer that re-arms itself. shouldTick()
 * decides both whether that timer runs and whether phase() follows the clock, so a setter or event
 * that alters one of its conditions has to call updateTicking() afterwards.
 */
#include "status/WeatherMainIconView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "platform/AccessibilityPreferences.h"
#include "status/WeatherIcons.h"

#include <QPainter>

WeatherMainIconView::WeatherMainIconView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WeatherMainIconView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_fade = new AnimatedValue(1, this);
    connect(m_fade, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // A change of preference must stop or restart the frames as well as repaint, since reduce
    // motion is one of the conditions of shouldTick().
    AccessibilityPreferences::subscribe(this, [this] {
        updateTicking();
        update();
    });
}

WeatherMainIconView::~WeatherMainIconView() = default;

void WeatherMainIconView::setWeather(const QString &symbolName, const QString &condition)
{
    const WeatherCardIconKind kind = weatherCardIconKind(symbolName, condition);
    if (m_hasKind && kind == m_kind)
        return;
    // The first kind, a hidden widget and reduce motion switch at once, with no fade.
    if (m_hasKind && isVisible() && !AccessibilityPreferences::instance().reduceMotion()) {
        m_previousKind = m_kind;
        // Starts from 0 even when an earlier fade is still running; the scene that was coming in
        // then becomes the outgoing one at full opacity.
        m_fade->setWithoutAnimation(0);
        m_fade->set(1, Animation::easeOut(crossFadeDuration));
    } else {
        m_fade->setWithoutAnimation(1);
    }
    m_kind = kind;
    m_hasKind = true;
    updateTicking();
    update();
}

void WeatherMainIconView::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    m_animating = animating;
    updateTicking();
    update();
}

bool WeatherMainIconView::shouldTick() const
{
    return m_animating && isVisible() && WeatherIcons::animates(m_kind)
        && !AccessibilityPreferences::instance().reduceMotion();
}

double WeatherMainIconView::phase() const
{
    return shouldTick() ? WeatherIcons::referencePhase(Scheduler::instance().wallClock()) : 0.0;
}

void WeatherMainIconView::updateTicking()
{
    if (!shouldTick()) {
        m_tick.cancel();
        return;
    }
    // A frame already due keeps its time, so frequent calls cannot keep pushing it back.
    if (m_tick.isPending())
        return;
    m_tick.set(Scheduler::instance().after(1.0 / maximumFramesPerSecond, this, [this] {
        update();
        updateTicking();
    }));
}

void WeatherMainIconView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void WeatherMainIconView::hideEvent(QHideEvent *event)
{
    // Qt has already cleared the visible state when this event arrives, so updateTicking() cancels
    // the frame.
    QWidget::hideEvent(event);
    updateTicking();
}

void WeatherMainIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One phase serves both scenes and follows the new kind: when that kind is still, the outgoing
    // scene also fades out as its still picture. At a fade of 0.25 the old scene is painted at
    // 0.75 and the new one at 0.25.
    const double t = phase();
    const double fade = std::clamp(m_fade->value(), 0.0, 1.0);
    if (fade < 1)
        WeatherIcons::paint(painter, m_previousKind, rect(), t, 1 - fade);
    WeatherIcons::paint(painter, m_kind, rect(), t, fade);
}
