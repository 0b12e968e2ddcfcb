/*
 * Scrolls a line of text that is too wide for its widget. The view feeds the scroller the text
 * width, its own width and its visibility, and paints the text at the scroller's offset; offset
 * changes come back as `changed` and cause a repaint. The loop is a chain of delayed tasks held in
 * one slot, where each task starts an animation or the next round and schedules its successor.
 * Every restart cancels that slot and raises a generation number that the tasks check.
 */
#include "kit/MarqueeText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/Painting.h"
#include "kit/Theme.h"

// MARK: - Scroller

MarqueeScroller::MarqueeScroller(QObject *parent) : QObject(parent), m_offset(new AnimatedValue(0, this))
{
    connect(m_offset, &AnimatedValue::changed, this, &MarqueeScroller::changed);
}

MarqueeScroller::~MarqueeScroller()
{
    m_loop.cancel();
}

double MarqueeScroller::overflow() const
{
    return std::max(m_textWidth - m_containerWidth, 0.0);
}

bool MarqueeScroller::canScroll() const
{
    // The comparison is strict: text exactly 1 point too wide stays still.
    return overflow() > overflowThreshold && m_animationEnabled && !m_reduceMotion;
}

double MarqueeScroller::horizontalOffset() const
{
    return m_offset->value();
}

double MarqueeScroller::scrollDuration() const
{
    // The floor keeps a zero or negative speed out of the division. At speed 28 an overflow of 140
    // takes 5 s, while one of 28 would take 1 s and is raised to 2.2 s.
    const double speed = m_speed > 1 ? m_speed : 1.0;
    return std::max(overflow() / speed, minimumScrollDuration);
}

HorizontalScrollEdges MarqueeScroller::edges() const
{
    if (canScroll())
        return HorizontalScrollEdge::leading | HorizontalScrollEdge::trailing;
    return {};
}

double MarqueeScroller::fadeFraction() const
{
    // A width of 200 gives 0.04, which is 8 points. Below 80 points the cap applies: at 50 the
    // fade is 0.1, or 5 points. Widths under 1 skip the division.
    if (m_containerWidth >= 1)
        return std::min(8.0 / m_containerWidth, 0.1);
    return 0.1;
}

void MarqueeScroller::setAnimationEnabled(bool enabled)
{
    if (enabled == m_animationEnabled)
        return;
    m_animationEnabled = enabled;
    // The fades follow the switch at once; a running loop runs on and a
    // stopped one stays stopped until the next restart.
    emit changed();
}

void MarqueeScroller::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    restartScrolling();
}

void MarqueeScroller::measureContainerWidth(double width)
{
    // The new width is compared with the stored one, not with the last one reported, so small
    // steps add up: from 100, a report of 100.4 is ignored and a following 100.6 is taken.
    if (!std::isfinite(width) || std::abs(width - m_containerWidth) <= widthTolerance)
        return;
    m_containerWidth = width;
    restartScrolling();
}

void MarqueeScroller::measureTextWidth(double width)
{
    if (!std::isfinite(width) || std::abs(width - m_textWidth) <= widthTolerance)
        return;
    m_textWidth = width;
    restartScrolling();
}

void MarqueeScroller::textChanged()
{
    restartScrolling();
}

void MarqueeScroller::appeared()
{
    m_onScreen = true;
    restartScrolling();
}

void MarqueeScroller::disappeared()
{
    m_onScreen = false;
    // The offset is not reset here; appeared() puts it back to 0 through its restart.
    cancelScrolling(false);
}

void MarqueeScroller::cancelScrolling(bool reset)
{
    m_loop.cancel();
    // Tasks scheduled earlier carry the old number and return without acting if they still run.
    ++m_generation;
    if (reset)
        m_offset->setWithoutAnimation(0);
}

void MarqueeScroller::restartScrolling()
{
    cancelScrolling(true);
    // Sent even when no loop follows, because the fades can change while the offset stays at 0.
    emit changed();
    if (!canScroll() || !m_onScreen)
        return;
    // The generation must be read after cancelScrolling(), which has just raised it.
    waitThenScrollOut(m_generation, overflow(), scrollDuration());
}

