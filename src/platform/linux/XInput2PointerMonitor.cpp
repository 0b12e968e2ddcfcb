/*
 * Reports pointer moves and button changes anywhere on the screen, over an X connection of its
 * own. With XInput2, raw events only tell that something happened: `drain` gathers them into
 * `m_batch`, `ask` queries the real position, and `apply` stores it and emits the signals. Without
 * XInput2 or after a broken connection, `poll` compares successive states instead; without X11,
 * mouse events of the application's own windows trigger the query. Slots may stop or delete the
 * monitor, so code that goes on after a signal has to check for that.
 */
#include "platform/linux/XInput2PointerMonitor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>

#include "platform/linux/X11Connection.h"

std::unique_ptr<PointerMonitor> PointerMonitor::create()
{
    return std::make_unique<XInput2PointerMonitor>();
}

namespace {

// The request expects the mask words directly behind the header, so both sit in one struct and
// `&mask.head` is passed; the header's length of 1 counts 32-bit words.
struct RawEventMask {
    xcb_input_event_mask_t head;
    quint32 mask;
};

constexpr quint32 rawPointerEvents = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
                                     | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

} // namespace

XInput2PointerMonitor::XInput2PointerMonitor(QObject *parent)
    : PointerMonitor(parent)
{
    connectToServer();
}

XInput2PointerMonitor::~XInput2PointerMonitor()
{
    // Must come before the disconnect: deselecting the events still needs the connection.
    stop();
    disconnectFromServer();
}

Qt::MouseButtons XInput2PointerMonitor::buttonsFromMask(quint16 mask)
{
    Qt::MouseButtons buttons;
    if (mask & XCB_BUTTON_MASK_1)
        buttons |= Qt::LeftButton;
    if (mask & XCB_BUTTON_MASK_2)
        buttons |= Qt::MiddleButton;
    if (mask & XCB_BUTTON_MASK_3)
        buttons |= Qt::RightButton;
    return buttons;
}

// Takes a logical number. Others, such as 4 and 5 for the wheel, give `NoButton`, which `apply`
// skips.
Qt::MouseButton XInput2PointerMonitor::buttonFromNumber(int number)
{
    switch (number) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::NoButton;
    }
}

bool XInput2PointerMonitor::connectToServer()
{
    // Only where the application itself runs on X11: the same display.
    if (!X11::isAvailable())
        return false;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb hands back a connection object even on failure, and that too has to be released, which
    // `disconnectFromServer` does.
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        disconnectFromServer();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the screen the display name chose: for `screenNumber` 1, one step past the first.
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);

    const xcb_query_extension_reply_t *input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (input && input->present) {
        // The version has to be announced before other XInput2 requests. If this fails,
        // `m_rawEvents` stays false and `start` polls.
        xcb_input_xi_query_version_reply_t *version = xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
        if (version && version->major_version >= 2) {
            m_rawEvents = true;
            m_xinputOpcode = input->major_opcode;
        }
        std::free(version);
    }
    refreshButtonMap();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    // Off until `start`, since `readEvents` takes nothing from the socket while the monitor isn't
    // running and the notifier would keep firing.
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &XInput2PointerMonitor::readEvents);
    return true;
}

void XInput2PointerMonitor::disconnectFromServer()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_rawEvents = false;
}

void XInput2PointerMonitor::refreshButtonMap()
{
    // An empty map, also left when the query fails, makes `drain` use the raw numbers unchanged.
    m_buttonMap.clear();
    if (!m_connection)
        return;
    xcb_get_pointer_mapping_reply_t *reply =
        xcb_get_pointer_mapping_reply(m_connection, xcb_get_pointer_mapping(m_connection), nullptr);
    if (reply) {
        const uint8_t *map = xcb_get_pointer_mapping_map(reply);
        // The map lies inside the reply, so its bytes are copied before the reply is freed.
        m_buttonMap = QByteArray(reinterpret_cast<const char *>(map), xcb_get_pointer_mapping_map_length(reply));
    }
    std::free(reply);
}

void XInput2PointerMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    if (m_rawEvents) {
        RawEventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, rawPointerEvents};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        xcb_flush(m_connection);
        // Taken as the starting point without a signal: buttons already held are not reported as
        // pressed, and the first motion has a position to compare with.
        if (const std::optional<PointerState> state = query()) {
            m_state = *state;
            m_hasState = true;
        }
        m_notifier->setEnabled(true);
        QCoreApplication::instance()->installEventFilter(this);
        // Anything already waiting on the connection.
        m_followUp.set(Scheduler::instance().nextTurn(this, [this] { readEvents(); }));
        return;
    }
    // The first poll runs at once and there is no earlier state, so `moved` is emitted before
    // `start` returns.
    if (m_connection) {
        // X11 without XInput2: poll.
        poll();
        return;
    }
    // No X11: only the application's own windows tell where the pointer is.
    QCoreApplication::instance()->installEventFilter(this);
}

