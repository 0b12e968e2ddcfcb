/*
 * Turns playback and lyrics provider signals into the state the desktop panel draws. start()
 * connects the handlers and then runs them once by hand, so the present values travel the same
 * path as later changes. Rebuilding leaves out lines without text or timing, so provider indices
 * differ from entry indices and go through mappedEntryIndex before they become the current index.
 * A new list, current index, line count or track leads to a fresh width measurement. The setters
 * return early on an equal value, which keeps their signals tied to real changes.
 */
#include "lyrics/desktop/LyricsTimelineController.h"

#include "lyrics/LyricTextMeasurer.h"
#include "nowplaying/PlaybackProvider.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

LyricsTimelineController::LyricsTimelineController(PlaybackProvider *playbackProvider,
                                                   LyricsProvider *lyricsProvider, QObject *parent)
    : QObject(parent), m_playbackProvider(playbackProvider), m_lyricsProvider(lyricsProvider)
{
    // Gives the anchor a host time on the scheduler's clock until the first snapshot replaces it.
    m_playbackAnchor.hostTime = Scheduler::instance().now();
    // Looks through the QPointer on each call, so a destroyed provider yields no timing, and
    // rebuildLyrics then leaves out every line.
    timingLookup = [this](int index) -> std::optional<EstimatedLyricLine> {
        return m_lyricsProvider ? m_lyricsProvider->estimatedLine(index) : std::nullopt;
    };
}

void LyricsTimelineController::start()
{
    // A second pass would connect everything again and run each handler twice per signal.
    if (m_started)
        return;
    m_started = true;
    if (m_playbackProvider) {
        connect(m_playbackProvider, &PlaybackProvider::snapshotChanged, this,
                &LyricsTimelineController::handlePlayback);
        // The connection reports only later changes, so the present snapshot is fed in by hand.
        handlePlayback(m_playbackProvider->snapshot());
    }
    if (auto *p = m_lyricsProvider.data()) {
        auto rebuild = [this] {
            if (m_lyricsProvider)
                rebuildLyrics(m_lyricsProvider->lyrics());
        };
        connect(p, &LyricsProvider::lyricsChanged, this, rebuild);
        connect(p, &LyricsProvider::estimatedTimelineChanged, this, rebuild);
        connect(p, &LyricsProvider::desktopPresentationLineIndexChanged, this, [this] {
            if (m_lyricsProvider)
                updateCurrentIndex(m_lyricsProvider->desktopPresentationLineIndex());
        });
        connect(p, &LyricsProvider::displayStateChanged, this, [this] {
            if (m_lyricsProvider)
                setDisplayState(m_lyricsProvider->displayState());
        });
        // The list has to be built before the index is set: mappedEntryIndex searches m_lyrics and
        // finds nothing in an empty one.
        rebuild();
        updateCurrentIndex(p->desktopPresentationLineIndex());
        setDisplayState(p->displayState());
    }
}

void LyricsTimelineController::handlePlayback(const PlaybackSnapshot &snapshot)
{
    m_playbackAnchor = PlaybackTimeAnchor::from(snapshot);
    m_playbackIsPlaying = snapshot.state == PlaybackState::playing;
    emit playbackChanged();
    // A live track gives "app|title|artist|album". With nothing live the identity is empty, which
    // equals the initial m_trackIdentity, so such snapshots before the first track reset nothing.
    const QString identity = snapshot.isLive ? QStringList{snapshot.appName, snapshot.title, snapshot.artist,
                                                           snapshot.album}
                                                   .join(QLatin1Char('|'))
                                             : QString();
    if (identity != m_trackIdentity) {
        m_trackIdentity = identity;
        // The index pointed into the previous track. Dropping it sends updateContentWidth back to
        // the default width; the entries themselves stay until the provider signals new lyrics.
        if (m_currentIndex) {
            m_currentIndex.reset();
            emit currentIndexChanged();
        }
        updateContentWidth();
    }
}

void LyricsTimelineController::rebuildLyrics(const QList<LyricLine> &lines)
{
    QList<DesktopLyricEntry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = LyricTimingEstimator::displayText(lines.at(i));
        if (text.isEmpty())
            continue;
        const std::optional<EstimatedLyricLine> timing = timingLookup ? timingLookup(i) : std::nullopt;
        if (!timing)
            continue;
        // Each rebuild hands out new ids, so an entry does not compare equal to its predecessor
        // even when text and timing match.
        entries.append({QUuid::createUuid(), i, text, *timing});
    }
    m_lyrics = entries;
    emit lyricsChanged();
    std::optional<int> index;
    // The desktop index has priority and the provider's current line is the fallback. Without a
    // provider the index stays empty, which clears the current one.
    if (m_lyricsProvider) {
        index = mappedEntryIndex(m_lyricsProvider->desktopPresentationLineIndex());
        if (!index)
            index = mappedEntryIndex(m_lyricsProvider->currentLineIndex());
    }
    if (index != m_currentIndex) {
        m_currentIndex = index;
        emit currentIndexChanged();
    }
    updateContentWidth();
}

