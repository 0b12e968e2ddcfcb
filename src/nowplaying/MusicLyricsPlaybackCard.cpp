/*
 * Assembles the media card from child widgets and keeps them in step with a playback snapshot, a
 * progress value and a few display settings. Live controls sit in one container, m_live, and the
 * idle card is its sibling; applyPlayback() shows one or the other. The relayout() pass places the
 * children and stores the artist and time rectangles in the container's coordinates. The card
 * paints those two rows itself, so code that uses the rectangles on the card has to add the
 * container's position. User actions are passed on as signals and change no playback state here.
 */
#include "nowplaying/MusicLyricsPlaybackCard.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/MarqueeText.h"
#include "nowplaying/MusicArtworkCover.h"
#include "nowplaying/MusicIdleLaunchCard.h"
#include "nowplaying/MusicLyricMarqueeText.h"
#include "nowplaying/MusicPlaybackControls.h"

#include <QPainter>

#include <cmath>

namespace {
QColor white(double opacity)
{
    return whiteColor(opacity);
}
QFont timeFont(double size)
{
    // The rounded face's digits are of equal width.
    return AppFonts::font(size, QFont::DemiBold, FontDesign::rounded);
}
} // namespace

MusicLyricsPlaybackCard::MusicLyricsPlaybackCard(ApplicationOpener *opener, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MusicLyricsPlaybackCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_live = new QWidget(this);
    m_live->setAttribute(Qt::WA_TranslucentBackground);
    m_cover = new MusicArtworkCover(m_live);
    // The font sizes given here and to the lyric line are only initial; relayout() sets the sizes
    // that fit the granted height.
    m_title = new MarqueeText(QString(), AppFonts::font(12, QFont::Bold, FontDesign::rounded), white(0.96), 28, 1.5,
                              1.5, true, m_live);
    m_glyph = new MusicPlaybackStateGlyph(m_live);
    m_lyric = new MusicLyricMarqueeText(QString(), 10.2, white(0.78), true, m_live);
    m_previous = new MusicTransportIconButton(QStringLiteral("backward.fill"), QStringLiteral("上一首"), 24, 10, false,
                                              m_live);
    m_playPause =
        new MusicTransportIconButton(QStringLiteral("play.fill"), QStringLiteral("播放"), 26, 11, false, m_live);
    m_next = new MusicTransportIconButton(QStringLiteral("forward.fill"), QStringLiteral("下一首"), 24, 10, false,
                                          m_live);
    m_scrubber = new MusicProgressScrubber(m_live);
    m_idle = new MusicIdleLaunchCard(opener, this);

    // The cover and the play-pause button send the same request, so the receiver can't tell which
    // was clicked.
    connect(m_cover, &QAbstractButton::clicked, this, &MusicLyricsPlaybackCard::togglePlaybackRequested);
    connect(m_previous, &QAbstractButton::clicked, this, &MusicLyricsPlaybackCard::previousRequested);
    connect(m_playPause, &QAbstractButton::clicked, this, &MusicLyricsPlaybackCard::togglePlaybackRequested);
    connect(m_next, &QAbstractButton::clicked, this, &MusicLyricsPlaybackCard::nextRequested);
    connect(m_scrubber, &MusicProgressScrubber::scrubStarted, this, &MusicLyricsPlaybackCard::scrubStarted);
    // The signal goes out first, so a directly connected receiver can call setProgress() before
    // the time row is marked for repaint.
    connect(m_scrubber, &MusicProgressScrubber::scrubChanged, this, [this](double f) {
        // The elapsed label follows the pointer.
        emit scrubChanged(f);
        update(m_timeRect.toAlignedRect().translated(m_live->pos()));
    });
    connect(m_scrubber, &MusicProgressScrubber::scrubEnded, this, &MusicLyricsPlaybackCard::scrubEnded);
    connect(m_idle, &MusicIdleLaunchCard::launchedMusicApp, this, &MusicLyricsPlaybackCard::launchedMusicApp);
    connect(m_idle, &MusicIdleLaunchCard::missingMusicApp, this, &MusicLyricsPlaybackCard::missingMusicApp);
    // Needed for the first state: setPlayback() returns early for a snapshot equal to the initial
    // idle one. Geometry isn't set here but comes with the first resize.
    applyPlayback();
}