void XInput2PointerMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_poll.cancel();
    m_followUp.cancel();
    m_localMove.cancel();
    // A later `start` must not compare with the position and buttons of this run.
    m_hasState = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_rawEvents && m_connection) {
        m_notifier->setEnabled(false);
        // An empty mask deselects the events, so the server stops sending them while nobody reads.
        RawEventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        xcb_flush(m_connection);
    }
}

QPointF XInput2PointerMonitor::toLogical(int nativeX, int nativeY) const
{
    const QPointF native(nativeX, nativeY);
    if (const QScreen *screen = X11::screenAtNative(native))
        return X11::toLogical(native, *screen);
    // Outside the known screens the first screen's ratio serves: at ratio 2, native (300, 100)
    // gives (150, 50).
    const QList<QScreen *> screens = QGuiApplication::screens();
    const double ratio = screens.isEmpty() ? 1 : screens.first()->devicePixelRatio();
    return QPointF(nativeX / ratio, nativeY / ratio);
}

std::optional<XInput2PointerMonitor::PointerState> XInput2PointerMonitor::query() const
{
    // Without a connection Qt's own view is used, which also keeps `poll` working after the
    // connection broke.
    if (!m_connection)
        return PointerState{QPointF(QCursor::pos()), QGuiApplication::mouseButtons()};
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!reply)
        return std::nullopt;
    const PointerState state{toLogical(reply->root_x, reply->root_y), buttonsFromMask(reply->mask)};
    std::free(reply);
    return state;
}

QPointF XInput2PointerMonitor::position() const
{
    // While running, this is the position of the last `apply`, so a slot reads the same point its
    // signal carried.
    if (m_running && m_hasState)
        return m_state.position;
    const std::optional<PointerState> state = query();
    return state ? state->position : QPointF(QCursor::pos());
}

Qt::MouseButtons XInput2PointerMonitor::pressedButtons() const
{
    // Stricter than `position`: only raw events report each press, so without them the buttons are
    // asked for anew.
    if (m_running && m_hasState && m_rawEvents)
        return m_state.buttons;
    const std::optional<PointerState> state = query();
    return state ? state->buttons : Qt::MouseButtons();
}

std::optional<XInput2PointerMonitor::PointerState> XInput2PointerMonitor::ask()
{
    const std::optional<PointerState> state = query();
    // Waiting for the answer read everything the server sent before it
    // into the connection's queue, where the socket notifier never sees
    // it: raw events among it are read on the next turn.
    if (m_running && m_rawEvents && m_connection) {
        // Takes only events already in xcb's queue and doesn't read the socket. They stay in
        // `m_batch` until `readEvents` runs.
        drain(&xcb_poll_for_queued_event);
        if (m_batch.motion || !m_batch.buttons.isEmpty())
            m_followUp.set(Scheduler::instance().nextTurn(this, [this] { readEvents(); }));
    }
    return state;
}

void XInput2PointerMonitor::refresh()
{
    // Polling asks anyway; off X11 there is nobody to ask.
    if (!m_running || !m_connection || m_poll.isPending())
        return;
    // Presses and releases already on their way are reported first.
    QPointer<XInput2PointerMonitor> alive(this);
    // This may emit signals, so everything checked above is checked again afterwards.
    readEvents();
    if (!alive || !m_running || !m_connection || m_poll.isPending())
        return;
    // The motion flag only lets `apply` compare positions; an unchanged one emits nothing.
    if (const std::optional<PointerState> state = ask())
        apply(*state, Batch{true, {}});
}

