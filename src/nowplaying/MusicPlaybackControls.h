#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "kit/HoverTracking.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class AnimatedValue;

// The media card's progress bar: a 10-point band with the track, the fill
// and a knob. A press or a drag reports the fraction under the pointer
// (0…1) through the three signals; it never seeks itself. While dragged
// and for 0.12 s after the release the bar shows the pointer's fraction.
// A disabled bar is dimmed and ignores the pointer.
class MusicProgressScrubber final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    static constexpr double bandHeight = 10;
    static constexpr double releaseHold = 0.12;

    explicit MusicProgressScrubber(QWidget *parent = nullptr);
    ~MusicProgressScrubber() override;

    double progress() const { return m_progress; }
    void setProgress(double progress);
    void setScrubEnabled(bool enabled);
    bool isScrubEnabled() const { return m_enabled; }
    std::optional<double> localProgress() const { return m_localProgress; }
    bool isDragging() const { return m_isDragging; }
    // The fraction drawn now (animated toward the shown value).
    double displayedProgress() const;

    QSize sizeHint() const override { return {120, int(bandHeight)}; }

signals:
    void scrubStarted();
    void scrubChanged(double fraction);
    void scrubEnded(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverChanged(bool hovering) override;

private:
    void dragTo(double x);
    void showProgress();

    double m_progress = 0;
    bool m_enabled = true;
    std::optional<double> m_localProgress;
    bool m_isDragging = false;
    bool m_pressed = false;
    AnimatedValue *m_shown;
    AnimatedValue *m_knobEmphasis; // 0 idle, 1 hovered, 2 dragging
    TaskSlot m_releaseTask;
};

// One symbol button of the transport row: the symbol centred in a square
// hit area, a disc behind it only when `showsBackground`, slightly larger
// while hovered. Disabled buttons are dimmed and do not react.
class MusicTransportIconButton final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    MusicTransportIconButton(const QString &systemName, const QString &help, double size, double iconSize,
                             bool showsBackground, QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    void setSymbol(const QString &systemName, const QString &help);
    double hoverScale() const { return isEnabled() && isHovering() ? 1.05 : 1.0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    double m_size;
    double m_iconSize;
    bool m_showsBackground;
};

// Three small equaliser bars beside the title: they move (at most 24
// frames a second, only while playing, shown, animated and without reduce
// motion) and stand still at their resting heights otherwise.
class MusicPlaybackStateGlyph final : public QWidget {
    Q_OBJECT
public:
    static constexpr double framesPerSecond = 24;

    explicit MusicPlaybackStateGlyph(QWidget *parent = nullptr);
    ~MusicPlaybackStateGlyph() override;

    void setPlayback(const PlaybackSnapshot &snapshot);
    void setAnimating(bool animating);
    bool moves() const;
    bool isTicking() const { return m_frame.isPending(); }
    double barScale(int bar) const;

    QSize sizeHint() const override { return {17, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followState();
    void scheduleFrame();

    PlaybackSnapshot m_playback = PlaybackSnapshot::idle();
    bool m_isAnimating = false;
    TaskSlot m_frame;
};
