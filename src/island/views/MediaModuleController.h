#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "island/views/MediaLyricsFeed.h"

#include <QObject>
#include <QPointer>

#include <functional>

class IslandViewModel;
class PlaybackProvider;

// The expanded island's side of the media card: its copies of what the
// playback service publishes (snapshot, diagnostic line) and of the lyrics
// feed, the one lyric line the card shows, the tooltip, and the scrub
// machine: idle (the bar follows the snapshot) → scrubbing (the bar shows
// the drag) → settling (the seek is sent, the bar holds the released
// value) → idle 0.42 s later unless a newer scrub moved it. Transport and
// seek go to the playback service. Main thread only.
class MediaModuleController final : public QObject {
    Q_OBJECT
public:
    static constexpr double scrubSettleDelay = 0.42;
    static constexpr double scrubTolerance = 0.0001;

    // Where the card's commands go (the island's playback service unless a
    // test supplies its own).
    struct Commands {
        std::function<void(PlaybackTransportCommand, bool allowFallback)> transport;
        std::function<void(double fraction, bool refreshAfterSeek)> seek;
        static Commands of(PlaybackProvider &provider);
    };

    MediaModuleController(Commands commands, MediaLyricsFeed *lyrics, QObject *parent = nullptr);
    // Mirrors `provider`'s snapshot and diagnostic line from now on.
    void follow(PlaybackProvider &provider);

    // ---- mirrored state ------------------------------------------------------------
    const PlaybackSnapshot &currentSnapshot() const { return m_snapshot; }
    void setSnapshot(const PlaybackSnapshot &snapshot);
    const QString &diagnosticText() const { return m_diagnosticText; }
    void setDiagnosticText(const QString &text);
    const MediaLyricsFeed::State &lyricsState() const;

    // ---- what the card shows --------------------------------------------------------
    // The lyric line for a snapshot (see `lyricText(state, snapshot)`).
    QString currentMediaLyricText(const PlaybackSnapshot &snapshot) const;
    // Not live: "未检测到已开启的音乐应用播放". Else the line at the current
    // index (blank words fall back to the translation; empty lines are
    // skipped: the next non-empty one, else the last one before), the first
    // line without an index; without lines "正在同步歌词..." while loading,
    // else the status text, else "播放已暂停" when paused, else
    // "正在同步歌词...".
    static QString lyricText(const MediaLyricsFeed::State &lyrics, const PlaybackSnapshot &snapshot);
    // "<title> · <detail>" when live, else "未检测到已开启的音乐应用播放".
    QString tooltip() const;
    // The bar's fraction: the scrub position while scrubbing, else the
    // snapshot's progress.
    double progress() const;

    // ---- the scrub machine ------------------------------------------------------------
    bool isScrubbing() const { return m_isScrubbing; }
    double scrubProgress() const { return m_scrubProgress; }
    void scrubStarted();
    void scrubChanged(double fraction);
    // Clamps, holds the bar there, seeks (with the follow-up poll), moves
    // the lyrics to the new position, and lets the bar follow the snapshot
    // again 0.42 s later unless a newer scrub moved it.
    void finishPlaybackScrub(double fraction);

    // ---- transport ------------------------------------------------------------------------
    void previous();
    void togglePlayback();
    void next();

signals:
    // Anything the card shows changed.
    void changed();

private:
    Commands m_commands;
    QPointer<MediaLyricsFeed> m_lyrics;
    PlaybackSnapshot m_snapshot = PlaybackSnapshot::idle();
    QString m_diagnosticText;
    bool m_isScrubbing = false;
    double m_scrubProgress = 0;
};
