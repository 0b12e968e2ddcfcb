#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

// Frames for an endless animation of a widget (a spinner, a turning glyph),
// given only while the widget can be seen: shown, in a window that is mapped,
// exposed, not minimised and not covered whole by other windows (where the
// display server tells, see WindowOcclusion), and with some of it inside what
// its ancestors (their bounds and masks) show. While it is wanted but cannot
// be seen it asks the FrameTicker for nothing, so nothing wakes for it; it
// looks again when the widget is shown or painted or its window is exposed
// or uncovered, and each frame checks that it can still be seen. Main thread
// only.
class SeenFrames final : public QObject {
public:
    // `onFrame` is called on each frame while the animation plays; the
    // helper is a child of `widget` and goes with it.
    SeenFrames(QWidget &widget, std::function<void(double now)> onFrame);
    ~SeenFrames() override;

    // Whether the widget has something to animate.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    // Whether frames are being asked for now.
    bool isTicking() const { return m_ticking; }

    // Whether any of `widget` can be seen on the screen now.
    static bool canBeSeen(const QWidget &widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `knownExposed`: the window must be exposed already to start.
    void follow(bool knownExposed);
    void watchWindow();
    void frame(double now);

    QWidget &m_widget;
    std::function<void(double)> m_onFrame;
    QPointer<QWindow> m_window;
    bool m_wanted = false;
    bool m_ticking = false;
};