MusicLyricsPlaybackCard::~MusicLyricsPlaybackCard() = default;

// Computed afresh on each call from the granted height and the card's width. Layout, painting and
// layoutBoxes() agree as long as a change of either value leads to relayout().
MediaCardMetrics::Live MusicLyricsPlaybackCard::metrics() const
{
    return MediaCardMetrics::live(m_availableHeight, width());
}

bool MusicLyricsPlaybackCard::showsIdleCard() const
{
    return !m_playback.isLive;
}

QString MusicLyricsPlaybackCard::titleText() const
{
    return m_showsTrackName ? m_playback.title : m_playback.shownName();
}

QString MusicLyricsPlaybackCard::artistText() const
{
    return m_playback.artist.isEmpty() ? m_playback.detail : m_playback.artist;
}

QString MusicLyricsPlaybackCard::elapsedText() const
{
    return MediaCardMetrics::elapsedText(m_progress, m_playback.duration);
}

QString MusicLyricsPlaybackCard::durationText() const
{
    return MediaCardMetrics::durationText(m_playback.duration);
}

// Doesn't touch the progress, even though the snapshot is new; the owner passes that separately
// through setProgress().
void MusicLyricsPlaybackCard::setPlayback(const PlaybackSnapshot &playback)
{
    if (m_playback == playback)
        return;
    m_playback = playback;
    applyPlayback();
}

void MusicLyricsPlaybackCard::setDiagnosticText(const QString &text)
{
    m_idle->setDiagnosticText(text);
}

void MusicLyricsPlaybackCard::setLyricText(const QString &text)
{
    m_lyricText = text;
    // No check for an unchanged text is needed here, since the lyric line ignores one and keeps
    // its slide running.
    m_lyric->setText(text);
}

void MusicLyricsPlaybackCard::setProgress(double progress)
{
    // NaN never equals itself, so without this step it would pass the check below on every call
    // and repaint each time.
    if (!std::isfinite(progress))
        progress = 0;
    if (m_progress == progress)
        return;
    m_progress = progress;
    m_scrubber->setProgress(progress);
    // Only the time row is repainted by the card; the scrubber gets its value above. The rectangle
    // is relative to m_live and is moved into card coordinates.
    update(m_timeRect.toAlignedRect().translated(m_live->pos()));
}

void MusicLyricsPlaybackCard::setAvailableHeight(double height)
{
    if (m_availableHeight == height)
        return;
    m_availableHeight = height;
    // The idle card gets the height even while hidden, so it has the right sizes when playback
    // ends.
    m_idle->setAvailableHeight(height);
    relayout();
}

void MusicLyricsPlaybackCard::setShowsTrackName(bool shows)
{
    if (m_showsTrackName == shows)
        return;
    m_showsTrackName = shows;
    // The title row's geometry doesn't depend on its text, so no new layout is needed.
    m_title->setText(titleText());
}

void MusicLyricsPlaybackCard::setShowsLyrics(bool shows)
{
    if (m_showsLyrics == shows)
        return;
    m_showsLyrics = shows;
    // The rows below the lyric line move up or down. The card's height comes from metrics(), which
    // doesn't know this setting, so the content rectangle stays the same.
    relayout();
}

void MusicLyricsPlaybackCard::setAnimatesText(bool animates)
{
    if (m_animatesText == animates)
        return;
    m_animatesText = animates;
    m_title->setAnimationEnabled(animates);
    m_lyric->setAnimationEnabled(animates);
    m_glyph->setAnimating(animates);
}

