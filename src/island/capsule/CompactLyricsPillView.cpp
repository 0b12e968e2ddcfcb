/*
 * Paints the floating pill's cover, fallback text and level bars, and hosts a child view for the
 * synced lyric line. Setters store their input and most end in refresh(), which chooses the line,
 * configures and places the child, decides whether bar frames are wanted and schedules a repaint.
 * The child shows a real lyric, while paintEvent draws the track text when the choice is a
 * fallback, so the two never show together. Both ask line(), which reads the same stored state.
 * Bar frames repaint only the bars' area, and the scaled cover and elided text are cached between
 * paints.
 */
#include "island/capsule/CompactLyricsPillView.h"

#include "foundation/Scheduler.h"
#include "island/capsule/CompactLyricsPill.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/SeenFrames.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "nowplaying/MusicArtworkCover.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CompactLyricsPillView::CompactLyricsPillView(QWidget *parent)
    : QWidget(parent)
    , m_bars(new SeenFrames(*this, [this](double now) {
        // Skips frames until a twelfth of a second has passed since the last accepted one; a
        // negative m_lastBarFrame lets the next frame through at once. The small tolerance matters
        // on a 60 Hz clock, where five frames add up to almost exactly 1/12 s and rounding could
        // otherwise delay the repaint to the sixth.
        if (m_lastBarFrame >= 0 && now - m_lastBarFrame < 1.0 / CompactLyricsPill::barFramesPerSecond - 1e-6)
            return;
        m_lastBarFrame = now;
        // Only the bars are invalidated, widened by a pixel for antialiased edges.
        update(barsRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_lyricText = new SyncedCompactLyricText(this);
    m_lyricText->hide();
    m_artwork = new AsyncPlaybackArtworkImage(this);
    connect(m_artwork, &AsyncPlaybackArtworkImage::imageChanged, this, [this] { update(artworkRect().toAlignedRect()); });
    // Needs m_lyricText to exist already, since refresh() uses it unconditionally.
    refresh();
}

CompactLyricsPillView::~CompactLyricsPillView()
{
    delete m_bars; // before the widget it looks at is taken apart
}

void CompactLyricsPillView::setSnapshot(const PlaybackSnapshot &snapshot)
{
    m_lyrics.snapshot = snapshot;
    // A snapshot that differs only in other fields leaves the artwork loader alone.
    if (m_artwork->source() != snapshot.artworkSource)
        m_artwork->setSource(snapshot.artworkSource);
    refresh();
}

void CompactLyricsPillView::setLyrics(const std::optional<QString> &current, const std::optional<QString> &next,
                                      const std::optional<EstimatedLyricLine> &currentTiming,
                                      const std::optional<EstimatedLyricLine> &nextTiming,
                                      std::optional<int> activeSourceIndex)
{
    m_lyrics.currentLyricText = current;
    m_lyrics.nextLyricText = next;
    m_lyrics.currentLyricTiming = currentTiming;
    m_lyrics.nextLyricTiming = nextTiming;
    m_lyrics.activeLyricSourceIndex = activeSourceIndex;
    refresh();
}

void CompactLyricsPillView::setShowsLyrics(bool shows)
{
    m_lyrics.showsLyrics = shows;
    refresh();
}

void CompactLyricsPillView::setLyricFontSize(double size)
{
    m_lyrics.lyricFontSize = size;
    refresh();
}

void CompactLyricsPillView::setContentVisible(bool visible)
{
    m_contentVisible = visible;
    refresh();
}

void CompactLyricsPillView::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    refresh();
}

// Stores the anchor and forwards it without refresh(), because neither the chosen line nor the
// layout depends on it. refresh() hands over the stored copy again whenever a synced line is
// shown.
void CompactLyricsPillView::setPlaybackAnchor(const PlaybackTimeAnchor &anchor)
{
    m_anchor = anchor;
    m_lyricText->setPlaybackAnchor(anchor);
}

// Resolves the texts against the track through the cached presentation, then picks one line with
// its timing. An empty result means there is nothing to show; isFallbackTrackText marks the
// title-and-artist text.
std::optional<CompactSingleLineLyric> CompactLyricsPillView::line() const
{
    const CompactCapsuleLyricState &st = m_lyrics;
    const CompactMusicTrackSnapshot track{st.snapshot.isLive, st.snapshot.title, st.snapshot.artist};
    const auto &presentation = m_presentation.resolve(st.showsLyrics, track, st.currentLyricText, st.nextLyricText);
    return CompactSingleLineLyric::choose(presentation, st.activeLyricSourceIndex, st.currentLyricTiming,
                                          st.nextLyricTiming, track);
}

// Unlike updateTicker(), this also checks the widget's real visibility, as it decides what a paint
// shows.
bool CompactLyricsPillView::barsAnimating() const
{
    const bool playing = m_lyrics.snapshot.state == PlaybackState::playing && m_contentVisible;
    return CompactLyricsPill::barsAnimate(playing, isVisible(), m_reduceMotion);
}

QRectF CompactLyricsPillView::artworkRect() const
{
    const double h = height();
    const auto m = CompactLyricsPill::metrics(h);
    return QRectF(m.horizontalPadding, (h - m.artworkSize) / 2, m.artworkSize, m.artworkSize);
}

QRectF CompactLyricsPillView::barsRect() const
{
    const double h = height();
    const auto m = CompactLyricsPill::metrics(h);
    return QRectF(width() - m.horizontalPadding - CompactLyricsPill::barStackWidth, (h - m.barMaxHeight) / 2,
                  CompactLyricsPill::barStackWidth, m.barMaxHeight);
}

QRectF CompactLyricsPillView::lineRect() const
{
    // For a 200 × 32 pill the artwork ends at 30 and the bars start at 182, so the line runs from
    // 38 to 174. On a narrow pill the width stops at zero instead of turning negative.
    const double left = artworkRect().right() + CompactLyricsPill::spacing;
    const double right = barsRect().left() - CompactLyricsPill::spacing;
    return QRectF(left, 0, std::max(right - left, 0.0), height());
}

void CompactLyricsPillView::refresh()
{
    const auto chosen = line();
    const bool synced = chosen && !chosen->isFallbackTrackText;
    if (synced) {
        m_lyricText->setText(chosen->text);
        m_lyricText->setTiming(chosen->timing);
        m_lyricText->setPlaying(m_lyrics.snapshot.state == PlaybackState::playing);
        m_lyricText->setContentVisible(m_contentVisible);
        m_lyricText->setFontSize(m_lyrics.lyricFontSize);
        m_lyricText->setPlaybackAnchor(m_anchor);
    } else {
        // Tells the child its content is not visible besides hiding it below; its old text stays
        // until the next synced line replaces it.
        m_lyricText->setContentVisible(false);
    }
    m_lyricText->setGeometry(lineRect().toAlignedRect());
    m_lyricText->setVisible(synced);
    updateTicker();
    update();
}

void CompactLyricsPillView::updateTicker()
{
    const bool playing = m_lyrics.snapshot.state == PlaybackState::playing && m_contentVisible;
    // Passes true for visibility, so the request for frames does not depend on whether the widget
    // happened to be shown when a setter ran.
    const bool animate = CompactLyricsPill::barsAnimate(playing, true, m_reduceMotion);
    // Runs only when going from unwanted to wanted, so the first frame after a pause is not held
    // back by the throttle; resetting on each refresh would defeat the limit.
    if (animate && !m_bars->isWanted())
        m_lastBarFrame = -1;
    m_bars->setWanted(animate);
}

bool CompactLyricsPillView::isTicking() const
{
    return m_bars->isTicking();
}

void CompactLyricsPillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF art = artworkRect();
    const double radius = CompactLyricsPill::artworkCornerRadius(art.width());
    QPainterPath clip;
    clip.addRoundedRect(art, radius, radius);
    painter.save();
    // The clip rounds both the cover and the placeholder, which are drawn as rectangles; the same
    // path is reused for the outline after the clip is restored.
    painter.setClipPath(clip);
    const QImage cover = m_artwork->image();
    if (cover.isNull()) {
        CompactLyricsPill::paintArtworkPlaceholder(painter, art, m_lyrics.snapshot.isLive);
    } else {
        // Filled (aspect kept, overflow cropped), scaled once per cover and size.
        const double dpr = devicePixelRatioF();
        const QSize pixels = (art.size() * dpr).toSize();
        // Smooth scaling is costly and this function runs for each bar frame too, so the result is
        // kept until the image or its size in device pixels changes, which includes a move to a
        // screen of another density.
        if (cover.cacheKey() != m_scaledFrom || pixels != m_scaledSize) {
            m_scaledFrom = cover.cacheKey();
            m_scaledSize = pixels;
            // Scales until both sides cover the target, then cuts the middle out. A 300 × 200
            // cover for 44 × 44 pixels becomes 66 × 44 and loses 11 columns on each side.
            const QImage filled = cover.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_scaledCover = filled.copy((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2,
                                        pixels.width(), pixels.height());
            m_scaledCover.setDevicePixelRatio(dpr);
        }
        painter.drawImage(art, m_scaledCover);
    }
    painter.restore();
    painter.setPen(QPen(whiteColor(0.14), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);

    if (const auto chosen = line(); chosen && chosen->isFallbackTrackText) {
        const QFont font = AppFonts::font(CompactLyricsPill::fallbackFontSize(m_lyrics.lyricFontSize),
                                          QFont::DemiBold, FontDesign::rounded);
        painter.setFont(font);
        painter.setPen(whiteColor(0.86));
        const QRectF rect = lineRect();
        const double fontSize = CompactLyricsPill::fallbackFontSize(m_lyrics.lyricFontSize);
        // The elided text depends on exactly these three values; anything new that affects its
        // width must join the comparison.
        if (chosen->text != m_elidedFrom || rect.width() != m_elidedWidth || fontSize != m_elidedFontSize) {
            m_elidedFrom = chosen->text;
            m_elidedWidth = rect.width();
            m_elidedFontSize = fontSize;
            m_elided = QFontMetricsF(font).elidedText(chosen->text, Qt::ElideRight, rect.width());
        }
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, m_elided);
    }

    const bool animating = barsAnimating();
    const double t = animating ? CompactLyricsPill::referenceSeconds(Scheduler::instance().wallClock()) : 0;
    const auto m = CompactLyricsPill::metrics(height());
    // Separate from animating: with reduced motion a playing track keeps green bars, resting at
    // their fixed levels.
    const bool playing = m_lyrics.snapshot.state == PlaybackState::playing && m_contentVisible;
    CompactLyricsPill::paintBars(painter, barsRect(), CompactLyricsPill::barLevels(animating, t), m.barMaxHeight,
                                 playing);
}

void CompactLyricsPillView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The painted parts compute their rectangles on each paint, but the child keeps its geometry
    // and must be moved here.
    m_lyricText->setGeometry(lineRect().toAlignedRect());
}

