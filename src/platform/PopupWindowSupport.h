#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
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
// Tells `answer`, on the main thread while `context` lives, whether the
// press the display server made at `serverTime` (a pointer monitor's
// `buttonEventTime`) reached one of this application's windows. It answers
// once the application's own connection has caught up with that press: a
// mark is set on `window` (this application's, mapped), whose notice the
// server sends after the press. Off X11 it answers false at once.
void whenPressOriginKnown(QWindow *window, quint32 serverTime, QObject *context,
                          std::function<void(bool reachedOwnWindow)> answer);
} // namespace PopupWindowSupport
