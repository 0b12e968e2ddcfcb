#pragma once

#include <QAbstractButton>

class AnimatedValue;

// The mirror card's press style: while pressed the button shrinks to 0.96
// about its centre (never under reduce motion) and is drawn at 0.82
// opacity; the change animates ease-out in 0.1 s, or at once under reduce
// motion. Shows the pointing hand while hovered. The look is one of three:
// a symbol on a rounded rectangle (the close button), a text on a capsule
// (a message's action), or nothing (a transparent button over the whole
// card, whose owner draws the press itself).
class MirrorControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { symbol, capsuleText, invisible };

    MirrorControlButton(Look look, const QString &symbolOrText, QWidget *parent = nullptr);

    // 0 idle … 1 pressed, as shown now.
    double pressProgress() const;
    double pressScale() const;
    double pressOpacity() const;
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    void setText(const QString &text);
    QSize sizeHint() const override;

    static constexpr double pressedScale = 0.96;
    static constexpr double pressedOpacity = 0.82;

signals:
    void pressChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_content;
    bool m_reduceMotion = false;
    AnimatedValue *m_press;
};
