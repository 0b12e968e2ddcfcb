/*
 * Lists the windows on the current desktop with their process, bounds, type and full-screen state,
 * asking X afresh on each call. A window is left out when it has no process id, is not viewable,
 * is hidden, sits on another desktop or has no geometry. The result keeps the order of the window
 * manager's list, and is empty without X.
 */
#include "platform/linux/X11FullScreenDetector.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/linux/X11Connection.h"

std::unique_ptr<FullScreenDetector> FullScreenDetector::create()
{
    return std::make_unique<X11FullScreenDetector>();
}

namespace {

// X reports device pixels; Qt's screens keep their native top left and
// divide sizes by the device pixel ratio.
QRectF toLogical(const QRect &native)
{
    // The centre of the window picks the screen, so a window across two screens is converted by
    // one of them. With no screen there, the native rectangle is returned unchanged.
    const QScreen *screen = X11::screenAtNative(QRectF(native).center());
    return screen ? X11::toLogical(QRectF(native), *screen) : QRectF(native);
}

} // namespace

QList<ScreenWindowInfo> X11FullScreenDetector::onScreenWindows() const
{
    QList<ScreenWindowInfo> result;
    if (!X11::isAvailable())
        return result;
    const xcb_window_t root = X11::rootWindow();
    QList<xcb_window_t> clients = X11::windows(root, "_NET_CLIENT_LIST_STACKING");
    if (clients.isEmpty())
        clients = X11::windows(root, "_NET_CLIENT_LIST");
    const std::optional<quint32> currentDesktop = X11::cardinal(root, "_NET_CURRENT_DESKTOP");
    const xcb_atom_t hidden = X11::atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t fullScreen = X11::atom("_NET_WM_STATE_FULLSCREEN");
    const QList<xcb_atom_t> ordinaryTypes = {X11::atom("_NET_WM_WINDOW_TYPE_NORMAL"),
                                             X11::atom("_NET_WM_WINDOW_TYPE_DIALOG")};

    for (xcb_window_t window : clients) {
        const std::optional<quint32> pid = X11::cardinal(window, "_NET_WM_PID");
        if (!pid || !X11::isViewable(window))
            continue;
        const QList<xcb_atom_t> state = X11::atoms(window, "_NET_WM_STATE");
        if (state.contains(hidden))
            continue;
        const std::optional<quint32> desktop = X11::cardinal(window, "_NET_WM_DESKTOP");
        // 0xFFFFFFFF means all desktops. While desktop 1 is current, a window on 0 is skipped; one
        // on 0xFFFFFFFF or without the property is kept.
        if (desktop && currentDesktop && *desktop != 0xFFFFFFFF && *desktop != *currentDesktop)
            continue;
        const std::optional<QRect> geometry = X11::rootGeometry(window);
        if (!geometry)
            continue;
        const QList<xcb_atom_t> types = X11::atoms(window, "_NET_WM_WINDOW_TYPE");
        ScreenWindowInfo info;
        info.processId = *pid;
        info.bounds = toLogical(*geometry);
        // A window may list several types, and one ordinary type is enough. Other windows, such as
        // docks, stay in the list marked false.
        info.isNormalLayer = types.isEmpty()
                             || std::any_of(types.cbegin(), types.cend(),
                                            [&](xcb_atom_t t) { return ordinaryTypes.contains(t); });
        info.isFullScreenState = state.contains(fullScreen);
        result.append(info);
    }
    return result;
}
