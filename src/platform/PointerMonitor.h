#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

// Where the pointer is and which buttons are held, anywhere on the desktop
// (over the island, over other applications' windows, during other
// applications' drags). Positions are Qt's global logical coordinates.
//
// While running it reports every move and every press and release of the
// left, middle and right buttons; it wakes nobody while the mouse is still.
// `position()` and `pressedButtons()` answer the current state at any time,
// running or not.
class PointerMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PointerMonitor() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    virtual QPointF position() const = 0;
    // Left, middle and right only (wheel "buttons" never count).
    virtual Qt::MouseButtons pressedButtons() const = 0;
    // Asks where the pointer is now and, while running, reports a move when
    // it is not where it was last reported: a pointer that a program moved
    // (a warp) makes no device motion, so only a question finds it. Presses
    // and releases already on their way are reported first.
    virtual void refresh() {}
    // The display server's time of the button event being reported, read
    // in a `buttonPressed` or `buttonReleased` handler (X11: the same time
    // as the event the window under the pointer got); 0 when unknown.
    quint32 buttonEventTime() const { return m_buttonEventTime; }

    // The platform's monitor: XInput2 raw events on X11; polling where
    // those are missing.
    static std::unique_ptr<PointerMonitor> create();

signals:
    // The pointer moved; at most once per event-loop turn.
    void moved(QPointF position);
    void buttonPressed(Qt::MouseButton button, QPointF position);
    void buttonReleased(Qt::MouseButton button, QPointF position);

protected:
    quint32 m_buttonEventTime = 0;
};
