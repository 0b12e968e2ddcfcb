#pragma once

#include <QPointer>
#include <QWidget>

class PlaybackProvider;
struct PlaybackSnapshot;

// What the pill shows of a snapshot.
struct MusicNowPlayingSummary {
    bool isLive = false;
    bool isPlaying = false;
    QString appName;
    QString title;

    static MusicNowPlayingSummary of(const PlaybackSnapshot &snapshot);
    bool operator==(const MusicNowPlayingSummary &) const = default;
};

// The small capsule at the end of the player-sources header: the live
// player's name and title with a waveform while playing and a pause symbol
// otherwise; nothing (and no room taken) while nothing live is followed.
// Follows the provider's snapshots but changes only when the summary does,
// so a new elapsed time or artwork redraws nothing. Never starts or stops
// the provider.
class MusicNowPlayingStatusPill final : public QWidget {
    Q_OBJECT
public:
    explicit MusicNowPlayingStatusPill(PlaybackProvider *provider, QWidget *parent = nullptr);

    const MusicNowPlayingSummary &summary() const { return m_summary; }
    // "正在播放" without an app name; "App · Title"; the app alone.
    static QString labelText(const MusicNowPlayingSummary &summary);
    QString labelText() const { return labelText(m_summary); }
    QString symbolName() const;
    // How many times the summary was replaced (a change that needed a redraw).
    int summaryChangeCount() const { return m_changes; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(const MusicNowPlayingSummary &summary);

    QPointer<PlaybackProvider> m_provider;
    MusicNowPlayingSummary m_summary;
    int m_changes = 0;
};
