#pragma once

#include "island/capsule/CompactCapsuleLyricState.h"
#include "core/playback/PlaybackTimeAnchor.h"
#include "island/views/CompactLyricPair.h"

#include <QWidget>

#include <optional>

class AsyncPlaybackArtworkImage;
class SeenFrames;
class SyncedCompactLyricText;

// The floating pill's lyrics content: a small cover on the left, one line in
// the middle (the revealed lyric line, or the track's title and artist as
// plain text), three small bars on the right. The bars move on the frame
// clock at most 12 times a second, only while playing and without reduce
// motion, and only while they can be seen. Takes no pointer events.
class CompactLyricsPillView final : public QWidget {
    Q_OBJECT
public:
    explicit CompactLyricsPillView(QWidget *parent = nullptr);
    ~CompactLyricsPillView() override;

    void setSnapshot(const PlaybackSnapshot &snapshot);
    void setLyrics(const std::optional<QString> &current, const std::optional<QString> &next,
                   const std::optional<EstimatedLyricLine> &currentTiming,
                   const std::optional<EstimatedLyricLine> &nextTiming, std::optional<int> activeSourceIndex);
    void setShowsLyrics(bool shows);
    void setLyricFontSize(double size);
    void setContentVisible(bool visible);
    void setReduceMotion(bool reduceMotion);
    void setPlaybackAnchor(const PlaybackTimeAnchor &anchor);

    // The line shown now, if any.
    std::optional<CompactSingleLineLyric> line() const;
    bool barsAnimating() const;
    // Whether the bars ask for frames now.
    bool isTicking() const;
    // Where the three parts lie in the widget.
    QRectF artworkRect() const;
    QRectF lineRect() const;
    QRectF barsRect() const;
    const SyncedCompactLyricText &lyricText() const { return *m_lyricText; }
    // Texts brought to their loose form so far (once per change, not per paint).
    int normalizedTextCount() const { return m_presentation.normalizedTextCount(); }
    const AsyncPlaybackArtworkImage &artwork() const { return *m_artwork; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void updateTicker();

    CompactCapsuleLyricState m_lyrics;
    bool m_contentVisible = true;
    bool m_reduceMotion = false;
    PlaybackTimeAnchor m_anchor;
    // The bars' frames, only while they move and can be seen.
    SeenFrames *m_bars;
    double m_lastBarFrame = -1;
    SyncedCompactLyricText *m_lyricText = nullptr;
    AsyncPlaybackArtworkImage *m_artwork = nullptr;
    // The cover scaled to fill the artwork square, kept until it changes.
    // The lyric pair's loose comparisons, once per change of track or lyric.
    mutable CompactMusicPresentationCache m_presentation;
    // The fallback track text as last elided, with what it was elided for.
    QString m_elidedFrom;
    double m_elidedWidth = -1;
    double m_elidedFontSize = -1;
    QString m_elided;
    QImage m_scaledCover;
    qint64 m_scaledFrom = 0;
    QSize m_scaledSize;
};
