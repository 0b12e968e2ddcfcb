/*
 * Paints one lyric line twice at the same place, first in the base colour and then in the sung
 * colour clipped to the width already sung, and scrolls it when it is wider than the widget.
 * Setters store a value, then let refreshTimeline() decide whether frames are wanted. While they
 * are, each accepted tick only schedules a repaint. Painting derives the geometry, then the frame,
 * afresh from the playback time, so no animation state can drift.
 */
#include "lyrics/views/SyncedCompactLyricText.h"

#include "kit/SeenFrames.h"
#include "kit/AppColor.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr QFont::Weight lyricWeight = QFont::DemiBold;
} // namespace

SyncedCompactLyricText::SyncedCompactLyricText(QWidget *parent)
    : QWidget(parent)
    , m_frames(new SeenFrames(*this, [this](double now) {
        // Skips ticks that come sooner than 1/30 s after the last accepted one. On a 60 Hz screen
        // the tick after 16.7 ms is dropped and the one after 33.3 ms passes. The 1e-6 absorbs
        // rounding, without which that second tick could be dropped too and the rate fall to 20.
        // The initial -1 lets the first tick through.
        if (m_lastFrameTime >= 0 && now - m_lastFrameTime < 1.0 / maximumFramesPerSecond - 1e-6)
            return;
        m_lastFrameTime = now;
        update();
        // Checked after update(), so the finished state still gets its last repaint when the ticks
        // stop.
        if (!needsContinuousTimeline())
            m_frames->setWanted(false);
    }))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SyncedCompactLyricText::~SyncedCompactLyricText()
{
    delete m_frames; // before the widget it looks at is taken apart
}

QColor SyncedCompactLyricText::baseColor()
{
    return whiteColor(0.84);
}

QColor SyncedCompactLyricText::sungColor()
{
    return QColor::fromRgbF(0.2f, 0.88f, 0.48f, 1);
}

void SyncedCompactLyricText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    refreshTimeline();
    update();
}

void SyncedCompactLyricText::setPlaybackAnchor(const PlaybackTimeAnchor &anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    // A seek back into a line that was already sung starts the ticks again here.
    refreshTimeline();
    update();
}

void SyncedCompactLyricText::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    refreshTimeline();
    update();
}

void SyncedCompactLyricText::setContentVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    // Separate from the QWidget's own visibility. It only gates the ticks; paintContent() doesn't
    // look at it.
    m_isVisible = visible;
    refreshTimeline();
    update();
}

void SyncedCompactLyricText::setTiming(const std::optional<EstimatedLyricLine> &timing)
{
    if (m_timing == timing)
        return;
    m_timing = timing;
    refreshTimeline();
    update();
}

void SyncedCompactLyricText::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    refreshTimeline();
    update();
}

double SyncedCompactLyricText::endRevealInset(double viewWidth, double overflow)
{
    // Written as a negation so that NaN also gives 0.
    if (!(overflow > 0))
        return 0;
    // A slot of 80 gives 10, one of 150 gives 15 and one of 300 gives 18.
    return std::min(std::max(viewWidth * 0.1, 10.0), 18.0);
}

SyncedCompactLyricText::Geometry SyncedCompactLyricText::geometry(const QString &text,
                                                                  const std::optional<EstimatedLyricLine> &timing,
                                                                  double fontSize, double viewWidth)
{
    Geometry g;
    g.viewWidth = std::max(viewWidth, 1.0);
    // Text and timing arrive through separate setters and may disagree for a moment. Timing for
    // another text is ignored here, which leaves textLayout empty.
    if (timing && timing->text == text) {
        g.textLayout = LyricTextMeasurer::layout(*timing, fontSize, lyricWeight, FontDesign::rounded);
        g.textWidth = g.textLayout->totalWidth;
    } else {
        g.textWidth = LyricTextMeasurer::width(text, fontSize, FontDesign::rounded);
    }
    // A text 180 wide in a slot of 120 overflows by 60, with an inset of 12.
    g.overflow = std::max(g.textWidth - g.viewWidth, 0.0);
    g.endRevealInset = endRevealInset(g.viewWidth, g.overflow);
    return g;
}

SyncedCompactLyricText::Frame SyncedCompactLyricText::frame(const Geometry &g,
                                                            const std::optional<EstimatedLyricLine> &timing,
                                                            double time)
{
    Frame f;
    // Without a layout or timing the frame stays all zero: nothing sung and no scroll.
    if (g.textLayout && timing) {
        const double revealed = g.textLayout->revealedWidth(time, *timing);
        if (g.textLayout->totalWidth > 0)
            f.fraction = std::clamp(std::min(revealed, g.textLayout->totalWidth) / g.textLayout->totalWidth, 0.0, 1.0);
        f.revealed = std::min(revealed, g.textWidth);
    }
    // With overflow 60 and inset 12, half sung gives -36 and fully sung -72. A text 180 wide then
    // ends at 108, which is 12 short of the slot's edge at 120.
    if (g.overflow > 0)
        f.offset = -(g.overflow + g.endRevealInset) * f.fraction;
    return f;
}

