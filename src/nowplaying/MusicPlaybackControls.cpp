/*
 * Paints the media card's seek bar, its symbol buttons and the small bars beside the title, and
 * turns pointer input on the seek bar into signals. The seek bar keeps the reported progress apart
 * from a local fraction set by the pointer; showProgress() picks one and hands it to an animated
 * value, whose change signal causes the repaint. The small bars run on a one-shot scheduler task
 * that arms itself again for as long as they should move. Geometry, bar heights, glyph opacities
 * and tooltips come from MediaCardMetrics.
 */
#include "nowplaying/MusicPlaybackControls.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "nowplaying/MediaCardMetrics.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
QColor controlWhite(double opacity)
{
    return whiteColor(std::clamp(opacity, 0.0, 1.0));
}
} // namespace

// ---- progress bar ------------------------------------------------------------

MusicProgressScrubber::MusicProgressScrubber(QWidget *parent)
    : HoverTracking(parent)
    , m_shown(new AnimatedValue(0, this))
    , m_knobEmphasis(new AnimatedValue(0, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("播放进度"));
    setMouseTracking(true);
    connect(m_shown, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_knobEmphasis, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

MusicProgressScrubber::~MusicProgressScrubber() = default;

double MusicProgressScrubber::displayedProgress() const
{
    return m_shown->value();
}

void MusicProgressScrubber::setProgress(double progress)
{
    // NaN has to go before the comparison below: it never equals itself, so the early return would
    // not stop a repeated NaN.
    if (!std::isfinite(progress))
        progress = 0;
    if (m_progress == progress)
        return;
    // Kept unclamped: after setProgress(1.2), progress() returns 1.2 while showProgress() aims the
    // bar at 1.
    m_progress = progress;
    showProgress();
}

void MusicProgressScrubber::setScrubEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    update();
}

void MusicProgressScrubber::showProgress()
{
    // The pointer's fraction wins while it is set, so progress reported during a drag is stored
    // but does not move the bar.
    const double p = std::clamp(m_localProgress.value_or(m_progress), 0.0, 1.0);
    const bool reduce = Theme::instance().reduceMotion();
    // A drag needs the short ease to stay under the pointer; reported progress glides linearly, so
    // that separate updates blend into steady motion. Reduce motion jumps straight to the value.
    m_shown->set(p, reduce ? Animation::none() : (m_isDragging ? Animation::easeOut(0.08) : Animation::linear(1.9)));
}

void MusicProgressScrubber::dragTo(double x)
{
    const double fraction = MediaCardMetrics::scrubFraction(x, width());
    // Must be set before showProgress(), which reads it to choose its target.
    m_localProgress = fraction;
    showProgress();
    emit scrubChanged(fraction);
}

void MusicProgressScrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    m_pressed = true;
    // Drops the reset still waiting from an earlier release, so that it cannot clear the fraction
    // of this new press.
    m_releaseTask.cancel();
    if (!m_isDragging) {
        // Set before dragTo(), so that showProgress() already takes the short ease. Listeners get
        // scrubStarted before the first scrubChanged, and a plain click sends both.
        m_isDragging = true;
        m_knobEmphasis->set(2, Animation::easeOut(0.14));
        emit scrubStarted();
    }
    dragTo(event->position().x());
}

void MusicProgressScrubber::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves without a button held, so m_pressed is what tells a drag from
    // mere hovering.
    if (m_pressed && m_enabled)
        dragTo(event->position().x());
}

void MusicProgressScrubber::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_enabled)
        return;
    const double fraction = MediaCardMetrics::scrubFraction(event->position().x(), width());
    m_localProgress = fraction;
    m_isDragging = false;
    // hoverChanged() leaves the knob alone during a drag, so the hover state has to be read again
    // here.
    m_knobEmphasis->set(isHovering() ? 1 : 0, Animation::easeOut(0.14));
    showProgress();
    emit scrubEnded(fraction);
    // The released fraction stays in place for the hold, giving the owner time to act on
    // scrubEnded and report a new progress. Without it the bar would turn back toward the old
    // value at once. Afterwards the reported progress counts again.
    m_releaseTask.set(Scheduler::instance().after(releaseHold, this, [this] {
        if (m_isDragging)
            return;
        m_localProgress.reset();
        showProgress();
    }));
}

