#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "nowplaying/MediaCardMetrics.h"

#include <QVariantList>
#include <QWidget>

class ApplicationOpener;
class MarqueeText;
class MusicArtworkCover;
class MusicIdleLaunchCard;
class MusicLyricMarqueeText;
class MusicPlaybackStateGlyph;
class MusicProgressScrubber;
class MusicTransportIconButton;

// The media card's content: with a live player, the artwork (a click
// toggles playback) beside the title (or the player's name), the artist
// (or the detail), one lyric line, previous / play-pause / next, the
// progress bar and the two times, all sized from the granted height; with
// none, the idle launch card. It decides nothing about playback: every
// action leaves through a signal.
class MusicLyricsPlaybackCard final : public QWidget {
    Q_OBJECT
public:
    // The idle card's tiles open the players with `opener` (null: nothing).
    explicit MusicLyricsPlaybackCard(ApplicationOpener *opener = nullptr, QWidget *parent = nullptr);
    ~MusicLyricsPlaybackCard() override;

    void setPlayback(const PlaybackSnapshot &playback);
    const PlaybackSnapshot &playback() const { return m_playback; }
    void setDiagnosticText(const QString &text);
    void setLyricText(const QString &text);
    // The bar's fraction: the scrub position while dragging, else the
    // snapshot's progress.
    void setProgress(double progress);
    void setAvailableHeight(double height);
    void setShowsTrackName(bool shows);
    void setShowsLyrics(bool shows);
    void setAnimatesText(bool animates);

    MediaCardMetrics::Live metrics() const;
    bool showsIdleCard() const;
    QString titleText() const;
    QString artistText() const;
    QString elapsedText() const;
    QString durationText() const;

    MusicArtworkCover *cover() const { return m_cover; }
    MusicIdleLaunchCard *idleCard() const { return m_idle; }
    MusicProgressScrubber *scrubber() const { return m_scrubber; }
    MusicTransportIconButton *previousButton() const { return m_previous; }
    MusicTransportIconButton *playPauseButton() const { return m_playPause; }
    MusicTransportIconButton *nextButton() const { return m_next; }
    MusicPlaybackStateGlyph *glyph() const { return m_glyph; }
    MusicLyricMarqueeText *lyricLine() const { return m_lyric; }
    MarqueeText *titleLine() const { return m_title; }
    // The live layout's rectangle (artwork and column) in the card.
    QRectF liveContentRect() const;
    // The drawn texts (artist, elapsed and total time) for the layout checks
    // of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

signals:
    void scrubStarted();
    void scrubChanged(double fraction);
    void scrubEnded(double fraction);
    void previousRequested();
    void togglePlaybackRequested();
    void nextRequested();
    void launchedMusicApp();
    void missingMusicApp(const QString &displayName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void applyPlayback();

    PlaybackSnapshot m_playback = PlaybackSnapshot::idle();
    QString m_lyricText;
    double m_progress = 0;
    double m_availableHeight = 100;
    bool m_showsTrackName = true;
    bool m_showsLyrics = true;
    bool m_animatesText = true;

    QWidget *m_live = nullptr;
    MusicArtworkCover *m_cover = nullptr;
    MarqueeText *m_title = nullptr;
    MusicPlaybackStateGlyph *m_glyph = nullptr;
    MusicLyricMarqueeText *m_lyric = nullptr;
    MusicTransportIconButton *m_previous = nullptr;
    MusicTransportIconButton *m_playPause = nullptr;
    MusicTransportIconButton *m_next = nullptr;
    MusicProgressScrubber *m_scrubber = nullptr;
    MusicIdleLaunchCard *m_idle = nullptr;
    // Text rows drawn by the card itself.
    QRectF m_artistRect;
    QRectF m_timeRect;
};
