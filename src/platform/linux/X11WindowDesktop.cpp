/*
 * Asks the window manager to bring a top-level window to the current desktop, by a message to the
 * root window; nothing is sent when either desktop number can't be read.
 */
#include "platform/WindowDesktop.h"

#include <QWidget>

#include "platform/linux/X11Connection.h"

void WindowDesktop::moveToCurrentDesktop(QWidget &window)
{
    // Checked before `winId`, which would otherwise create a native window.
    if (!X11::isAvailable() || !window.isWindow() || !window.testAttribute(Qt::WA_WState_Created))
        return;
    const std::optional<quint32> current = X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP");
    if (!current)
        return;
    const xcb_window_t id = xcb_window_t(window.winId());
    const std::optional<quint32> desktop = X11::cardinal(id, "_NET_WM_DESKTOP");
    // 0xFFFFFFFF: on every desktop already.
    if (!desktop || *desktop == *current || *desktop == 0xFFFFFFFFu)
        return;
    // Source indication 2: a request on the user's behalf.
    const quint32 data[5] = {*current, 2, 0, 0, 0};
    X11::sendRootMessage(id, "_NET_WM_DESKTOP", data);
    xcb_flush(X11::connection());
}
