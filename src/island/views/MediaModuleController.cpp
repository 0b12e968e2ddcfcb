/*
 * Joins playback snapshots and the lyrics feed into the text and bar position of the media card,
 * and passes the user's commands back out. Mirrored values arrive through setters that ignore
 * equal ones, then `changed` tells the card to read again. During a scrub the bar's position comes
 * from the drag instead of the snapshot, and it stays there after release until a delayed check
 * hands it back. That hold covers the time the player may need to report its new position.
 */
#include "island/views/MediaModuleController.h"

#include "nowplaying/MediaCardMetrics.h"
#include "nowplaying/PlaybackProvider.h"

#include <cmath>

namespace {
const QString noPlayerText = QStringLiteral("未检测到已开启的音乐应用播放");
const QString syncingText = QStringLiteral("正在同步歌词...");
} // namespace

MediaModuleController::Commands MediaModuleController::Commands::of(PlaybackProvider &provider)
{
    // The commands hold the provider weakly, so they may outlive it and then do nothing.
    QPointer<PlaybackProvider> p(&provider);
    Commands commands;
    commands.transport = [p](PlaybackTransportCommand command, bool allowFallback) {
        if (p)
            p->runTransportCommand(command, allowFallback);
    };
    commands.seek = [p](double fraction, bool refresh) {
        if (p)
            p->seek(fraction, refresh);
    };
    return commands;
}

MediaModuleController::MediaModuleController(Commands commands, MediaLyricsFeed *lyrics, QObject *parent)
    : QObject(parent)
    , m_commands(std::move(commands))
    , m_lyrics(lyrics)
{
    if (lyrics)
        connect(lyrics, &MediaLyricsFeed::changed, this, &MediaModuleController::changed);
}

void MediaModuleController::follow(PlaybackProvider &provider)
{
    // The current values are copied before connecting, since the signals report later changes and
    // would leave the card idle until the next one.
    setSnapshot(provider.snapshot());
    setDiagnosticText(provider.diagnosticText());
    connect(&provider, &PlaybackProvider::snapshotChanged, this, &MediaModuleController::setSnapshot);
    connect(&provider, &PlaybackProvider::diagnosticTextChanged, this, &MediaModuleController::setDiagnosticText);
}

void MediaModuleController::setSnapshot(const PlaybackSnapshot &snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    emit changed();
}

void MediaModuleController::setDiagnosticText(const QString &text)
{
    if (m_diagnosticText == text)
        return;
    m_diagnosticText = text;
    emit changed();
}

const MediaLyricsFeed::State &MediaModuleController::lyricsState() const
{
    // Static because the method returns a reference; a local state would be gone on return. It
    // stands in when no feed was given or the feed has been destroyed.
    static const MediaLyricsFeed::State empty;
    return m_lyrics ? m_lyrics->state() : empty;
}

QString MediaModuleController::currentMediaLyricText(const PlaybackSnapshot &snapshot) const
{
    return lyricText(lyricsState(), snapshot);
}

QString MediaModuleController::lyricText(const MediaLyricsFeed::State &lyrics, const PlaybackSnapshot &snapshot)
{
    if (!snapshot.isLive)
        return noPlayerText;
    struct Candidate {
        int index;
        QString text;
    };
    // Blank lines are dropped but the original index is kept, because `currentLineIndex` counts
    // the blank lines too.
    QList<Candidate> candidates;
    for (int i = 0; i < lyrics.lyrics.size(); ++i) {
        const LyricLine &line = lyrics.lyrics[i];
        QString text = line.words.trimmed();
        if (text.isEmpty())
            text = line.translation.value_or(QString()).trimmed();
        if (!text.isEmpty())
            candidates.push_back({i, text});
    }
    if (!candidates.isEmpty()) {
        if (!lyrics.currentLineIndex)
            return candidates.first().text;
        const int c = *lyrics.currentLineIndex;
        for (const Candidate &candidate : candidates) {
            if (candidate.index == c)
                return candidate.text;
        }
        // With lines "A", "", "B" and index 1, nothing matches exactly and the search forward
        // gives "B". If the blank line were the last one, the backward search below would give the
        // nearest text before it.
        for (const Candidate &candidate : candidates) {
            if (candidate.index > c)
                return candidate.text;
        }
        for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
            if (it->index < c)
                return it->text;
        }
    }
    if (lyrics.isLoading)
        return syncingText;
    if (!lyrics.statusText.isEmpty())
        return lyrics.statusText;
    if (snapshot.state == PlaybackState::paused)
        return QStringLiteral("播放已暂停");
    return syncingText;
}

QString MediaModuleController::tooltip() const
{
    if (!m_snapshot.isLive)
        return noPlayerText;
    return m_snapshot.title + QStringLiteral(" · ") + m_snapshot.detail;
}

double MediaModuleController::progress() const
{
    return m_isScrubbing ? m_scrubProgress : MediaCardMetrics::snapshotProgress(m_snapshot);
}

void MediaModuleController::scrubStarted()
{
    if (m_isScrubbing)
        return;
    // The position is taken over before the flag is set, so the bar starts where it stands and not
    // at the value left by an earlier scrub.
    m_scrubProgress = MediaCardMetrics::snapshotProgress(m_snapshot);
    m_isScrubbing = true;
    emit changed();
}

void MediaModuleController::scrubChanged(double fraction)
{
    // A NaN or infinite position is dropped and the bar keeps its last one. Finite values are not
    // clamped until release.
    if (!std::isfinite(fraction))
        return;
    m_scrubProgress = fraction;
    emit changed();
}

void MediaModuleController::finishPlaybackScrub(double fraction)
{
    // A release that is not finite counts as the start of the track, because `std::clamp` would
    // let NaN through to the seek.
    const double x = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_scrubProgress = x;
    emit changed();
    if (m_commands.seek)
        m_commands.seek(x, true);
    // The lyrics need seconds, not a fraction: 0.25 of a 200 s track becomes 50. Without a
    // duration above zero there is nothing to convert, so they are not told.
    const double duration = MediaCardMetrics::usableDuration(m_snapshot.duration);
    if (duration > 0 && m_lyrics && m_lyrics->syncAfterSeek)
        m_lyrics->syncAfterSeek(x * duration);
    // Each release waits on its own; only the one whose value still holds ends the scrub.
    Scheduler::instance().after(scrubSettleDelay, this, [this, x] {
        // Released at 0.30 and dragged to 0.50 within the delay, the first check finds a
        // difference of 0.20 and leaves the scrub running. The flag keeps two releases at the same
        // value from ending it twice.
        if (std::abs(m_scrubProgress - x) <= scrubTolerance && m_isScrubbing) {
            m_isScrubbing = false;
            emit changed();
        }
    });
}

void MediaModuleController::previous()
{
    if (m_commands.transport)
        m_commands.transport(PlaybackTransportCommand::previous, false);
}

void MediaModuleController::togglePlayback()
{
    // Toggling is the one transport command here that allows the fallback; previous and next pass
    // false.
    if (m_commands.transport)
        m_commands.transport(PlaybackTransportCommand::toggle, true);
}

void MediaModuleController::next()
{
    if (m_commands.transport)
        m_commands.transport(PlaybackTransportCommand::next, false);
}