// Pushes the whole snapshot to the children, whichever half is visible, so the hidden one is never
// out of date. Showing or hiding m_live also reaches the lyric line inside it, whose show event
// starts its text from the beginning.
void MusicLyricsPlaybackCard::applyPlayback()
{
    const bool live = m_playback.isLive;
    m_live->setVisible(live);
    m_idle->setVisible(!live);
    m_cover->setPlayback(m_playback);
    m_title->setText(titleText());
    m_glyph->setPlayback(m_playback);
    m_glyph->setAnimating(m_animatesText);
    const bool playing = m_playback.state == PlaybackState::playing;
    m_playPause->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                           playing ? QStringLiteral("暂停播放") : QStringLiteral("播放"));
    // Without a usable duration a position on the bar has no meaning, so dragging is switched off.
    m_scrubber->setScrubEnabled(MediaCardMetrics::usableDuration(m_playback.duration) > 0);
    // The artist and total time are painted by the card itself and have no child widget to refresh
    // them.
    update();
}

// Centres the artwork and column, but never starts left of or above the card. In a 300-point card,
// 260 points of content start at x = 20; 320 points would start at -10 and are held at 0, so the
// excess falls off the right side.
QRectF MusicLyricsPlaybackCard::liveContentRect() const
{
    const auto m = metrics();
    const double contentWidth = m.artworkSide + MediaCardMetrics::columnSpacing + m.columnWidth;
    return QRectF(std::max((width() - contentWidth) / 2, 0.0), std::max((height() - m.cardHeight) / 2, 0.0),
                  contentWidth, m.cardHeight);
}

void MusicLyricsPlaybackCard::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Walks down the column with y as the running top edge of the next row. All positions except the
// idle card's are relative to m_live, so its origin is (0, 0) here.
void MusicLyricsPlaybackCard::relayout()
{
    m_idle->setGeometry(rect());
    const auto m = metrics();
    const QRectF content = liveContentRect();
    // The artwork's badge overhangs its bottom trailing corner: the live
    // layout makes room for it below (its trailing side lies in the column).
    m_live->setGeometry(content.toAlignedRect().adjusted(0, 0, 0, int(MusicArtworkCover::badgeOverhang)));
    m_cover->setSide(m.artworkSide);
    m_cover->move(0, 0);

    const double x = m.artworkSide + MediaCardMetrics::columnSpacing;
    const double w = m.columnWidth;
    double y = 0;
    // Title row: the marquee, then the glyph 5 points after it.
    m_title->setTextFont(AppFonts::font(m.titleFontSize, QFont::Bold, FontDesign::rounded));
    // Reserves 17 points for the glyph and 5 for the gap: a 150-point column leaves 128 for the
    // title. The lower limit keeps the width positive in a very narrow column.
    m_title->setGeometry(QRectF(x, y, std::max(w - 5 - 17, 1.0), m.titleLineHeight).toAlignedRect());
    // Baseline of a text centred in its row, which is why the font has to be set before this. With
    // a row of 20, ascent 12 and descent 4, the text starts at 2 and its baseline is (20 + 12 - 4)
    // / 2 = 14. The glyph would then land at 14 - 14 - 4 + 2 = -2 and is held at 0.
    const double baseline = y + (m.titleLineHeight + QFontMetricsF(m_title->textFont()).ascent()
                                 - QFontMetricsF(m_title->textFont()).descent()) / 2;
    // On the title's baseline, never above the card's top (it would be cut).
    m_glyph->move(int(std::round(x + w - 17)), std::max(0, int(std::round(baseline - 14 - 4 + 2))));
    y += m.titleLineHeight + 3;
    m_artistRect = QRectF(x, y, w, m.artistLineHeight);
    y += m.artistLineHeight;
    // A hidden lyric line takes no room: neither its height nor the 5-point gap above it is added
    // to y.
    m_lyric->setVisible(m_showsLyrics);
    if (m_showsLyrics) {
        y += 5;
        m_lyric->setFontSize(m.lyricFontSize);
        m_lyric->setGeometry(QRectF(x, y, w, m.lyricLineHeight).toAlignedRect());
        y += m.lyricLineHeight;
    }
    y += 4;
    // Each button is centred in its third of the column and in a row 26 points high. With w = 150
    // a third is 50, so a button 24 wide and high starts 13 points into its third and 1 point
    // below the row's top.
    const double share = w / 3;
    MusicTransportIconButton *buttons[] = {m_previous, m_playPause, m_next};
    for (int i = 0; i < 3; ++i) {
        const QSize size = buttons[i]->sizeHint();
        buttons[i]->setGeometry(QRectF(x + share * i + (share - size.width()) / 2, y + (26 - size.height()) / 2.0,
                                       size.width(), size.height())
                                    .toAlignedRect());
    }
    y += 26;
    // The scrubber's band is centred on the middle of an 8-point row. The row advances y by 8 + 2
    // whatever the band's height, so a taller band overlaps its neighbours instead of pushing the
    // times down.
    m_scrubber->setGeometry(QRectF(x, y + 4 - MusicProgressScrubber::bandHeight / 2, w, MusicProgressScrubber::bandHeight)
                                .toAlignedRect());
    y += 8 + 2;
    m_timeRect = QRectF(x, y, w, m.timeLineHeight);
    // The artist and time rectangles may have moved without any child widget changing, so the card
    // must repaint.
    update();
}

