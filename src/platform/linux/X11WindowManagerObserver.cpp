#include "platform/linux/X11WindowManagerObserver.h"

#include <QCoreApplication>

#include <cstdlib>

#include "platform/linux/X11Connection.h"

std::unique_ptr<WindowManagerObserver> WindowManagerObserver::create()
{
    return std::make_unique<X11WindowManagerObserver>();
}

namespace {
std::optional<qint64> processIdOf(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    if (const std::optional<quint32> pid = X11::cardinal(window, "_NET_WM_PID"))
        return qint64(*pid);
    return std::nullopt;
}

// The class part of WM_CLASS, which names the application of a window
// without _NET_WM_PID.
QByteArray windowClassOf(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    if (!c || window == XCB_WINDOW_NONE)
        return {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() > 1 ? parts.at(1) : QByteArray();
}
} // namespace

X11WindowManagerObserver::X11WindowManagerObserver(QObject *parent)
    : WindowManagerObserver(parent)
{
    m_x11 = X11::isAvailable();
    if (!m_x11)
        return;
    X11::addEventMask(X11::rootWindow(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
    m_activeWindow = active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();
    m_frontProcessId = processIdOf(m_activeWindow);
    if (!m_frontProcessId)
        m_frontWindowClass = windowClassOf(m_activeWindow);
    watchActiveWindow(m_frontProcessId);
    m_activeFullScreen = activeWindowIsFullScreen();
}

X11WindowManagerObserver::~X11WindowManagerObserver()
{
    if (!m_x11 || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_watchingActiveWindow)
        X11::clearEventMask(m_activeWindow);
}

void X11WindowManagerObserver::watchActiveWindow(std::optional<qint64> processId)
{
    // Our own windows' event masks belong to Qt: the window manager's
    // _NET_ACTIVE_WINDOW may still name a window of an earlier client whose
    // ids are ours now, even one not made yet.
    const xcb_window_t window = m_activeWindow;
    if (window == XCB_WINDOW_NONE || X11::isOwnWindow(window)
        || processId == QCoreApplication::applicationPid())
        return;
    X11::addEventMask(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_watchingActiveWindow = true;
}

std::optional<qint64> X11WindowManagerObserver::frontApplicationProcessId() const
{
    return m_frontProcessId;
}

bool X11WindowManagerObserver::activeWindowIsFullScreen() const
{
    return m_activeWindow != XCB_WINDOW_NONE
           && X11::atoms(m_activeWindow, "_NET_WM_STATE").contains(X11::atom("_NET_WM_STATE_FULLSCREEN"));
}

void X11WindowManagerObserver::activeWindowMayHaveChanged()
{
    const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
    const xcb_window_t window = active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();
    const std::optional<qint64> pid = processIdOf(window);
    // The same id may name a new window of another client (ids are reused
    // once a client has gone): a new owner is a new window too.
    if (window != m_activeWindow || pid != m_frontProcessId) {
        // Follow the new active window's state.
        if (m_watchingActiveWindow)
            X11::clearEventMask(m_activeWindow);
        m_watchingActiveWindow = false;
        m_activeWindow = window;
        watchActiveWindow(pid);
        m_activeFullScreen = activeWindowIsFullScreen();
    }
    // An application is its process; a window without a pid is known by
    // its WM_CLASS. Windows of one application are no new activation.
    const QByteArray windowClass = pid ? QByteArray() : windowClassOf(window);
    if (pid != m_frontProcessId || (!pid && windowClass != m_frontWindowClass)) {
        m_frontProcessId = pid;
        m_frontWindowClass = windowClass;
        emit activeApplicationChanged();
    }
}

bool X11WindowManagerObserver::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window == X11::rootWindow()) {
        if (notify->atom == X11::atom("_NET_CURRENT_DESKTOP"))
            emit activeSpaceChanged();
        else if (notify->atom == X11::atom("_NET_ACTIVE_WINDOW"))
            activeWindowMayHaveChanged();
    } else if (notify->window == m_activeWindow && notify->atom == X11::atom("_NET_WM_STATE")) {
        const bool fullScreen = activeWindowIsFullScreen();
        if (fullScreen != m_activeFullScreen) {
            m_activeFullScreen = fullScreen;
            emit activeSpaceChanged();
        }
    }
    return false;
}
