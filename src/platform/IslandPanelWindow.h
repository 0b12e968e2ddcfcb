#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRect>
#include <QRectF>

#include <memory>

class QScreen;
class QWidget;

// Window levels, as the island and its alerts are ordered against each other
// and against the desktop. Only the order matters: anything above
// `normal` stays over ordinary windows and the desktop's own panels, and a
// higher level stands over a lower one.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int mainMenu = 24;
// The island panel: the main-menu level + 3.
inline constexpr int islandPanel = mainMenu + 3;
// Alerts and folder pickers raised over the island: the main-menu level + 4.
inline constexpr int islandAlert = mainMenu + 4;
} // namespace WindowLevel

// Collection behaviour bits of the island panel (how it joins workspaces,
// window cycling and full-screen windows).
namespace PanelCollection {
inline constexpr quint32 canJoinAllSpaces = 0x1;
inline constexpr quint32 stationary = 0x10;
inline constexpr quint32 ignoresCycle = 0x40;
inline constexpr quint32 fullScreenAuxiliary = 0x100;
// The island stays over full-screen windows.
inline constexpr quint32 overFullScreen = canJoinAllSpaces | stationary | ignoresCycle | fullScreenAuxiliary; // 0x151
// The island gives way to full-screen windows.
inline constexpr quint32 belowFullScreen = canJoinAllSpaces | stationary | ignoresCycle; // 0x51
} // namespace PanelCollection

// The island's own window: translucent and frameless, on every workspace,
// never in the task bar, window switcher or pager, above normal windows and
// the desktop's top panel, and never taking the keyboard focus unless a text
// field inside it asks for the keyboard.
//
// Coordinates are Qt's global logical pixels (y grows downward); the window
// itself sits on the screen's device-pixel grid, so at a scale of 2 its frame
// may lie on half logical pixels. The input
// shape decides where clicks land on the island; everywhere else they reach
// the window behind it. The outline is the island's visible shape: the
// window is clipped to it (so no dark box shows without a compositing
// manager, and a compositing manager casts no shadow around the clear rest).
class IslandPanelWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IslandPanelWindow() override = default;

    // The widget that fills the window; the caller's content goes in here.
    virtual void setContentWidget(QWidget *content) = 0;
    virtual QWidget *contentWidget() const = 0;

    // The frame in whole logical pixels, as Qt keeps the window's geometry
    // (a frame on half a pixel is taken to the nearest whole one).
    virtual QRect frame() const = 0;
    // The frame where the window really is, on the device-pixel grid.
    virtual QRectF exactFrame() const { return QRectF(frame()); }
    // Moves and resizes the window to `frame` on the device-pixel grid of its
    // screen: the origin to the nearest device pixel, the size up to whole
    // device pixels. `display` repaints at once.
    virtual void setFrame(const QRectF &frame, bool display) = 0;

    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    virtual quint32 collectionBehavior() const = 0;
    virtual void setCollectionBehavior(quint32 bits) = 0;

    // Window-local shapes. An empty input shape lets every click through.
    virtual void setInputShape(const QPainterPath &shape) = 0;
    virtual QPainterPath inputShape() const = 0;
    virtual void setOutlineShape(const QPainterPath &shape) = 0;

    // Shows the window without activating the application ("regardless of
    // activation") and puts it above its level's other windows.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Whether the display server really shows the window: a window manager
    // may leave a window unmapped that the application shows. Asks the
    // server; call it when the map state may have changed, not per frame.
    virtual bool isShownOnScreen() const { return isVisible(); }
    // Withdraws the shown window and maps it again with its hints written
    // afresh, so that a window manager which missed it (or a new one)
    // manages it.
    virtual void showAgain() {}
    // Visible and shown on the workspace the user is looking at.
    virtual bool isOnActiveSpace() const = 0;

    // Whether the window may take the keyboard focus (a text field inside it
    // is being edited). Off by default.
    virtual void setAcceptsKeyboard(bool accepts) = 0;
    // Whether the window manager leaves the window alone (override-redirect
    // on X11), so that it stands over full-screen windows too. Set before the
    // window is first shown. Off by default.
    virtual void setBypassesWindowManager(bool) {}
    virtual bool acceptsKeyboard() const = 0;

    // The screen the window is on, or nullptr.
    virtual QScreen *screen() const = 0;
    // Whether a compositing manager draws translucent windows.
    virtual bool isCompositing() const = 0;

    // The platform's panel (X11 on Linux; usable on any Qt platform).
    static std::unique_ptr<IslandPanelWindow> create();

signals:
    // The window moved to another screen.
    void screenChanged();
    // A compositing manager appeared or went away.
    void compositingChanged(bool compositing);
    // The display server mapped or unmapped the window.
    void mapStateChanged();
    // A window manager started, quit or was replaced.
    void windowManagerChanged();
    // The window manager asked to close the window (Alt+F4 while it has the
    // keyboard): the window stays shown.
    void closeRequested();
};
