#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

#include <optional>

#include "foundation/Scheduler.h"
#include "platform/PointerMonitor.h"

#include <xcb/xcb.h>

class QSocketNotifier;

// The pointer monitor on X11. It has its own connection to the X server and
// selects XInput2 raw motion and raw button events on the root window:
// those arrive for every pointer move and button anywhere, also while
// another client holds a pointer grab (a drag), and nothing arrives while
// the mouse is still. Raw events carry no position, so after each batch of
// events the pointer is queried once (xcb_query_pointer): one round trip per
// event-loop turn at most, however many events the turn brought.
//
// Raw events come from input devices only: a pointer warped by a program
// (XWarpPointer) makes none. The application's own windows still see such a
// move (enter, leave, motion), so those events are watched too and answered
// with the same coalesced query.
//
// On X11 without XInput2 it polls the pointer on the scheduler while
// running, and only then. Off X11 only the application's own windows report.
class XInput2PointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    explicit XInput2PointerMonitor(QObject *parent = nullptr);
    ~XInput2PointerMonitor() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    QPointF position() const override;
    Qt::MouseButtons pressedButtons() const override;
    void refresh() override;

    // Whether raw events drive it (false: polling).
    bool usesRawEvents() const { return m_rawEvents; }

    // Seconds between two polls of the fallback.
    static constexpr double pollInterval = 1.0 / 60;

    // The logical buttons of an X button mask (Button1Mask ...).
    static Qt::MouseButtons buttonsFromMask(quint16 mask);
    // The Qt button of a logical X button number; NoButton for the wheel.
    static Qt::MouseButton buttonFromNumber(int number);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PointerState {
        QPointF position;
        Qt::MouseButtons buttons;
    };

    struct ButtonEvent {
        int number = 0; // logical X button number
        bool pressed = false;
        quint32 time = 0; // the server's time of the event
    };
    // What one read of the connection brought.
    struct Batch {
        bool motion = false;
        QList<ButtonEvent> buttons;
    };

    bool connectToServer();
    void disconnectFromServer();
    void readEvents();
    void drain(xcb_generic_event_t *(*next)(xcb_connection_t *));
    void refreshButtonMap();
    void poll();
    std::optional<PointerState> query() const;
    // query() while running: raw events read on the way are not lost.
    std::optional<PointerState> ask();
    void apply(const PointerState &state, const Batch &batch);
    QPointF toLogical(int nativeX, int nativeY) const;

    bool m_running = false;
    bool m_rawEvents = false;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    quint8 m_xinputOpcode = 0;
    QSocketNotifier *m_notifier = nullptr;
    // Physical button number -> logical button number (core pointer map).
    QByteArray m_buttonMap;
    Batch m_batch;
    PointerState m_state;
    bool m_hasState = false;
    TaskSlot m_poll;
    TaskSlot m_followUp;
    TaskSlot m_localMove;
};
