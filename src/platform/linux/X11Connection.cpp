/*
 * Wraps the X requests the platform code needs around the connection that Qt owns and that must
 * not be closed here. Helpers that talk to the server ask connection() for it on each call and
 * give an empty answer without one. Property and window reads wait for a reply and free it before
 * returning plain values. Writes and messages are only queued, so a caller that needs them sent at
 * once has to flush. Property and message names become atoms through one cache.
 */
#include "platform/linux/X11Connection.h"

#include <atomic>

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace X11 {

QScreen *screenAtNative(QPointF native)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        // Only the size is scaled, as the top left is already in device pixels: a screen at (1920,
        // 0) of 1920x1080 logical pixels at ratio 2 covers 3840x2160 native pixels from (1920, 0).
        if (QRectF(logical.topLeft(), QSizeF(logical.size()) * screen->devicePixelRatio()).contains(native))
            return screen;
    }
    return nullptr;
}

QPointF toLogical(QPointF native, const QScreen &screen)
{
    // Only the distance from the screen's corner is divided: with the corner at (1920, 0) and
    // ratio 2, native (2120, 100) becomes (2020, 50).
    const QPointF origin = screen.geometry().topLeft();
    return origin + (native - origin) / screen.devicePixelRatio();
}

QRectF toLogical(const QRectF &native, const QScreen &screen)
{
    return {toLogical(native.topLeft(), screen), native.size() / screen.devicePixelRatio()};
}

xcb_connection_t *connection()
{
    auto *app = qGuiApp;
    if (!app)
        return nullptr;
    const auto lookUp = [app] {
        auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    };
    // The statics below have no lock and belong to the application's thread, so other threads look
    // the connection up each time.
    if (QThread::currentThread() != app->thread())
        return lookUp();
    // Asked for several times a frame: looked up once per application.
    static QPointer<QGuiApplication> lookedUpFor;
    static xcb_connection_t *connection = nullptr;
    // The QPointer turns null when its application is destroyed, so the next application gets a
    // fresh lookup. A null result is remembered as well.
    if (lookedUpFor != app) {
        connection = lookUp();
        lookedUpFor = app;
    }
    return connection;
}

bool isAvailable()
{
    return connection() != nullptr;
}

// Picks the screen Qt's display name asks for, and the first one when that number does not exist.
// `number`, if given, receives the index of the screen returned.
static xcb_screen_t *defaultScreen(int *number = nullptr)
{
    xcb_connection_t *c = connection();
    if (!c)
        return nullptr;
    // Qt opens the display named by DISPLAY; its screen part selects the root.
    int wanted = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    // The dot counts only after the last colon: ":0.1" gives screen 1, while the dot in "a.b:0"
    // belongs to the host name and leaves 0.
    if (dot > colon && colon >= 0)
        wanted = display.mid(dot + 1).toInt();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == wanted) {
            if (number)
                *number = i;
            return it.data;
        }
    }
    if (number)
        *number = 0;
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

xcb_window_t rootWindow()
{
    xcb_screen_t *screen = defaultScreen();
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

int defaultScreenNumber()
{
    int n = 0;
    defaultScreen(&n);
    return n;
}

xcb_atom_t atom(const char *name)
{
    // The cache has no lock, so calls must not overlap between threads.
    static QHash<QByteArray, xcb_atom_t> cache;
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    const QByteArray key(name);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // The first use of a name costs a round trip, and the 0 has the server create an atom it does
    // not know yet.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failed request is not cached, so the next call asks again.
    if (value != XCB_ATOM_NONE)
        cache.insert(key, value);
    return value;
}

// The base of the typed readers below: atoms and windows are 32-bit values too. At most 4096
// values are read; a longer list is cut there. A missing property or one of another type gives an
// empty list.
QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> result;
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return result;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        // The length is in bytes, so 12 bytes are 3 values.
        const int n = xcb_get_property_value_length(reply) / 4;
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        result.reserve(n);
        for (int i = 0; i < n; ++i)
            result.append(values[i]);
    }
    std::free(reply);
    return result;
}

std::optional<quint32> cardinal(xcb_window_t window, const char *property)
{
    const QList<quint32> values = cardinals(window, atom(property), XCB_ATOM_CARDINAL);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

QList<xcb_atom_t> atoms(xcb_window_t window, const char *property)
{
    return cardinals(window, atom(property), XCB_ATOM_ATOM);
}

QList<xcb_window_t> windows(xcb_window_t window, const char *property)
{
    return cardinals(window, atom(property), XCB_ATOM_WINDOW);
}

void setAtoms(xcb_window_t window, const char *property, const QList<xcb_atom_t> &values)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    // An empty list leaves the property present but empty; it does not delete it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
                        uint32_t(values.size()), values.constData());
}

void setCardinal(xcb_window_t window, const char *property, quint32 value)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
}

namespace {
std::atomic<quint64> g_activationRequests{0};
} // namespace

quint64 activationRequestCount()
{
    return g_activationRequests.load();
}

void sendRootMessage(xcb_window_t window, const char *messageType, const quint32 (&data)[5])
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    // Counted only once the connection and window have passed the check, so a call that sends
    // nothing does not raise the count.
    if (std::strcmp(messageType, "_NET_ACTIVE_WINDOW") == 0)
        ++g_activationRequests;
    xcb_client_message_event_t event;
    // Clears the padding too, since the whole structure goes out as raw bytes.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(messageType);
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    // The event goes to the root window with these two masks because that is where a window
    // manager listens; `event.window` names the window it is about.
    xcb_send_event(c, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

std::optional<QRect> rootGeometry(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return std::nullopt;
    // The geometry's own position is relative to the parent, often the window manager's frame, so
    // the window's corner (0, 0) is translated to the root instead. A window that vanishes between
    // the two requests gives nothing.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr);
    std::optional<QRect> result;
    if (origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(origin);
    std::free(geometry);
    return result;
}

bool isViewable(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Viewable also requires every ancestor to be mapped, so a window mapped inside an unmapped
    // frame does not count.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

void addEventMask(xcb_window_t window, quint32 mask)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes)
        return;
    // Setting a mask replaces this client's whole mask, so the old one is read and merged first: 4
    // selected before and 1 added makes 5.
    const quint32 combined = attributes->your_event_mask | mask;
    std::free(attributes);
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &combined);
    // The request is a checked one, so its error belongs to the cookie; discarding it keeps the
    // error out of the event queue Qt reads.
    xcb_discard_reply(c, cookie.sequence);
}

void clearEventMask(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE || isOwnWindow(window))
        return;
    const quint32 none = XCB_EVENT_MASK_NO_EVENT;
    const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &none);
    xcb_discard_reply(c, cookie.sequence);
}

bool isOwnWindow(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    // The server gives each client a base and a mask of free bits. With base 0x400000 and mask
    // 0x1fffff, window 0x400007 reduces to 0x400000 and is ours.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool sameClient(xcb_window_t a, xcb_window_t b)
{
    xcb_connection_t *c = connection();
    if (!c || a == XCB_WINDOW_NONE || b == XCB_WINDOW_NONE)
        return false;
    const quint32 mask = xcb_get_setup(c)->resource_id_mask;
    return (a & ~mask) == (b & ~mask);
}

xcb_window_t selectionOwner(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(name)), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

} // namespace X11
