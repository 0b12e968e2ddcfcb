/*
 * Runs a small cycle of wait, slide and rest for one line of text, with a cross-fade when the line
 * changes. Changes of text, font, container width, visibility or motion settings lead to
 * restartScrolling(), which drops the pending wait, returns the line to its start and decides
 * whether to slide again. Two animated values, the offset and the fade, request repaints as they
 * change, and paintEvent() only reads them.
 */
#include "nowplaying/MusicLyricMarqueeText.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppFonts.h"
#include "kit/Theme.h"
#include "nowplaying/MediaCardMetrics.h"

#include <QPainter>

#include <cmath>

MusicLyricMarqueeText::MusicLyricMarqueeText(const QString &text, double fontSize, const QColor &color,
                                             bool isAnimationEnabled, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(AppFonts::font(fontSize, QFont::DemiBold, FontDesign::rounded))
    , m_color(color)
    , m_isAnimationEnabled(isAnimationEnabled)
    , m_reduceMotion(Theme::instance().reduceMotion())
    , m_offset(new AnimatedValue(0, this))
    , m_fade(new AnimatedValue(1, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_offset, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_fade, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        const bool reduce = Theme::instance().reduceMotion();
        // Other theme changes must not throw a sliding line back to its start.
        if (reduce == m_reduceMotion)
            return;
        m_reduceMotion = reduce;
        restartScrolling();
    });
    // Measured directly instead of through measureText(): the widget isn't visible yet, so there
    // is nothing to restart.
    m_textWidth = QFontMetricsF(m_font).horizontalAdvance(m_text);
}

MusicLyricMarqueeText::~MusicLyricMarqueeText() = default;

double MusicLyricMarqueeText::horizontalOffset() const
{
    return m_offset->value();
}

bool MusicLyricMarqueeText::isSliding() const
{
    return m_offset->isAnimating();
}

double MusicLyricMarqueeText::crossFade() const
{
    return m_fade->value();
}

void MusicLyricMarqueeText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_previousText = m_text;
    m_text = text;
    // The fade has to drop to 0 first; it normally rests at 1, and animating from 1 to 1 would
    // show nothing.
    m_fade->setWithoutAnimation(0);
    m_fade->set(1, m_reduceMotion ? Animation::none() : Animation::easeOut(0.22));
    measureText();
    // Called even though measureText() may have restarted already: a new line about as wide as the
    // old one must also begin at its start.
    restartScrolling();
}

void MusicLyricMarqueeText::setFontSize(double fontSize)
{
    const QFont font = AppFonts::font(fontSize, QFont::DemiBold, FontDesign::rounded);
    // The card sets the size on every layout pass, so an unchanged font must leave a running slide
    // alone.
    if (font == m_font)
        return;
    m_font = font;
    measureText();
    update();
}

void MusicLyricMarqueeText::setAnimationEnabled(bool enabled)
{
    if (m_isAnimationEnabled == enabled)
        return;
    m_isAnimationEnabled = enabled;
    restartScrolling();
}

// Compares with the last accepted width, so small changes add up until they pass half a point and
// are then taken over.
void MusicLyricMarqueeText::measureText()
{
    const double width = QFontMetricsF(m_font).horizontalAdvance(m_text);
    if (std::abs(m_textWidth - width) > 0.5) {
        m_textWidth = width;
        restartScrolling();
    }
}

// Can be called at any time, also repeatedly, since it first cancels the wait and resets the
// offset. With a 200-point text in a 110-point container the overflow is 90, and the line ends at
// offset -90, its right end on the container's edge. A line that needs no slide gets no duration
// and stays at 0.
void MusicLyricMarqueeText::restartScrolling()
{
    m_scrollTask.cancel();
    m_offset->setWithoutAnimation(0);
    const double overflow = std::max(m_textWidth - m_containerWidth, 0.0);
    const auto duration = MediaCardMetrics::lyricSlideDuration(overflow);
    if (!duration || !m_isAnimationEnabled || m_reduceMotion || !isVisible())
        return;
    m_slideDuration = *duration;
    m_scrollTask.set(Scheduler::instance().after(MediaCardMetrics::lyricSlideDelay, this, [this, overflow] {
        m_offset->set(-overflow, Animation::linear(m_slideDuration));
    }));
}

void MusicLyricMarqueeText::resizeEvent(QResizeEvent *)
{
    const double w = width();
    // Widget widths are whole points, so in effect this lets through real width changes and
    // ignores resizes of the height alone.
    if (std::abs(m_containerWidth - w) > 0.5) {
        m_containerWidth = w;
        restartScrolling();
    }
}

void MusicLyricMarqueeText::showEvent(QShowEvent *)
{
    restartScrolling();
}

// Cancels only the wait. showEvent() puts the offset back to 0, so the line starts over when it is
// seen again.
void MusicLyricMarqueeText::hideEvent(QHideEvent *)
{
    m_scrollTask.cancel();
}

void MusicLyricMarqueeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    painter.setFont(m_font);
    const double fade = std::clamp(m_fade->value(), 0.0, 1.0);
    // Wide enough for the whole text, not just the widget, so that the hidden end is there when
    // the offset moves it into view.
    const QRectF line(0, 0, std::max(m_textWidth, double(width())) + 2, height());
    if (fade < 1 && !m_previousText.isEmpty()) {
        painter.setOpacity(1 - fade);
        painter.setPen(m_color);
        // The outgoing line is drawn without the offset, which already belongs to the new line.
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_previousText);
    }
    painter.setOpacity(fade);
    painter.setPen(m_color);
    painter.drawText(line.translated(m_offset->value(), 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
