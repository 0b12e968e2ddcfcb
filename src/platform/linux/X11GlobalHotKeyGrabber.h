#pragma once

#include <QList>

#include <xcb/xcb.h>

#include <optional>

#include "platform/GlobalHotKeyGrabber.h"

class QSocketNotifier;
struct xkb_context;
struct xkb_keymap;

// The hot key on X11: a passive key grab (XGrabKey) on the root window of a
// connection of its own, taken for the combination with and without Caps
// Lock and Num Lock. Every grab request is checked, so a combination that
// another client holds (BadAccess) is reported, and what was taken is given
// back. The key is the one that types the requested symbol in the
// keyboard's current layout (XKB keymap and group; on Dvorak, V is where
// QWERTY has "."), and it is grabbed again when the keymap or the current
// layout changes. XKB's detectable auto-repeat makes a held combination one
// press.
class X11GlobalHotKeyGrabber final : public GlobalHotKeyGrabber {
    Q_OBJECT
public:
    explicit X11GlobalHotKeyGrabber(QObject *parent = nullptr);
    ~X11GlobalHotKeyGrabber() override;

    Status grab(const Key &key, Qt::KeyboardModifiers modifiers) override;
    void ungrab() override;
    int unavailableCode() const override { return m_unavailableCode; }

    // The keycode taken now (0 when none).
    xcb_keycode_t grabbedKeycode() const { return m_grabbedVariants.isEmpty() ? 0 : m_keycode; }
    // The keycode of `keymap` that types `symbol` without modifiers in
    // layout `group`; else one that types it at another level of that
    // layout, else without modifiers in another layout; else the key at
    // `position`. XKB_KEYCODE_INVALID when none.
    static quint32 keycodeFor(xkb_keymap *keymap, quint32 group, const Key &key);

private:
    struct Request {
        Key key;
        Qt::KeyboardModifiers modifiers;
    };
    bool connectToDisplay();
    bool loadKeymap();
    Status applyGrab();
    void releaseGrabs();
    void readEvents();
    void handleKeyPress(const xcb_key_press_event_t *event);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    QSocketNotifier *m_notifier = nullptr;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    qint32 m_deviceId = -1;
    quint32 m_group = 0; // the keyboard's current layout
    quint8 m_xkbEventBase = 0;
    int m_unavailableCode = 0;

    std::optional<Request> m_request;
    xcb_keycode_t m_keycode = 0;
    quint16 m_modifierMask = 0;
    QList<quint16> m_grabbedVariants;
    bool m_isHeld = false;
};
