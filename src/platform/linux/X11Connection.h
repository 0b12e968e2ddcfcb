#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRectF>

#include <xcb/xcb.h>

#include <optional>

class QScreen;

// Thin helpers over the X connection that Qt opened, for the few window
// manager conversations Qt has no API for (EWMH hints, the Shape extension,
// the client list). Every helper answers "nothing" when the application does
// not run on X11 (for example on the offscreen platform of the tests).
namespace X11 {

xcb_connection_t *connection();
bool isAvailable();
// The root window of the default screen.
xcb_window_t rootWindow();
// Index of the default screen (for _NET_WM_CM_S<n>).
int defaultScreenNumber();

// Interned atom, cached per name; XCB_ATOM_NONE without X11.
xcb_atom_t atom(const char *name);

QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<quint32> cardinal(xcb_window_t window, const char *property);
QList<xcb_atom_t> atoms(xcb_window_t window, const char *property);
QList<xcb_window_t> windows(xcb_window_t window, const char *property);

void setAtoms(xcb_window_t window, const char *property, const QList<xcb_atom_t> &values);
void setCardinal(xcb_window_t window, const char *property, quint32 value);

// X speaks device pixels; Qt keeps each screen's top left in device pixels
// and divides its extent by the screen's device pixel ratio. The screen
// whose device pixels hold `native`, or null when none does.
QScreen *screenAtNative(QPointF native);
// `native` (device pixels on `screen`) in Qt's logical coordinates.
QPointF toLogical(QPointF native, const QScreen &screen);
QRectF toLogical(const QRectF &native, const QScreen &screen);

// Sends an EWMH client message to the root window on behalf of `window`.
void sendRootMessage(xcb_window_t window, const char *messageType, const quint32 (&data)[5]);
// How many "_NET_ACTIVE_WINDOW" requests this process has sent so far: a
// window that hands the focus back can tell that something else was
// activated meanwhile (an application raised from the island).
quint64 activationRequestCount();

// Geometry of `window` in root coordinates (native pixels), or nothing when
// the window is gone.
std::optional<QRect> rootGeometry(xcb_window_t window);
// Whether the window is mapped and viewable.
bool isViewable(xcb_window_t window);

// Adds `mask` to the events this connection receives from `window` without
// dropping what was selected before (Qt selects on the root window too).
void addEventMask(xcb_window_t window, quint32 mask);
// Stops receiving events from a foreign window; errors (window gone) are
// swallowed. A window of this connection is left alone: its mask is the
// toolkit's (keys, pointer, exposure), and wiping it would deafen it.
void clearEventMask(xcb_window_t window);

// Whether `window` is an id of this connection's own range (a window this
// client made or will make), whether or not it exists now. An id another
// client left behind can name one of ours once that client has gone: the
// server hands its range to the next client that connects.
bool isOwnWindow(xcb_window_t window);

// Whether two windows are of one client: ids from the same client's range
// (the range's size is the same for every client of a server).
bool sameClient(xcb_window_t a, xcb_window_t b);

// The owner of the selection `name`, or XCB_WINDOW_NONE.
xcb_window_t selectionOwner(const char *name);

} // namespace X11
