#pragma once

#include <QtGlobal>

class QWindow;

// What a floating popup (the clipboard popup) needs of the window manager
// beyond Qt's window flags: staying above other windows on every workspace
// without a taskbar or pager entry, taking the keyboard when it is shown
// although another application had it, and knowing whether a compositor
// draws translucent windows. Every call does nothing off X11.
namespace PopupWindowSupport {
// Writes the hints before the window is mapped; `userTimestamp` is the
// display server's time of the press that opens it (0: now), so the window
// manager's focus-stealing prevention lets it take the keyboard.
void prepareForShow(QWindow *window, quint32 userTimestamp);
// Asks the window manager to activate the (mapped) window.
void activate(QWindow *window, quint32 userTimestamp);
// A compositing manager runs (translucent windows are blended).
bool hasCompositor();
} // namespace PopupWindowSupport