// Tries an exact match, then the next later entry, then the last entry. With source indices 0, 2
// and 5, source 2 gives entry 1, source 3 gives entry 2 and source 9 also gives entry 2. The
// second loop needs ascending source indices, which rebuildLyrics ensures by appending in provider
// order.
std::optional<int> LyricsTimelineController::mappedEntryIndex(std::optional<int> source) const
{
    if (!source)
        return std::nullopt;
    for (int i = 0; i < m_lyrics.size(); ++i) {
        if (m_lyrics.at(i).sourceIndex == *source)
            return i;
    }
    for (int i = 0; i < m_lyrics.size(); ++i) {
        if (m_lyrics.at(i).sourceIndex > *source)
            return i;
    }
    if (m_lyrics.isEmpty())
        return std::nullopt;
    return int(m_lyrics.size()) - 1;
}

void LyricsTimelineController::updateCurrentIndex(std::optional<int> sourceIndex)
{
    const auto mapped = mappedEntryIndex(sourceIndex);
    if (mapped == m_currentIndex)
        return;
    m_currentIndex = mapped;
    emit currentIndexChanged();
    updateContentWidth();
}

void LyricsTimelineController::setLineCount(DesktopLyricsLineCount count)
{
    if (count == m_lineCount)
        return;
    m_lineCount = count;
    emit lineCountChanged();
    updateContentWidth();
}

void LyricsTimelineController::updateContentWidth()
{
    double width = defaultContentWidth;
    if (m_currentIndex && !m_lyrics.isEmpty()) {
        const int r = m_lineCount == DesktopLyricsLineCount::five ? 2 : 1;
        const int count = int(m_lyrics.size());
        // The range is clipped to the list and `to` is exclusive. For five lines, index 0 of 10
        // measures entries 0 to 2, and index 9 measures entries 7 to 9.
        const int from = std::max(*m_currentIndex - r, 0);
        const int to = std::min(*m_currentIndex + r + 1, count);
        const QFontMetricsF metrics(
            LyricTextMeasurer::systemFont(measuringFontSize, QFont::DemiBold, FontDesign::rounded));
        double widest = 0;
        for (int i = from; i < to; ++i)
            widest = std::max(widest, std::ceil(metrics.horizontalAdvance(m_lyrics.at(i).text)));
        // Adds 40 to the widest line and never goes below 96: a line measuring 210.3 rounds up to
        // 211 and gives 251, while one of 30 gives 96.
        width = std::max(widest + 40, 96.0);
    }
    m_contentWidth = width;
    emit contentWidthChanged(width);
}

void LyricsTimelineController::setDisplayState(const LyricsDisplayState &state)
{
    if (m_displayState == state)
        return;
    m_displayState = state;
    emit displayStateChanged();
}

void LyricsTimelineController::setWindowIsVisible(bool visible)
{
    if (m_windowIsVisible == visible)
        return;
    m_windowIsVisible = visible;
    emit windowIsVisibleChanged();
}

void LyricsTimelineController::setPointerHovering(bool hovering)
{
    if (m_isPointerHovering == hovering)
        return;
    m_isPointerHovering = hovering;
    emit isPointerHoveringChanged();
}

void LyricsTimelineController::setInteractionEnabled(bool enabled)
{
    if (m_isInteractionEnabled == enabled)
        return;
    m_isInteractionEnabled = enabled;
    emit isInteractionEnabledChanged();
}

double LyricsTimelineController::documentCenterY(int index) const
{
    if (index < 0 || index >= m_lyrics.size())
        return 0;
    // Rows stack without gaps, so row 0 is centred at 18 and row 2 at 90.
    return index * fixedLineHeight + fixedLineHeight / 2;
}

double LyricsTimelineController::documentHeight() const
{
    return m_lyrics.size() * fixedLineHeight;
}

void DesktopLyricsAppearanceController::setMode(DesktopLyricsColorMode mode)
{
    // The mode is stored without a signal of its own; listeners hear only a flip between dark and
    // light text.
    m_mode = mode;
    setDarkText(mode == DesktopLyricsColorMode::darkText);
}

void DesktopLyricsAppearanceController::setDarkText(bool dark)
{
    if (m_usesDarkText == dark)
        return;
    m_usesDarkText = dark;
    emit usesDarkTextChanged(dark);
}
