#pragma once

#include "platform/AutoPasteService.h"
#include "platform/linux/DesktopEntryLookup.h"

#include <xkbcommon/xkbcommon.h>

// Automatic pasting on X11: the active window from _NET_ACTIVE_WINDOW (its
// _NET_WM_PID, WM_CLASS and desktop entry), activation through a
// _NET_ACTIVE_WINDOW client message, keystrokes through the XTest extension
// on the keys that give their keysyms in the current layout, the primary
// selection through Qt's clipboard, and the focused element from AT-SPI on
// the accessibility bus.
class X11AutoPasteService final : public AutoPasteService {
public:
    std::optional<InputTargetWindow> activeWindow() override;
    bool canPostKeystrokes() override;
    std::shared_ptr<AccessibleFocusReader> focusReader() override;
    bool windowExists(quint32 window) override;
    void activate(quint32 window, quint32 timestamp) override;
    bool offerClipboardTextAsSelection() override;
    bool postPasteKeystroke(PasteKeystroke keystroke) override;

    // Window classes of terminals that often come without a desktop entry.
    static bool isTerminalWindowClass(const QString &windowClass);
    // The key of `keymap` that gives `keysym` at its first level, in
    // `activeLayout` first; XKB_KEYCODE_INVALID when none does.
    static xkb_keycode_t keycodeForKeysym(xkb_keymap *keymap, xkb_layout_index_t activeLayout, xkb_keysym_t keysym);

private:
    DesktopEntryLookup m_entries;
    std::shared_ptr<AccessibleFocusReader> m_focusReader;
};
