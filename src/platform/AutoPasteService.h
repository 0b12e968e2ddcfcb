#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The window that had the keyboard before a clipboard window appeared.
struct InputTargetWindow {
    quint32 window = 0;
    std::optional<qint64> processId;
    // Desktop entry id without ".desktop", when one matched.
    std::optional<QString> applicationIdentifier;
    // WM_CLASS class ("XTerm").
    QString windowClass;
    // A terminal emulator (desktop category TerminalEmulator, or a known
    // terminal window class): it pastes with Shift+Insert and has no
    // accessible text field to ask about.
    bool isTerminal = false;

    friend bool operator==(const InputTargetWindow &, const InputTargetWindow &) = default;
};

// One accessible object as the accessibility bus describes it.
struct AccessibleElementInfo {
    // ENABLED or SENSITIVE (toolkits set one or both; a disabled element
    // has neither).
    bool isEnabled = true;
    // The EDITABLE state.
    bool isEditable = false;
    // Implements the EditableText interface.
    bool hasEditableText = false;
    // The role name ("entry", "text", "password text", "combo box", "label",
    // "push button", ...).
    QString role;
};

// The focused accessible of an application and its parent.
struct FocusedAccessible {
    AccessibleElementInfo element;
    std::optional<AccessibleElementInfo> parent;
};

// How long a search for an application's focused accessible may take:
// each question to the application has its own bound, and the whole search
// (a deep tree takes a hundred questions and more) a generous one.
struct FocusSearchBounds {
    double messageSeconds = 0.15;
    double searchSeconds = 2.0;
};

// What a search for an application's focused accessible found.
struct FocusSearchResult {
    enum class Outcome {
        // `focused` holds the focused accessible.
        found,
        // Known to be nothing: no accessibility bus, or nothing in the
        // application has the focus.
        noFocus,
        // The application is not on the accessibility bus, a question went
        // unanswered within its bound or the search ran out of time: the
        // focus is unknown.
        unreadable,
    };
    Outcome outcome = Outcome::noFocus;
    std::optional<FocusedAccessible> focused;
};

// Reads an application's focused accessible. It waits on other programs,
// so it is called off the main thread; any thread may call it, and several
// searches may run at once. A search ends early, unreadable, once `stop`
// is set.
class AccessibleFocusReader {
public:
    virtual ~AccessibleFocusReader() = default;
    virtual FocusSearchResult read(qint64 processId, const FocusSearchBounds &bounds, const std::atomic<bool> &stop) = 0;
};

// The keystroke that pastes: Ctrl+V in applications; Shift+Insert in
// terminals, which all paste the primary selection with it as installed
// (xterm has no Ctrl+Shift+V).
enum class PasteKeystroke { controlV, shiftInsert };

// What automatic pasting needs of the desktop: the active window, whether
// its application's focused element takes text, bringing the window back
// and posting the paste keystroke.
class AutoPasteService {
public:
    virtual ~AutoPasteService() = default;

    // The active window (_NET_ACTIVE_WINDOW), or nothing.
    virtual std::optional<InputTargetWindow> activeWindow() = 0;
    // Whether synthetic keystrokes can be posted at all (XTest).
    virtual bool canPostKeystrokes() = 0;
    // What finds an application's focused accessible on the accessibility
    // bus; the searches own it (it outlives the service while one runs).
    virtual std::shared_ptr<AccessibleFocusReader> focusReader() = 0;
    // Whether `window` still exists (its application has not quit).
    virtual bool windowExists(quint32 window) = 0;
    // Asks the window manager to activate `window`.
    virtual void activate(quint32 window, quint32 timestamp) = 0;
    // Offers the clipboard's text also as the primary selection, what a
    // terminal pastes with Shift+Insert. False when the clipboard holds no
    // text or the selection could not be taken.
    virtual bool offerClipboardTextAsSelection() = 0;
    // Releases held modifiers, then posts the keystroke, each key found by
    // its keysym in the keyboard's current layout. False when nothing could
    // be posted.
    virtual bool postPasteKeystroke(PasteKeystroke keystroke) = 0;

    // The desktop's service (X11), or one that can do nothing.
    static std::unique_ptr<AutoPasteService> create();
};