const std::optional<EstimatedLyricLine> &SyncedCompactLyricText::matchingTiming() const
{
    // Static because the method returns a reference, which must not point to a temporary.
    static const std::optional<EstimatedLyricLine> none;
    return m_timing && m_timing->text == m_text ? m_timing : none;
}

SyncedCompactLyricText::Geometry SyncedCompactLyricText::currentGeometry() const
{
    return geometry(m_text, m_timing, m_fontSize, width());
}

SyncedCompactLyricText::Frame SyncedCompactLyricText::currentFrame() const
{
    return frame(currentGeometry(), matchingTiming(), m_anchor.playbackTimeNow());
}

bool SyncedCompactLyricText::needsContinuousTimeline() const
{
    const bool active = !m_text.isEmpty() && m_timing && m_isVisible && m_isPlaying;
    const double now = m_anchor.playbackTimeNow();
    const Geometry g = currentGeometry();
    bool fullyRevealed = false;
    if (g.textLayout && g.textLayout->totalWidth > 0)
        fullyRevealed = frame(g, matchingTiming(), now).fraction >= 1;
    // An overflowing line keeps ticking until its scroll has arrived, even past the vocal end
    // time. A line that fits ticks only up to that time.
    if (active && g.overflow > 0 && !fullyRevealed)
        return true;
    if (!m_timing)
        return false;
    return active && now < m_timing->vocalEndTime;
}

bool SyncedCompactLyricText::isAnimating() const
{
    return m_frames->isTicking();
}

void SyncedCompactLyricText::refreshTimeline()
{
    m_frames->setWanted(needsContinuousTimeline());
}

void SyncedCompactLyricText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can create or remove overflow, and with it the need for ticks.
    refreshTimeline();
}

void SyncedCompactLyricText::paintContent(QPainter &painter, QSizeF size, double time)
{
    const Geometry g = geometry(m_text, m_timing, m_fontSize, size.width());
    const Frame f = frame(g, matchingTiming(), time);
    const QFont font = LyricTextMeasurer::systemFont(m_fontSize, lyricWeight, FontDesign::rounded);
    const QFontMetricsF metrics(font);
    // Centres the font's full height: 14 high with ascent 11 in a slot of 20 gives 3 + 11 = 14.
    const double baseline = (size.height() - metrics.height()) / 2 + metrics.ascent();
    const double x = g.overflow > 0 ? f.offset : (g.viewWidth - g.textWidth) / 2;

    if (g.overflow <= 0) {
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        painter.setFont(font);
        painter.setPen(baseColor());
        painter.drawText(QPointF(x, baseline), m_text);
        if (f.revealed > 0) {
            // Intersecting keeps the slot's clip in force; replacing it could let sung text spill
            // outside.
            painter.setClipRect(QRectF(x, 0, f.revealed, size.height()), Qt::IntersectClip);
            painter.setPen(sungColor());
            painter.drawText(QPointF(x, baseline), m_text);
        }
        painter.restore();
        return;
    }

    // With overflow the edges fade: draw into a buffer and mask it.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At least one pixel each way, since a null image can't be painted on. A 120 × 18 slot at
    // ratio 1.5 needs 180 × 27.
    const QSize pixels = (size * dpr).toSize().expandedTo(QSize(1, 1));
    if (m_buffer.size() != pixels)
        m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that it draws in logical coordinates. The buffer is reused
    // between frames, hence the clearing that follows.
    m_buffer.setDevicePixelRatio(dpr);
    m_buffer.fill(Qt::transparent);
    {
        QPainter p(&m_buffer);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(baseColor());
        p.drawText(QPointF(x, baseline), m_text);
        if (f.revealed > 0) {
            p.setClipRect(QRectF(x, 0, f.revealed, size.height()));
            p.setPen(sungColor());
            p.drawText(QPointF(x, baseline), m_text);
            // The mask must cover the whole buffer; still clipped, it would leave the unsung part
            // unfaded.
            p.setClipping(false);
        }
        QLinearGradient fade(0, 0, size.width(), 0);
        fade.setColorAt(0, blackColor(0.82));
        fade.setColorAt(0.1, Qt::black);
        fade.setColorAt(0.9, Qt::black);
        fade.setColorAt(1, blackColor(0.18));
        // Multiplies what is already drawn by the gradient's alpha, so its black never shows. The
        // text keeps 82% at the left edge and 18% at the right, and is untouched between 10% and
        // 90% of the width.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(QPointF(0, 0), size), fade);
    }
    painter.drawImage(QPointF(0, 0), m_buffer);
}

void SyncedCompactLyricText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The time is read when painting, not taken from the tick, so a repaint for any other reason
    // also shows the current position.
    paintContent(painter, QSizeF(size()), m_anchor.playbackTimeNow());
}
