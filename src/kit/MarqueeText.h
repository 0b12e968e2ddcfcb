#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QWidget>

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/EdgeMask.h"

class AnimatedValue;

// The timing of a marquee line: when the text is more than 1 point wider
// than its container (and scrolling is allowed and reduce motion is off) it
// waits `startDelay`, scrolls to its end at `speed` points per second (at
// least 2.2 s), holds `endDelay`, scrolls back in the same time and starts
// over. Any change of the text, of either width (by more than 0.5 point) or
// of reduce motion restarts the loop from the start, with the text put back
// at once. A change of `isAnimationEnabled` alone changes the fades at once
// but neither starts nor stops the loop: that waits for the next restart. Waits go through the Scheduler; the offset
// moves through the animation engine.
class MarqueeScroller final : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumScrollDuration = 2.2;
    static constexpr double overflowThreshold = 1.0;
    static constexpr double widthTolerance = 0.5;

    explicit MarqueeScroller(QObject *parent = nullptr);
    ~MarqueeScroller() override;

    // Values at or below 1 count as 1 point per second.
    void setSpeed(double pointsPerSecond) { m_speed = pointsPerSecond; }
    void setStartDelay(double seconds) { m_startDelay = seconds; }
    void setEndDelay(double seconds) { m_endDelay = seconds; }
    double speed() const { return m_speed; }
    double startDelay() const { return m_startDelay; }
    double endDelay() const { return m_endDelay; }

    // The caller's switch for scrolling, taken up at the next restart.
    void setAnimationEnabled(bool enabled);
    bool isAnimationEnabled() const { return m_animationEnabled; }
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    // Measurements; each acts only when it differs from the stored one by
    // more than 0.5 point.
    void measureContainerWidth(double width);
    void measureTextWidth(double width);
    double containerWidth() const { return m_containerWidth; }
    double textWidth() const { return m_textWidth; }

    // The text changed (its new width measured first by the caller).
    void textChanged();
    // The view appeared or disappeared. The loop runs only while the view
    // is on screen: disappearing ends it and leaves the offset where it is;
    // appearing starts again from the start.
    void appeared();
    void disappeared();

    double overflow() const;
    bool canScroll() const;
    // The current shift of the text: 0 or negative.
    double horizontalOffset() const;
    const AnimatedValue &offset() const { return *m_offset; }
    // max(overflow ÷ speed, 2.2) seconds.
    double scrollDuration() const;
    // A loop is running.
    bool isScrolling() const { return m_loop.isPending(); }
    bool isOnScreen() const { return m_onScreen; }

    // Both edges fade while the text can scroll; the fade is about 8 points
    // wide and at most a tenth of the width.
    HorizontalScrollEdges edges() const;
    double fadeFraction() const;

    void restartScrolling();

signals:
    // The offset or the fades changed: redraw.
    void changed();

private:
    void cancelScrolling(bool reset);
    void waitThenScrollOut(qint64 generation, double overflow, double duration);

    AnimatedValue *m_offset = nullptr;
    TaskSlot m_loop;
    qint64 m_generation = 0;
    double m_speed = 28;
    double m_startDelay = 1.5;
    double m_endDelay = 1.5;
    bool m_animationEnabled = true;
    bool m_reduceMotion = false;
    bool m_onScreen = false;
    double m_containerWidth = 0;
    double m_textWidth = 0;
};

// One line of text that, when it is wider than the space it is given,
// scrolls slowly to its end, holds, scrolls back, pauses and starts over,
// with both edges faded while it can scroll. The text is drawn at its
// natural width (never wrapped or elided), shifted by the scroller's offset
// and clipped to the widget. The desktop's reduce motion setting, or the
// caller switching animation off, keeps it still.
class MarqueeText final : public QWidget {
    Q_OBJECT
public:
    MarqueeText(const QString &text, const QFont &font, const DynamicColor &color, double speed, double startDelay,
                double endDelay, bool isAnimationEnabled, QWidget *parent = nullptr);
    ~MarqueeText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont textFont() const { return m_font; }
    void setTextFont(const QFont &font);
    void setColor(const DynamicColor &color);
    void setAnimationEnabled(bool enabled);

    const MarqueeScroller &scroller() const { return *m_scroller; }
    // The text's natural width in points.
    double naturalTextWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void remeasureText();

    QString m_text;
    QFont m_font;
    DynamicColor m_color;
    MarqueeScroller *m_scroller = nullptr;
};