// Overflow and duration are fixed for the whole loop, so a new speed counts only from the next
// restart, while the delays are read afresh each round. With delays of 1.5 s and a duration of 5
// s, the text moves out at 1.5 s, reaches its end at 6.5 s, turns back at 8 s and is home at 13 s,
// when the next round begins with its wait.
void MarqueeScroller::waitThenScrollOut(qint64 generation, double overflow, double duration)
{
    m_loop.set(Scheduler::instance().after(m_startDelay, this, [this, generation, overflow, duration] {
        if (generation != m_generation)
            return;
        m_offset->set(-overflow, Animation::linear(duration));
        // The animation runs during this wait, so the delay covers both the scroll and the hold at
        // the end.
        m_loop.set(Scheduler::instance().after(duration + m_endDelay, this, [this, generation, overflow, duration] {
            if (generation != m_generation)
                return;
            m_offset->set(0, Animation::linear(duration));
            m_loop.set(Scheduler::instance().after(duration, this, [this, generation, overflow, duration] {
                if (generation != m_generation)
                    return;
                waitThenScrollOut(generation, overflow, duration);
            }));
        }));
    }));
}

// MARK: - View

MarqueeText::MarqueeText(const QString &text, const QFont &font, const DynamicColor &color, double speed,
                         double startDelay, double endDelay, bool isAnimationEnabled, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_scroller(new MarqueeScroller(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroller->setSpeed(speed);
    m_scroller->setStartDelay(startDelay);
    m_scroller->setEndDelay(endDelay);
    m_scroller->setAnimationEnabled(isAnimationEnabled);
    m_scroller->setReduceMotion(Theme::instance().reduceMotion());
    connect(m_scroller, &MarqueeScroller::changed, this, qOverload<>(&QWidget::update));
    // The theme may change in other ways too; setReduceMotion() ignores an equal value, so the
    // loop is not disturbed.
    connect(&Theme::instance(), &Theme::changed, this,
            [this] { m_scroller->setReduceMotion(Theme::instance().reduceMotion()); });
    // The container width is still 0 here, so nearly any text counts as overflowing. No loop
    // starts, because the scroller is not on screen yet.
    m_scroller->measureTextWidth(naturalTextWidth());
}

MarqueeText::~MarqueeText() = default;

double MarqueeText::naturalTextWidth() const
{
    return QFontMetricsF(m_font).horizontalAdvance(m_text);
}

void MarqueeText::remeasureText()
{
    // A new width restarts by itself; the restart below covers an unchanged one.
    m_scroller->measureTextWidth(naturalTextWidth());
}

void MarqueeText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    remeasureText();
    m_scroller->textChanged();
    updateGeometry();
    update();
}

void MarqueeText::setTextFont(const QFont &font)
{
    m_font = font;
    // Unlike setText(), this forces no restart: a font that gives nearly the same width leaves a
    // running loop alone.
    remeasureText();
    updateGeometry();
    update();
}

void MarqueeText::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

void MarqueeText::setAnimationEnabled(bool enabled)
{
    m_scroller->setAnimationEnabled(enabled);
}

QSize MarqueeText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(naturalTextWidth())), int(std::ceil(metrics.height()))};
}

QSize MarqueeText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the line narrower than its text, the case in which
    // it scrolls.
    return {0, int(std::ceil(QFontMetricsF(m_font).height()))};
}

void MarqueeText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroller->measureContainerWidth(event->size().width());
}

void MarqueeText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Measured before appeared(), so that the loop starts with the real overflow.
    m_scroller->measureContainerWidth(width());
    m_scroller->appeared();
}

void MarqueeText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_scroller->disappeared();
}

void MarqueeText::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // Drawn into a layer first, so that the fades only touch the text.
    QImage layer = Painting::transparentLayer(size(), ratio);
    {
        // The inner block ends this painter before the layer is drawn onto the widget.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        p.setPen(m_color.resolve(this));
        const QFontMetricsF metrics(m_font);
        // drawText() takes the baseline, so the ascent is added to the top of the centred line.
        // With a height of 20, a line height of 16 and an ascent of 12, y is 2 + 12 = 14.
        const double y = (height() - metrics.height()) / 2.0 + metrics.ascent();
        p.drawText(QPointF(m_scroller->horizontalOffset(), y), m_text);
        applyHorizontalEdgeMask(p, QRectF(0, 0, width(), height()), m_scroller->edges(), m_scroller->fadeFraction());
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}
