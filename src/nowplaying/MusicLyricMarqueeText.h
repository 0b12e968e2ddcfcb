#pragma once

#include "foundation/Scheduler.h"

#include <QColor>
#include <QWidget>

class AnimatedValue;

// The media card's lyric line: one line at its natural width, clipped to
// the card. When it is more than 2 points too wide it waits 0.65 s, then
// slides once, linearly over clamp(overflow ÷ 18, 3.2, 9) s, until its end
// shows, and stays there. A new line cross-fades in (0.22 s) and starts
// from its beginning; a width change of half a point or less does not
// restart. Reduce motion or animation switched off keeps the line still.
class MusicLyricMarqueeText final : public QWidget {
    Q_OBJECT
public:
    MusicLyricMarqueeText(const QString &text, double fontSize, const QColor &color, bool isAnimationEnabled,
                          QWidget *parent = nullptr);
    ~MusicLyricMarqueeText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setFontSize(double fontSize);
    void setAnimationEnabled(bool enabled);

    double containerWidth() const { return m_containerWidth; }
    double textWidth() const { return m_textWidth; }
    // How far the line is moved left now (0 or negative).
    double horizontalOffset() const;
    bool isWaiting() const { return m_scrollTask.isPending(); }
    bool isSliding() const;
    // The duration of the running or last slide.
    double slideDuration() const { return m_slideDuration; }
    // 0…1 while the new line fades in.
    double crossFade() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void measureText();
    void restartScrolling();

    QString m_text;
    QString m_previousText;
    QFont m_font;
    QColor m_color;
    bool m_isAnimationEnabled;
    bool m_reduceMotion = false;
    double m_containerWidth = 0;
    double m_textWidth = 0;
    double m_slideDuration = 0;
    AnimatedValue *m_offset;
    AnimatedValue *m_fade;
    TaskSlot m_scrollTask;
};