// Reports the self-painted rows in card coordinates, or nothing while the idle card shows. Fonts,
// texts and eliding repeat those of paintEvent() and must be changed together with it, or the
// reported boxes no longer match the drawing.
QVariantList MusicLyricsPlaybackCard::layoutBoxes() const
{
    if (!m_playback.isLive)
        return {};
    const auto m = metrics();
    const QPointF origin = m_live->pos();
    const QFont artistFont = AppFonts::font(m.artistFontSize, QFont::DemiBold, FontDesign::rounded);
    // The two times share one line: together they must fit it.
    return {QVariantMap{{QStringLiteral("name"), QStringLiteral("artist")},
                        {QStringLiteral("rect"), m_artistRect.translated(origin)},
                        {QStringLiteral("text"), QFontMetricsF(artistFont).elidedText(artistText(), Qt::ElideRight,
                                                                                       m_artistRect.width())},
                        {QStringLiteral("font"), QVariant::fromValue(artistFont)}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("times")},
                        {QStringLiteral("rect"), m_timeRect.translated(origin)},
                        {QStringLiteral("text"), QString(elapsedText() + QStringLiteral("  ") + durationText())},
                        {QStringLiteral("font"), QVariant::fromValue(timeFont(m.timeFontSize))}}};
}

// Paints beneath the children; the rows show through because m_live has a translucent background.
void MusicLyricsPlaybackCard::paintEvent(QPaintEvent *)
{
    if (!m_playback.isLive)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on the stored rectangles can be used as they are, since they are relative to
    // m_live.
    painter.translate(m_live->pos());
    const auto m = metrics();
    QFont artistFont = AppFonts::font(m.artistFontSize, QFont::DemiBold, FontDesign::rounded);
    painter.setFont(artistFont);
    painter.setPen(white(0.52));
    painter.drawText(m_artistRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(artistFont).elidedText(artistText(), Qt::ElideRight, m_artistRect.width()));
    painter.setFont(timeFont(m.timeFontSize));
    painter.setPen(white(0.62));
    // Both times share one rectangle, aligned to opposite ends, so they would run into each other
    // if together they were wider than the column.
    painter.drawText(m_timeRect, Qt::AlignLeft | Qt::AlignVCenter, elapsedText());
    painter.drawText(m_timeRect, Qt::AlignRight | Qt::AlignVCenter, durationText());
}
