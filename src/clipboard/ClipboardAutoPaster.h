#pragma once

#include <optional>

#include "platform/AutoPasteService.h"

// Automatic pasting: remembers the window that had the keyboard before a
// clipboard window took it, and whether a text input had the focus there;
// after a record was written to the clipboard it brings that window back and
// posts the paste keystroke (Ctrl+V; in terminals Shift+Insert, with the
// record offered as the primary selection too). Main thread
// only; at most one paste is pending.
class ClipboardAutoPaster {
public:
    struct PasteTarget {
        InputTargetWindow window;
        bool isEditableInputFocused = false;
        friend bool operator==(const PasteTarget &, const PasteTarget &) = default;
    };

    static constexpr double accessibilityTimeout = 0.15;
    static constexpr int minimumDelayMilliseconds = 15;

    // Called right before a clipboard window shows. Nothing when no window
    // is active or the active window is this application's own.
    static std::optional<PasteTarget> captureFrontmostInputTarget();
    // Schedules the paste after `delayMilliseconds` (at least 15) when
    // keystrokes can be posted, the target had an editable input and its
    // window still exists (for a terminal: the clipboard holds text);
    // replaces an earlier pending paste. The keystroke
    // is posted only if the target's window is the active one by then.
    static bool pasteInto(const PasteTarget &target, int delayMilliseconds);
    static bool hasPendingPaste();
    static void cancelPendingPaste();

    // Whether the application's focused element takes text (terminals
    // always do).
    static bool isEditableInputFocused(const InputTargetWindow &window);
    static bool isEditableElement(const AccessibleElementInfo &element);
    static bool isEditable(const FocusedAccessible &focused);

    static AutoPasteService &service();
    // Replaces the desktop service (tests; not owned; null restores).
    static void setServiceForTesting(AutoPasteService *service);
};
