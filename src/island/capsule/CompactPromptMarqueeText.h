#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QPainter;
class SeenFrames;
class QRectF;

// The application name of the foreground prompt, scrolling when it does not
// fit. A name wider than its room by more than `overflowTolerance` scrolls
// left as two copies `gap` apart at `speed` points per second, one text
// width plus the gap per cycle, faded in and out at both ends; it starts
// 0.7 s after every restart. A name that fits (or overflows by at most the
// tolerance), and every name under reduce motion or while hidden, stands
// still, centred and shrunk to at most 70 %.
//
// Every restart takes a fresh token; a pending start runs only when its
// token is still the newest. While it scrolls it ticks with the frame clock
// and asks for repaints, and when its parent is the widget that draws it,
// only while that widget can be seen; otherwise it wakes nobody. Main
// thread only.
class CompactPromptMarqueeText final : public QObject {
    Q_OBJECT
public:
    static constexpr double height = 14;
    static constexpr double startDelay = 0.7;
    static constexpr double minimumCycle = 2.4;
    static constexpr double minimumScale = 0.7;

    explicit CompactPromptMarqueeText(QObject *parent = nullptr);
    ~CompactPromptMarqueeText() override;

    double gap = 18;
    double speed = 18;
    double overflowTolerance = 2;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    void setForegroundColor(const QColor &color) { m_color = color; }
    void setVisible(bool visible);
    bool isVisible() const { return m_isVisible; }
    void setReduceMotion(bool reduceMotion);
    // The room it is drawn in (the reader's width).
    void setContainerWidth(double width);
    double containerWidth() const { return m_containerWidth; }
    // Removed from the screen: a pending start is abandoned.
    void abandon();

    double textWidth() const { return m_textWidth; }
    bool canScroll() const;
    bool isAnimating() const { return m_isAnimating; }
    // Whether it asks for frames now.
    bool isTicking() const;
    // Seconds per cycle: max((textWidth + gap) / speed, 2.4).
    double cycleDuration() const;
    // Horizontal offset of the row now (0 … −(gap + textWidth)).
    double offset() const;
    // The scale of a still name (1, or down to 70 % when it does not fit).
    double stillScale() const;

    void restartMarquee(bool canScroll);
    void paint(QPainter &painter, const QRectF &rect) const;

signals:
    void needsRepaint();

private:
    void measure();
    void setAnimating(bool animating);

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::white;
    bool m_isVisible = false;
    bool m_reduceMotion = false;
    double m_textWidth = 0;
    double m_containerWidth = 0;
    bool m_isAnimating = false;
    SeenFrames *m_frames = nullptr;
    quint64 m_animationToken = 0;
    double m_animationStart = 0;
};
