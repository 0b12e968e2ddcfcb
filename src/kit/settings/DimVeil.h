#pragma once

#include <QWidget>

// Dims a disabled settings control and everything in it: a veil of the
// surface the control lies on, at 1 − 0.45, drawn over the control and kept
// on top of it at its size. Over an opaque surface that is the same as
// drawing the control at 45 % opacity, and unlike a graphics effect it also
// works inside a card that casts its own shadow effect.
//
// `PassesPointer` lets the pointer through to the control (which is then
// disabled itself); `SwallowsPointer` takes every click and shows the plain
// arrow, for a control that stays enabled under the veil.
class DimVeil final : public QWidget {
public:
    static constexpr double dimmedOpacity = 0.45;
    enum class Pointer { PassesPointer, SwallowsPointer };

    DimVeil(QWidget *control, Pointer pointer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