// `next` chooses between reading the socket too and taking only queued events; null ends the loop.
// Nothing is emitted here, so it can run inside `ask`.
void XInput2PointerMonitor::drain(xcb_generic_event_t *(*next)(xcb_connection_t *))
{
    // Raw button numbers are the device's own; the core pointer map gives
    // the logical button (a left-handed map swaps 1 and 3).
    const auto logical = [this](int physical) {
        // The map counts from button 1, hence the minus one. With the map 3, 2, 1, physical 1
        // reads entry 0 and becomes 3, the right button.
        if (physical >= 1 && physical <= m_buttonMap.size())
            return int(quint8(m_buttonMap.at(physical - 1)));
        return physical;
    };
    while (xcb_generic_event_t *event = next(m_connection)) {
        const quint8 type = event->response_type & ~0x80;
        if (type == XCB_GE_GENERIC) {
            const auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            if (ge->extension == m_xinputOpcode) {
                const auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
                switch (ge->event_type) {
                case XCB_INPUT_RAW_MOTION:
                    // A flag is enough: many motions in one turn lead to a single query for the
                    // position.
                    m_batch.motion = true;
                    break;
                case XCB_INPUT_RAW_BUTTON_PRESS:
                    m_batch.buttons.append({logical(int(raw->detail)), true, raw->time});
                    break;
                case XCB_INPUT_RAW_BUTTON_RELEASE:
                    m_batch.buttons.append({logical(int(raw->detail)), false, raw->time});
                    break;
                default:
                    break;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            // The map is replaced in the middle of the loop, so presses handled after this notice
            // use the new one, while those already in the batch keep their numbers.
            if (mapping->request == XCB_MAPPING_POINTER)
                refreshButtonMap();
        }
        // xcb allocates each event with malloc and leaves freeing it to the caller.
        std::free(event);
    }
}

void XInput2PointerMonitor::readEvents()
{
    if (!m_running || !m_connection)
        return;
    m_followUp.cancel();
    drain(&xcb_poll_for_event);
    if (xcb_connection_has_error(m_connection)) {
        // The server connection broke: fall back to polling.
        m_batch = {};
        // This also clears `m_rawEvents`, so `apply` switches to comparing held buttons. `m_state`
        // is kept, and the first poll reports only what differs from it.
        disconnectFromServer();
        QCoreApplication::instance()->removeEventFilter(this);
        poll();
        return;
    }
    if (!m_batch.motion && m_batch.buttons.isEmpty())
        return;
    // Emptied before `ask`, whose own `drain` adds to `m_batch`.
    const Batch batch = std::exchange(m_batch, Batch{});
    // Events that come in while waiting for the answer belong to the next
    // turn, which asks again.
    const std::optional<PointerState> state = ask();
    if (state)
        apply(*state, batch);
}

void XInput2PointerMonitor::apply(const PointerState &state, const Batch &batch)
{
    // Compared before `m_state` is overwritten below. With no earlier state, motion counts as a
    // move.
    const bool hasMoved = batch.motion && (!m_hasState || state.position != m_state.position);
    const Qt::MouseButtons before = m_hasState ? m_state.buttons : Qt::MouseButtons();
    // Stored before the signals, so slots that ask for position or buttons see the new state.
    m_state = state;
    m_hasState = true;
    QPointer<XInput2PointerMonitor> alive(this);
    if (hasMoved)
        emit moved(state.position);
    if (!m_rawEvents) {
        // Polling sees only the held buttons: report their changes.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
            if (!alive || !m_running)
                return;
            // With left held before and left and right held now, only a press of right is emitted.
            // A click that begins and ends between two polls goes unseen.
            if (!(before & button) && (state.buttons & button))
                emit buttonPressed(button, state.position);
            else if ((before & button) && !(state.buttons & button))
                emit buttonReleased(button, state.position);
        }
        return;
    }
    // Events keep their order, and a press and release within one turn are both reported, at the
    // one position asked for after them.
    for (const ButtonEvent &event : batch.buttons) {
        if (!alive || !m_running)
            return;
        const Qt::MouseButton button = buttonFromNumber(event.number);
        if (button == Qt::NoButton)
            continue;
        // Holds the server's time of the event only while its signal runs, and is 0 otherwise. The
        // reset is skipped when a slot deleted the monitor.
        m_buttonEventTime = event.time;
        if (event.pressed)
            emit buttonPressed(button, state.position);
        else
            emit buttonReleased(button, state.position);
        if (alive)
            m_buttonEventTime = 0;
    }
}

bool XInput2PointerMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    // Needed where no raw events come, and harmless beside them: the pending check folds a burst
    // of these events into one query.
    case QEvent::Leave:
        // A move over (or off) one of the application's windows; once per turn.
        if (m_running && !m_poll.isPending() && !m_localMove.isPending())
            m_localMove.set(Scheduler::instance().nextTurn(this, [this] {
                if (const std::optional<PointerState> state = ask())
                    apply(*state, Batch{true, {}});
            }));
        break;
    default:
        break;
    }
    return PointerMonitor::eventFilter(watched, event);
}

// Reports what changed since the last state, then plans its own next run. The pending timer also
// tells `refresh` and `eventFilter` that polling is under way.
void XInput2PointerMonitor::poll()
{
    if (!m_running)
        return;
    if (const std::optional<PointerState> state = query())
        apply(*state, Batch{true, {}});
    if (m_running)
        m_poll.set(Scheduler::instance().after(pollInterval, this, [this] { poll(); }));
}
