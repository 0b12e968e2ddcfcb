#pragma once

#include <QObject>

#include <optional>

#include "foundation/Scheduler.h"
#include "platform/AutoPasteService.h"

// Automatic pasting: remembers the window that had the keyboard before a
// clipboard window took it, and whether a text input had the focus there;
// after a record was written to the clipboard it brings that window back and
// posts the paste keystroke (Ctrl+V; in terminals Shift+Insert, with the
// record offered as the primary selection too). Main thread
// only; at most one paste is pending. The application has one, over the
// desktop's service; every clipboard window uses it.
class ClipboardAutoPaster {
public:
    // `service` (not owned) must outlive the paster.
    explicit ClipboardAutoPaster(AutoPasteService &service);
    ClipboardAutoPaster(const ClipboardAutoPaster &) = delete;
    ClipboardAutoPaster &operator=(const ClipboardAutoPaster &) = delete;

    struct PasteTarget {
        InputTargetWindow window;
        bool isEditableInputFocused = false;
        friend bool operator==(const PasteTarget &, const PasteTarget &) = default;
    };

    static constexpr double accessibilityTimeout = 0.15;
    static constexpr int minimumDelayMilliseconds = 15;

    // Called right before a clipboard window shows. Nothing when no window
    // is active or the active window is this application's own.
    std::optional<PasteTarget> captureFrontmostInputTarget();
    // Schedules the paste after `delayMilliseconds` (at least 15) when
    // keystrokes can be posted, the target had an editable input and its
    // window still exists (for a terminal: the clipboard holds text);
    // replaces an earlier pending paste. The keystroke
    // is posted only if the target's window is the active one by then.
    bool pasteInto(const PasteTarget &target, int delayMilliseconds);
    bool hasPendingPaste() const;
    void cancelPendingPaste();

    // Whether the application's focused element takes text (terminals
    // always do).
    bool isEditableInputFocused(const InputTargetWindow &window);
    static bool isEditableElement(const AccessibleElementInfo &element);
    static bool isEditable(const FocusedAccessible &focused);

    AutoPasteService &service() const { return m_service; }

private:
    AutoPasteService &m_service;
    // The pending paste runs in this context and goes with the paster.
    QObject m_context;
    TaskSlot m_pendingPaste;
};
