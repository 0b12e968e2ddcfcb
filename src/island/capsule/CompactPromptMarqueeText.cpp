/*
 * Keeps one line of text either still and shrunk to fit, or scrolling as two copies through a
 * faded layer. The setters that bear on the fit store their value, remeasure where the text or
 * font changed, and end in restartMarquee(), which stops any motion and schedules a new start. No
 * position is stored: offset() works it out from the start time, so a frame needs only to ask for
 * a repaint. paint() picks its mode by canScroll().
 */
#include "island/capsule/CompactPromptMarqueeText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintDevice>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "kit/Painting.h"
#include "kit/SeenFrames.h"

// The parent decides the frame source for the whole lifetime: a widget gets a SeenFrames, while
// any other parent, or none, leaves m_frames null and setAnimating() registers with the shared
// ticker.
CompactPromptMarqueeText::CompactPromptMarqueeText(QObject *parent) : QObject(parent)
{
    // In a widget, it scrolls only while that widget can be seen.
    if (auto *host = qobject_cast<QWidget *>(parent))
        m_frames = new SeenFrames(*host, [this](double) { emit needsRepaint(); });
}

CompactPromptMarqueeText::~CompactPromptMarqueeText()
{
    delete m_frames;
    // The ticker's callback captures this object, so its entry must not outlive it.
    FrameTicker::instance().remove(this);
}

bool CompactPromptMarqueeText::isTicking() const
{
    return m_frames ? m_frames->isTicking() : FrameTicker::instance().contains(this);
}

void CompactPromptMarqueeText::measure()
{
    m_textWidth = m_text.isEmpty() ? 0 : QFontMetricsF(m_font).horizontalAdvance(m_text);
}

void CompactPromptMarqueeText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    measure();
    // canScroll() compares the measured width, so measure() has to run first.
    restartMarquee(canScroll());
}

void CompactPromptMarqueeText::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    measure();
    restartMarquee(canScroll());
}

void CompactPromptMarqueeText::setVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    restartMarquee(canScroll());
}

void CompactPromptMarqueeText::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    restartMarquee(canScroll());
}

void CompactPromptMarqueeText::setContainerWidth(double width)
{
    // NaN never equals the stored width, so without the finite test each such call would restart
    // the motion.
    if (!std::isfinite(width) || width == m_containerWidth)
        return;
    m_containerWidth = width;
    restartMarquee(canScroll());
}

void CompactPromptMarqueeText::abandon()
{
    ++m_animationToken;
    setAnimating(false);
}

bool CompactPromptMarqueeText::canScroll() const
{
    const double w = std::max(m_containerWidth, 1.0);
    // With room for 100 and a tolerance of 2, a text 102 wide stands still and one 103 wide
    // scrolls.
    return m_isVisible && !m_reduceMotion && m_textWidth > w + overflowTolerance;
}

double CompactPromptMarqueeText::cycleDuration() const
{
    // A text 120 wide takes (120 + 18) / 18 = 7.67 s; one 20 wide would take 2.11 s and is held to
    // 2.4 s.
    return std::max((m_textWidth + gap) / speed, minimumCycle);
}

double CompactPromptMarqueeText::offset() const
{
    if (!m_isAnimating)
        return 0;
    const double elapsed = std::max(Scheduler::instance().now() - m_animationStart, 0.0);
    const double duration = cycleDuration();
    const double phase = std::fmod(elapsed, duration) / duration;
    // At the end of a cycle the second copy stands where the first began, so the jump back to 0
    // does not show. Halfway through, a text 120 wide lies at -69.
    return -phase * (gap + m_textWidth);
}

double CompactPromptMarqueeText::stillScale() const
{
    const double w = std::max(m_containerWidth, 1.0);
    if (m_textWidth <= w)
        return 1;
    // A text 110 wide in 100 is scaled to 0.91; one 200 wide stops at 0.7, still 140 wide, and
    // paint() clips the rest.
    return std::max(w / m_textWidth, minimumScale);
}

void CompactPromptMarqueeText::setAnimating(bool animating)
{
    if (animating == m_isAnimating)
        return;
    m_isAnimating = animating;
    if (m_frames)
        m_frames->setWanted(animating);
    else if (animating)
        FrameTicker::instance().add(this, [this](double) { emit needsRepaint(); });
    else
        FrameTicker::instance().remove(this);
    emit needsRepaint();
}

void CompactPromptMarqueeText::restartMarquee(bool canScroll)
{
    const quint64 token = ++m_animationToken;
    setAnimating(false);
    if (!canScroll || m_textWidth <= 0)
        return;
    Scheduler::instance().after(startDelay, this, [this, token] {
        if (token != m_animationToken)
            return;
        m_animationStart = Scheduler::instance().now();
        setAnimating(true);
    });
}

void CompactPromptMarqueeText::paint(QPainter &painter, const QRectF &rect) const
{
    if (m_text.isEmpty() || rect.width() <= 0)
        return;
    const double w = std::max(rect.width(), 1.0);
    const QRectF box(rect.left(), rect.center().y() - height / 2, w, height);
    painter.save();
    painter.setFont(m_font);
    painter.setPen(m_color);
    // The choice and the scale use the stored container width, but the box uses `rect`, so the
    // caller must keep the two equal. During the start delay the scrolling branch already draws,
    // with offset 0.
    if (!canScroll()) {
        painter.setClipRect(box.adjusted(0, -2, 0, 2));
        const double scale = stillScale();
        const QPointF center = box.center();
        painter.translate(center);
        painter.scale(scale, scale);
        painter.translate(-center);
        // Widened by the inverse of the scale so that it covers w once scaled: 100 / 0.7 = 142.9.
        const double drawnWidth = w / scale;
        painter.drawText(QRectF(center.x() - drawnWidth / 2, box.top() - 4, drawnWidth, box.height() + 8),
                         Qt::AlignCenter | Qt::TextSingleLine, m_text);
        painter.restore();
        return;
    }
    // Two copies on a layer, faded at both ends by a mask: clear at 0 and 1,
    // opaque from 0.14 to 0.86.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double layerHeight = box.height() + 8;
    QImage layer = Painting::transparentLayer(QSizeF(w, layerHeight), ratio);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        p.setPen(m_color);
        const double x = offset();
        const QRectF first(x, 0, m_textWidth + 1, layerHeight);
        p.drawText(first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        p.drawText(first.translated(m_textWidth + gap, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_text);
        QLinearGradient fade(0, 0, w, 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.14, Qt::black);
        fade.setColorAt(0.86, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        // Multiplies what the layer holds by the gradient's alpha; the black itself never shows.
        // Done straight on `painter`, it would also fade whatever lies behind the text.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, w, layerHeight), fade);
    }
    painter.drawImage(QPointF(box.left(), box.top() - 4), layer);
    painter.restore();
}