void MusicProgressScrubber::hoverChanged(bool hovering)
{
    if (!m_isDragging)
        m_knobEmphasis->set(hovering ? 1 : 0, Animation::easeOut(0.14));
}

void MusicProgressScrubber::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_enabled)
        painter.setOpacity(0.56);
    // At least 1, so that a bar without width still gives the geometry a usable number.
    const double W = std::max(double(width()), 1.0);
    const double centerY = height() / 2.0;
    const double raw = m_localProgress.value_or(m_progress);
    const auto geometry = MediaCardMetrics::scrubber(W, m_shown->value(), m_isDragging);
    // Any progress above zero shows at least 4 pixels of fill: a computed width of 1.5 is drawn as
    // 4. The test uses the target, not the animated value, so the minimum appears as soon as
    // progress leaves zero.
    const double fill = std::max(geometry.fillWidth, raw > 0 ? 4.0 : 0.0);
    painter.fillPath(Painting::capsule(QRectF(0, centerY - 1.25, W, 2.5)), controlWhite(0.13));
    if (fill > 0)
        painter.fillPath(Painting::capsule(QRectF(0, centerY - 1.25, fill, 2.5)), controlWhite(m_enabled ? 0.86 : 0.3));
    // Knob: 0.1 at rest, 0.58 hovered, 0.94 dragging.
    const double e = m_knobEmphasis->value();
    // Two straight segments that meet at 0.58 when e is 1. Halfway to hovered, e = 0.5 gives 0.34;
    // halfway to dragging, e = 1.5 gives 0.76, with a scale of 1.04.
    const double knobOpacity = e <= 1 ? 0.1 + (0.58 - 0.1) * e : 0.58 + (0.94 - 0.58) * (e - 1);
    const double scale = e <= 1 ? 1.0 : 1.0 + 0.08 * (e - 1);
    const double k = geometry.knobSize * scale;
    painter.save();
    // Multiplied rather than replaced, so that the dimming of a disabled bar carries over: 0.56 *
    // 0.1 = 0.056 at rest.
    painter.setOpacity(painter.opacity() * knobOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(controlWhite(m_enabled ? 0.96 : 0.44));
    // Half the size difference keeps the enlarged knob on its centre: a size of 10 grown to 10.8
    // starts 0.4 further left.
    painter.drawEllipse(QRectF(geometry.knobX + (geometry.knobSize - k) / 2, centerY - k / 2, k, k));
    painter.restore();
}

// ---- transport button --------------------------------------------------------------

MusicTransportIconButton::MusicTransportIconButton(const QString &systemName, const QString &help, double size,
                                                   double iconSize, bool showsBackground, QWidget *parent)
    : HoverTracking(parent)
    , m_systemName(systemName)
    , m_size(size)
    , m_iconSize(iconSize)
    , m_showsBackground(showsBackground)
{
    setToolTip(help);
    setAccessibleName(help);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover scale and the
    // disc's opacity depend on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void MusicTransportIconButton::setSymbol(const QString &systemName, const QString &help)
{
    if (m_systemName == systemName && toolTip() == help)
        return;
    m_systemName = systemName;
    setToolTip(help);
    setAccessibleName(help);
    update();
}

QSize MusicTransportIconButton::sizeHint() const
{
    // Rounded up so that a fractional size still fits: 27.5 asks for 28.
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

void MusicTransportIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    painter.setOpacity(enabled ? 1.0 : 0.48);
    const QPointF center = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the button grow evenly; scaling alone would
    // push it away from the top left corner.
    painter.translate(center);
    painter.scale(hoverScale(), hoverScale());
    painter.translate(-center);
    const QRectF square(center.x() - m_size / 2, center.y() - m_size / 2, m_size, m_size);
    if (m_showsBackground) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(controlWhite(!enabled ? 0.035 : (isHovering() ? 0.16 : 0.09)));
        painter.drawEllipse(square);
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_iconSize, center), m_systemName,
                          controlWhite(enabled ? 0.94 : 0.34));
}

