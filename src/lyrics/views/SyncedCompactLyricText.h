#pragma once

#include "core/playback/PlaybackTimeAnchor.h"
#include "lyrics/LyricTextMeasurer.h"

#include <QImage>
#include <QWidget>

#include <optional>

class SeenFrames;

// The capsule's one-line lyric: the line in light text, sung green from the
// left; a line wider than its slot scrolls with the singing so the sung part
// stays in view and its end stops a small inset short of the slot's edge.
// Redraws come from the FrameTicker (at most 30 a second) only while the
// line is current, visible, playing and not yet fully sung, and only while
// the text can be seen.
class SyncedCompactLyricText final : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumFramesPerSecond = 30;

    // What the text's geometry is in a slot `viewWidth` wide.
    struct Geometry {
        std::optional<LyricTextLayout> textLayout; // only with matching timing
        double viewWidth = 1;
        double textWidth = 0;
        double overflow = 0;
        double endRevealInset = 0;
    };
    // Where the sung layer and the scroll stand at a playback time.
    struct Frame {
        double revealed = 0;
        double fraction = 0;
        double offset = 0; // horizontal move of the text, ≤ 0
    };

    explicit SyncedCompactLyricText(QWidget *parent = nullptr);
    ~SyncedCompactLyricText() override;

    void setText(const QString &text);
    void setPlaybackAnchor(const PlaybackTimeAnchor &anchor);
    void setPlaying(bool playing);
    void setContentVisible(bool visible);
    void setTiming(const std::optional<EstimatedLyricLine> &timing);
    void setFontSize(double size);

    const QString &text() const { return m_text; }

    // 0 without overflow, else min(max(viewWidth × 0.1, 10), 18).
    static double endRevealInset(double viewWidth, double overflow);
    static Geometry geometry(const QString &text, const std::optional<EstimatedLyricLine> &timing, double fontSize,
                             double viewWidth);
    static Frame frame(const Geometry &geometry, const std::optional<EstimatedLyricLine> &timing, double time);

    Geometry currentGeometry() const;
    Frame currentFrame() const;
    bool needsContinuousTimeline() const;
    // True while the frame ticker drives this view.
    bool isAnimating() const;

    static QColor baseColor();
    static QColor sungColor();

    // Paints the view at `size` (logical) for a playback time, as a frame does.
    void paintContent(QPainter &painter, QSizeF size, double time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTimeline();
    const std::optional<EstimatedLyricLine> &matchingTiming() const;

    SeenFrames *m_frames;
    QString m_text;
    PlaybackTimeAnchor m_anchor;
    bool m_isPlaying = false;
    bool m_isVisible = true;
    std::optional<EstimatedLyricLine> m_timing;
    double m_fontSize = 11;
    double m_lastFrameTime = -1;
    QImage m_buffer;
};
