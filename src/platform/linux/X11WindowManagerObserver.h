#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include "platform/WindowManagerObserver.h"

// Watches the root window's _NET_CURRENT_DESKTOP and _NET_ACTIVE_WINDOW, and
// the active window's _NET_WM_STATE (for entering or leaving full screen).
class X11WindowManagerObserver final : public WindowManagerObserver, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11WindowManagerObserver(QObject *parent = nullptr);
    ~X11WindowManagerObserver() override;

    std::optional<qint64> frontApplicationProcessId() const override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void activeWindowMayHaveChanged();
    // Selects the active window's property changes when it is another
    // client's (`processId`: its _NET_WM_PID).
    void watchActiveWindow(std::optional<qint64> processId);
    bool activeWindowIsFullScreen() const;

    bool m_x11 = false;
    xcb_window_t m_activeWindow = XCB_WINDOW_NONE;
    bool m_watchingActiveWindow = false;
    std::optional<qint64> m_frontProcessId;
    QByteArray m_frontWindowClass; // only when the front window has no pid
    bool m_activeFullScreen = false;
};
