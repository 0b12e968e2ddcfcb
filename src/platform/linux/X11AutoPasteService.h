#pragma once

#include "platform/AutoPasteService.h"
#include "platform/linux/DesktopEntryLookup.h"

// Automatic pasting on X11: the active window from _NET_ACTIVE_WINDOW (its
// _NET_WM_PID, WM_CLASS and desktop entry), activation through a
// _NET_ACTIVE_WINDOW client message, keystrokes through the XTest extension
// at the keyboard's V key position, and the focused element from AT-SPI on
// the accessibility bus.
class X11AutoPasteService final : public AutoPasteService {
public:
    std::optional<InputTargetWindow> activeWindow() override;
    bool canPostKeystrokes() override;
    std::optional<FocusedAccessible> focusedAccessible(qint64 processId, double timeoutSeconds) override;
    bool windowExists(quint32 window) override;
    void activate(quint32 window, quint32 timestamp) override;
    bool postPasteKeystroke(bool withShift) override;

    // Window classes of terminals that often come without a desktop entry.
    static bool isTerminalWindowClass(const QString &windowClass);

private:
    DesktopEntryLookup m_entries;
};
