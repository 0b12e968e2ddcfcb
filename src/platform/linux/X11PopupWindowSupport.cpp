#include "platform/PopupWindowSupport.h"

#include <QWindow>

#include "platform/linux/X11Connection.h"

namespace PopupWindowSupport {

void prepareForShow(QWindow *window, quint32 userTimestamp)
{
    if (!window || !X11::isAvailable())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    QList<xcb_atom_t> states = X11::atoms(id, "_NET_WM_STATE");
    for (const char *name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = X11::atom(name);
        if (!states.contains(a))
            states.append(a);
    }
    X11::setAtoms(id, "_NET_WM_STATE", states);
    X11::setCardinal(id, "_NET_WM_DESKTOP", 0xFFFFFFFFu);
    if (userTimestamp != 0)
        X11::setCardinal(id, "_NET_WM_USER_TIME", userTimestamp);
    xcb_flush(X11::connection());
}

void activate(QWindow *window, quint32 userTimestamp)
{
    if (!window || !X11::isAvailable())
        return;
    // Source 2: on the user's behalf, like a pager.
    const quint32 data[5] = {2, userTimestamp, 0, 0, 0};
    X11::sendRootMessage(xcb_window_t(window->winId()), "_NET_ACTIVE_WINDOW", data);
    xcb_flush(X11::connection());
}

bool hasCompositor()
{
    if (!X11::isAvailable())
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11::defaultScreenNumber());
    return X11::selectionOwner(name.constData()) != XCB_WINDOW_NONE;
}

} // namespace PopupWindowSupport