// ---- state glyph -------------------------------------------------------------------

MusicPlaybackStateGlyph::MusicPlaybackStateGlyph(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(17, 14);
    setToolTip(MediaCardMetrics::glyphTooltip(m_playback.state));
    // moves() reads reduce motion from the theme, so a theme change may have to start or stop the
    // frames.
    connect(&Theme::instance(), &Theme::changed, this, &MusicPlaybackStateGlyph::followState);
}

MusicPlaybackStateGlyph::~MusicPlaybackStateGlyph() = default;

void MusicPlaybackStateGlyph::setPlayback(const PlaybackSnapshot &snapshot)
{
    // Only these two fields count as a change. A snapshot that differs elsewhere is dropped, so
    // the other fields of m_playback may be older than the last call.
    if (m_playback.state == snapshot.state && m_playback.isLive == snapshot.isLive)
        return;
    m_playback = snapshot;
    setToolTip(MediaCardMetrics::glyphTooltip(snapshot.state));
    followState();
}

void MusicPlaybackStateGlyph::setAnimating(bool animating)
{
    if (m_isAnimating == animating)
        return;
    m_isAnimating = animating;
    followState();
}

bool MusicPlaybackStateGlyph::moves() const
{
    return MediaCardMetrics::glyphMoves(m_playback, m_isAnimating, Theme::instance().reduceMotion());
}

double MusicPlaybackStateGlyph::barScale(int bar) const
{
    // The height follows the clock, not a frame count, so a late frame does not slow the movement.
    // Without a pending frame the bars take their resting heights.
    return MediaCardMetrics::glyphBarScale(bar, Scheduler::instance().now(), moves() && isTicking());
}

void MusicPlaybackStateGlyph::followState()
{
    if (moves() && isVisible())
        scheduleFrame();
    else
        m_frame.cancel();
    update();
}

void MusicPlaybackStateGlyph::scheduleFrame()
{
    // Repeated calls to followState() join the frame already waiting instead of adding a second
    // chain.
    if (m_frame.isPending())
        return;
    m_frame.set(Scheduler::instance().after(1.0 / framesPerSecond, this, [this] {
        // Repaints before checking the conditions, so when they no longer hold, this last paint
        // leaves the bars at rest.
        update();
        if (moves() && isVisible())
            scheduleFrame();
    }));
}

void MusicPlaybackStateGlyph::showEvent(QShowEvent *)
{
    // Playback that began while the glyph was hidden scheduled no frame, so being shown has to
    // start the chain.
    followState();
}

void MusicPlaybackStateGlyph::hideEvent(QHideEvent *)
{
    m_frame.cancel();
}

void MusicPlaybackStateGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto opacity = MediaCardMetrics::glyphOpacities(m_playback);
    painter.setOpacity(opacity.whole);
    const double barWidth = 2.5;
    const double gap = 2;
    const double total = 3 * barWidth + 2 * gap;
    // The bars and gaps take 3 * 2.5 + 2 * 2 = 11.5, so at a width of 17 the first bar starts at
    // 2.75.
    double x = (width() - total) / 2;
    for (int i = 0; i < 3; ++i) {
        // Bars stand on the bottom edge: a scale of 0.5 gives a height of 6.5, reaching from 7.5
        // down to 14.
        const double h = 13 * barScale(i);
        painter.fillPath(Painting::capsule(QRectF(x, height() - h, barWidth, h)),
                         controlWhite(i == 1 ? opacity.middle : opacity.outer));
        x += barWidth + gap;
    }
}
