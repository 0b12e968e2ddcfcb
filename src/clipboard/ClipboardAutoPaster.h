#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/Scheduler.h"
#include "platform/AutoPasteService.h"

// Automatic pasting: remembers the window that had the keyboard before a
// clipboard window took it, and whether a text input had the focus there;
// after a record was written to the clipboard it brings that window back and
// posts the paste keystroke (Ctrl+V; in terminals Shift+Insert, with the
// record offered as the primary selection too). Main thread only; at most
// one paste is pending. The application has one, over the desktop's
// service; every clipboard window uses it.
//
// Whether the input takes text is asked on the accessibility bus, which
// waits on the other application: the search runs on the thread pool and
// its answer comes back to the main thread. A paste chosen before the
// answer waits for it. When the search cannot read the focus (an
// application too slow to answer, a tree too deep for the time), the paste
// goes ahead: the window had the keyboard.
class ClipboardAutoPaster {
public:
    // `service` (not owned) must outlive the paster.
    explicit ClipboardAutoPaster(AutoPasteService &service);
    ~ClipboardAutoPaster();
    ClipboardAutoPaster(const ClipboardAutoPaster &) = delete;
    ClipboardAutoPaster &operator=(const ClipboardAutoPaster &) = delete;

    enum class InputFocus { searching, editable, notEditable };
    // The answer about one target's input, shared by the copies of its
    // target; set on the main thread.
    struct FocusAnswer {
        InputFocus value = InputFocus::searching;
        // A clipboard window took the keyboard before the answer came. An
        // application drops its focus when its window is deactivated (GTK
        // about 10 ms later), so a search that then finds no focus cannot
        // tell: the focus is unknown.
        bool keyboardTakenBeforeAnswer = false;
        // Told once, on the main thread, when the answer comes.
        std::vector<std::function<void()>> whenAnswered;
    };

    struct PasteTarget {
        InputTargetWindow window;
        std::shared_ptr<FocusAnswer> focus = std::make_shared<FocusAnswer>();

        InputFocus inputFocus() const { return focus ? focus->value : InputFocus::notEditable; }
        bool isSearching() const { return inputFocus() == InputFocus::searching; }
        // Calls `callback` on the main thread once the answer is known (at
        // once when it is).
        void whenAnswered(std::function<void()> callback) const;
        // Says that a clipboard window takes the keyboard now; counts only
        // while the answer is still coming.
        void keyboardTaken() const;
        bool isEditableInputFocused() const { return inputFocus() == InputFocus::editable; }
        // A target whose answer is known already.
        static PasteTarget decided(const InputTargetWindow &window, bool editable);
    };

    // Each question to the other application, and the whole search.
    static constexpr double accessibilityTimeout = 0.15;
    static constexpr double focusSearchTimeout = 2.0;
    static constexpr int minimumDelayMilliseconds = 15;
    // How long a paste waits, past its delay, for the activation it asked
    // for (the window manager may be slow on a busy machine).
    static constexpr double activationWaitSeconds = 1.0;
    static constexpr double activationPollSeconds = 0.02;

    // Called before a clipboard window takes the keyboard: the active
    // window, its input's answer on the way (a window that takes the
    // keyboard waits for it, a little, and says so when it did not come:
    // `PasteTarget::keyboardTaken`). Nothing when no window is active or the
    // active window is this application's own.
    std::optional<PasteTarget> captureFrontmostInputTarget();
    // The active window when it is another application's (no search).
    std::optional<InputTargetWindow> frontmostOtherWindow();
    // A target for `window` with a new search for its input.
    PasteTarget inputTargetFor(const InputTargetWindow &window);
    // Schedules the paste after `delayMilliseconds` (at least 15) when
    // keystrokes can be posted, the target's input takes text (or its
    // answer is still coming) and its window still exists (for a terminal:
    // the clipboard holds text); replaces an earlier pending paste. True
    // when the paste is scheduled or waits for the answer; then, once the
    // answer came, `decided` is told whether the paste was scheduled (true)
    // or dropped. The delay counts from this call. The keystroke is posted
    // only if the target's window is the active one by then.
    bool pasteInto(const PasteTarget &target, int delayMilliseconds, std::function<void(bool)> decided = {});
    bool hasPendingPaste() const;
    void cancelPendingPaste();

    static bool isEditableElement(const AccessibleElementInfo &element);
    static bool isEditable(const FocusedAccessible &focused);
    // Whether a search's result lets the paste go ahead: a focused input
    // that takes text, or a focus that could not be read.
    static bool allowsPaste(const FocusSearchResult &result);

    AutoPasteService &service() const { return m_service; }

private:
    struct WaitingPaste {
        PasteTarget target;
        double dueTime = 0;
        std::function<void(bool)> decided;
    };
    void answer(const std::shared_ptr<FocusAnswer> &focus, const FocusSearchResult &result);
    void schedulePaste(const PasteTarget &target, double delaySeconds);
    // Posts the keystroke once the target is the active window, looking
    // again each `activationPollSeconds` until `deadline` (scheduler time).
    void postWhenActive(const PasteTarget &target, double deadline);

    // The searches under way: told to stop when the paster goes, which
    // then waits for them (each ends within one question), so none outlives
    // it.
    struct Searches {
        std::atomic<bool> stop = false;
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };

    AutoPasteService &m_service;
    std::shared_ptr<Searches> m_searches = std::make_shared<Searches>();
    // The pending paste and the searches' answers run in this context and
    // go with the paster.
    struct Context : QObject {
        explicit Context(ClipboardAutoPaster *paster) : owner(paster) {}
        ClipboardAutoPaster *owner;
    };
    Context m_context{this};
    TaskSlot m_pendingPaste;
    std::optional<WaitingPaste> m_waiting;
};
