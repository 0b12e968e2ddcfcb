#pragma once

// Helpers for the tests that run on a real X server with a window manager.

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <cstring>

#include "platform/linux/X11Connection.h"
#include "support/OtherProcess.h"
#include "support/TestSupport.h"

namespace x11test {

inline QString hexId(quintptr id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// Runs an X tool (xprop, xwininfo, xdotool) and returns what it printed.
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool isManaged(quintptr id)
{
    return X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST").contains(xcb_window_t(id));
}

inline int stackingIndex(quintptr id)
{
    return int(X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST_STACKING").indexOf(xcb_window_t(id)));
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = TestSupport::eventBoundMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Whether this process talks to the X server the test run started itself
// (scripts/common.sh's Xvfb): only there may a test change server-wide state
// such as the keyboard layout.
inline bool onOwnTestDisplay()
{
    const QByteArray own = qgetenv("TARROWIN_TEST_DISPLAY");
    return !own.isEmpty() && own == qgetenv("DISPLAY");
}

// Sets the keyboard layout of the test's own X server (setxkbmap) while it
// lives and gives the one before back when it goes.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const QStringList &setxkbmapArguments)
    {
        if (!onOwnTestDisplay())
            return;
        QString layout = QStringLiteral("us");
        QString variant;
        const QString query = run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        for (const QString &line : query.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char(':'), 1).trimmed();
            if (line.startsWith(QLatin1String("layout:")))
                layout = value;
            else if (line.startsWith(QLatin1String("variant:")))
                variant = value;
        }
        m_before = {QStringLiteral("-layout"), layout, QStringLiteral("-variant"), variant};
        run(QStringLiteral("setxkbmap"), setxkbmapArguments);
        m_isSet = true;
    }
    ~KeyboardLayout()
    {
        if (m_isSet)
            run(QStringLiteral("setxkbmap"), m_before);
    }
    KeyboardLayout(const KeyboardLayout &) = delete;
    KeyboardLayout &operator=(const KeyboardLayout &) = delete;
    // False off the test's own display: nothing was changed.
    bool isSet() const { return m_isSet; }

private:
    QStringList m_before;
    bool m_isSet = false;
};

// Keeps the test's own X server from repeating held keys while it lives.
// xdotool sends a key's press and release from another process: on a busy
// machine that process can be held up between the two for longer than the
// server's repeat delay, and "alp" arrives as "allllllp".
class NoKeyRepeat {
public:
    NoKeyRepeat()
    {
        xcb_connection_t *c = X11::connection();
        if (!c || !onOwnTestDisplay())
            return;
        xcb_get_keyboard_control_reply_t *reply =
            xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
        m_wasOn = reply && reply->global_auto_repeat;
        std::free(reply);
        set(c, false);
        m_changed = true;
    }
    ~NoKeyRepeat()
    {
        if (xcb_connection_t *c = X11::connection(); c && m_changed && m_wasOn)
            set(c, true);
    }
    NoKeyRepeat(const NoKeyRepeat &) = delete;
    NoKeyRepeat &operator=(const NoKeyRepeat &) = delete;

private:
    static void set(xcb_connection_t *c, bool on)
    {
        const quint32 mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
        // Checked: the server has it before the test types anything.
        std::free(xcb_request_check(c, xcb_change_keyboard_control_checked(c, XCB_KB_AUTO_REPEAT_MODE, &mode)));
    }
    bool m_wasOn = false;
    bool m_changed = false;
};

// Round trip to the server so that everything sent so far has arrived.
inline void roundTrip()
{
    if (xcb_connection_t *c = X11::connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether the X server gives the keyboard to window `id` or a window inside
// it: where a key typed now (xdotool key) goes, whatever Qt's idea of the
// active window is at that moment.
inline bool hasInputFocus(quintptr id)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    const xcb_window_t root = X11::rootWindow();
    while (window != XCB_NONE && window != root && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (window == xcb_window_t(id))
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        window = tree ? tree->parent : xcb_window_t(XCB_NONE);
        std::free(tree);
    }
    return false;
}

// Waits until this process has handled every X event the server sent it so
// far (the input of an xdotool that has ended, a window manager's answer): a
// property change on a window of its own is sent after them, and Qt hands
// events on in order. `eachTurn` runs while waiting (a virtual clock's due
// work, say).
inline bool handledSentEvents(const std::function<void()> &eachTurn = {})
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    static const xcb_atom_t mark = [c] {
        const char name[] = "_TARROWIN_TEST_EVENT_MARK";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    static const xcb_window_t window = [c] {
        const xcb_window_t id = xcb_generate_id(c);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        return id;
    }();
    struct Filter final : QAbstractNativeEventFilter {
        bool seen = false;
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (type != "xcb_generic_event_t")
                return false;
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->window == window && notify->atom == mark)
                seen = true;
            return false;
        }
    } filter;
    static quint32 counter = 0;
    const quint32 value = ++counter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, mark, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    const bool handled = QTest::qWaitFor(
        [&] {
            if (eachTurn)
                eachTurn();
            return filter.seen;
        },
        TestSupport::eventBoundMs);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
    return handled;
}

// Waits until the window manager has handled everything the server sent it
// so far (a click, a request to activate a window): it answers a
// _NET_REQUEST_FRAME_EXTENTS for a window of ours that is never mapped by
// setting _NET_FRAME_EXTENTS on it, and it handles its events in order.
inline bool windowManagerAnswered()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, X11::rootWindow(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    X11::sendRootMessage(window, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    xcb_flush(c);
    const bool answered = QTest::qWaitFor(
        [&] {
            return !X11::cardinals(window, X11::atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL).isEmpty();
        },
        TestSupport::eventBoundMs);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return answered;
}

// A window of "another application": its own X connection and a process id
// of the test's choosing (an OtherProcess's).
class ForeignWindow {
public:
    ForeignWindow(const QRect &geometry, quint32 processId, const char *type = "_NET_WM_WINDOW_TYPE_NORMAL")
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const quint32 values[] = {screen->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, qint16(geometry.x()),
                          qint16(geometry.y()), quint16(geometry.width()), quint16(geometry.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        setCardinal("_NET_WM_PID", processId);
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &typeAtom);
        // Ask for the exact position (program-specified position and size).
        quint32 hints[18] = {};
        hints[0] = (1 << 2) | (1 << 3);
        hints[1] = quint32(geometry.x());
        hints[2] = quint32(geometry.y());
        hints[3] = quint32(geometry.width());
        hints[4] = quint32(geometry.height());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~ForeignWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    quintptr id() const { return m_window; }

    void setState(const char *state, bool on)
    {
        clientMessage("_NET_WM_STATE", {on ? 1u : 0u, atom(state), 0, 1, 0});
    }
    void activate() { clientMessage("_NET_ACTIVE_WINDOW", {1, XCB_CURRENT_TIME, 0, 0, 0}); }
    // WM_CLASS as "instance\0class\0".
    void setWindowClass(const QByteArray &instance, const QByteArray &windowClass)
    {
        const QByteArray value = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            quint32(value.size()), value.constData());
        xcb_flush(m_connection);
    }
    // _NET_WM_ICON as given (width, height, pixels…, possibly malformed).
    void setIconData(const QList<quint32> &values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL,
                            32, quint32(values.size()), values.constData());
        xcb_flush(m_connection);
    }

    // Takes the selection `name` (the CLIPBOARD) with a hidden window of this
    // window's client, as toolkits do; answers that window.
    xcb_window_t ownSelectionWithHiddenWindow(const char *name)
    {
        const xcb_window_t owner = xcb_generate_id(m_connection);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, owner, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_connection, owner, atom(name), XCB_CURRENT_TIME);
        xcb_get_input_focus_reply_t *sync =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        std::free(sync);
        return owner;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    void setCardinal(const char *name, quint32 value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(name), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    }
    void clientMessage(const char *type, std::array<quint32, 5> data)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = atom(type);
        for (int i = 0; i < 5; ++i)
            event.data.data32[i] = data[size_t(i)];
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_send_event(m_connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace x11test
