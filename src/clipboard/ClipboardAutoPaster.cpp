/*
 * Decides whether another window may receive a paste, then brings it forward and posts the
 * keystroke. `inputTargetFor` settles the plain cases at once and otherwise starts a pool search,
 * whose result returns to `answer` through the application's event loop. Copies of a target share
 * one `FocusAnswer`, so they all see the result. `pasteInto` schedules directly when the answer is
 * known, or leaves a `WaitingPaste` for `answer` to pick up.
 */
#include "clipboard/ClipboardAutoPaster.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "foundation/Scheduler.h"
#include "foundation/WorkThreads.h"

namespace {

bool isOwnWindow(const InputTargetWindow &window)
{
    // A known process id settles the question; native window ids are compared only without one.
    if (window.processId)
        return *window.processId == QCoreApplication::applicationPid();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    // `handle()` is tested first because `winId()` would create a native window for a `QWindow`
    // that has none yet.
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWindow *own) { return own->handle() && quint32(own->winId()) == window.window; });
}

} // namespace

ClipboardAutoPaster::ClipboardAutoPaster(AutoPasteService &service) : m_service(service) {}

ClipboardAutoPaster::~ClipboardAutoPaster()
{
    // Raised before the wait, so that searches holding the flag can end early. The members are
    // still alive here; `m_context` goes afterwards, and answers still queued then find a null
    // pointer.
    m_searches->stop.store(true);
    std::unique_lock lock(m_searches->mutex);
    m_searches->ended.wait(lock, [this] { return m_searches->running == 0; });
}

ClipboardAutoPaster::PasteTarget ClipboardAutoPaster::PasteTarget::decided(const InputTargetWindow &window,
                                                                           bool editable)
{
    PasteTarget target;
    target.window = window;
    target.focus->value = editable ? InputFocus::editable : InputFocus::notEditable;
    return target;
}

void ClipboardAutoPaster::PasteTarget::whenAnswered(std::function<void()> callback) const
{
    // A null `focus` reads as not editable, so the pointer is set whenever this test passes.
    if (isSearching())
        focus->whenAnswered.push_back(std::move(callback));
    else
        callback();
}

void ClipboardAutoPaster::PasteTarget::keyboardTaken() const
{
    if (isSearching())
        focus->keyboardTakenBeforeAnswer = true;
}

bool ClipboardAutoPaster::isEditableElement(const AccessibleElementInfo &element)
{
    if (!element.isEnabled)
        return false;
    if (element.isEditable)
        return true;
    static const QStringList editableRoles = {QStringLiteral("entry"), QStringLiteral("text"),
                                              QStringLiteral("password text"), QStringLiteral("combo box")};
    // One of these roles is enough, even if the element does not report itself editable.
    if (editableRoles.contains(element.role))
        return true;
    return element.hasEditableText;
}

bool ClipboardAutoPaster::isEditable(const FocusedAccessible &focused)
{
    if (isEditableElement(focused.element))
        return true;
    // A label inside an editable parent (one level up only).
    if (focused.element.role == QLatin1String("label") && focused.parent)
        return isEditableElement(*focused.parent);
    return false;
}

bool ClipboardAutoPaster::allowsPaste(const FocusSearchResult &result)
{
    switch (result.outcome) {
    case FocusSearchResult::Outcome::found:
        return result.focused && isEditable(*result.focused);
    case FocusSearchResult::Outcome::noFocus:
        return false;
    case FocusSearchResult::Outcome::unreadable:
        return true;
    }
    return false;
}

ClipboardAutoPaster::PasteTarget ClipboardAutoPaster::inputTargetFor(const InputTargetWindow &window)
{
    // Without a way to post keystrokes no search is worth starting, not even for a terminal.
    if (!m_service.canPostKeystrokes())
        return PasteTarget::decided(window, false);
    // Terminals take text without asking the accessibility bus.
    if (window.isTerminal)
        return PasteTarget::decided(window, true);
    if (!window.processId)
        return PasteTarget::decided(window, false);
    const std::shared_ptr<AccessibleFocusReader> reader = m_service.focusReader();
    if (!reader)
        return PasteTarget::decided(window, false);
    PasteTarget target;
    target.window = window;
    // The pool task owns what it reads: the reader, the stop flag and the
    // question; the answer goes back to the main thread and is dropped when
    // the paster has gone meanwhile.
    const qint64 processId = *window.processId;
    // Copied for the task, which must not reach the paster through `this` from a pool thread.
    const std::shared_ptr<Searches> searches = m_searches;
    const QPointer<Context> context(&m_context);
    const std::shared_ptr<FocusAnswer> focus = target.focus;
    {
        const std::lock_guard lock(searches->mutex);
        // Counted before the task is queued: otherwise the destructor could see zero while a
        // search still waits for a thread.
        ++searches->running;
    }
    WorkThreads::pool().start([reader, searches, context, focus, processId] {
        const FocusSearchResult result =
            reader->read(processId, FocusSearchBounds{accessibilityTimeout, focusSearchTimeout}, searches->stop);
        // The application outlives the paster, which waits for this search.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, focus, result] {
                if (context)
                    context->owner->answer(focus, result);
            },
            Qt::QueuedConnection);
        // Counted down after the answer is posted, so the destructor's wait also covers the task's
        // use of the application object.
        const std::lock_guard lock(searches->mutex);
        --searches->running;
        searches->ended.notify_all();
    });
    return target;
}

std::optional<InputTargetWindow> ClipboardAutoPaster::frontmostOtherWindow()
{
    const std::optional<InputTargetWindow> active = m_service.activeWindow();
    if (!active || active->window == 0 || isOwnWindow(*active))
        return std::nullopt;
    return active;
}

std::optional<ClipboardAutoPaster::PasteTarget> ClipboardAutoPaster::captureFrontmostInputTarget()
{
    const std::optional<InputTargetWindow> window = frontmostOtherWindow();
    if (!window)
        return std::nullopt;
    return inputTargetFor(*window);
}

void ClipboardAutoPaster::answer(const std::shared_ptr<FocusAnswer> &focus, const FocusSearchResult &result)
{
    FocusSearchResult read = result;
    // Only a missing focus is reinterpreted: a focus that was found is still judged by its
    // element. As unreadable, the result lets the paste go ahead.
    if (focus->keyboardTakenBeforeAnswer && read.outcome == FocusSearchResult::Outcome::noFocus)
        read.outcome = FocusSearchResult::Outcome::unreadable;
    focus->value = allowsPaste(read) ? InputFocus::editable : InputFocus::notEditable;
    // The list is emptied before the calls, so each callback runs once; one registered during them
    // runs at once, as the value is already set.
    for (const std::function<void()> &told : std::exchange(focus->whenAnswered, {}))
        told();
    // Tested after the callbacks, which may have cancelled or replaced the waiting paste.
    // Comparing the shared pointer keeps an older target's answer from releasing a newer paste.
    if (!m_waiting || m_waiting->target.focus != focus)
        return;
    // Moved out first, so that `decided` can start another paste without this one clearing it.
    WaitingPaste waiting = std::move(*m_waiting);
    m_waiting.reset();
    // Asked again because the desktop may have changed while the search ran.
    const bool paste = focus->value == InputFocus::editable && m_service.canPostKeystrokes()
                       && m_service.windowExists(waiting.target.window.window);
    // With a delay of 15 ms and an answer after 100 ms this passes -0.085 s, which `schedulePaste`
    // raises to 0.
    if (paste)
        schedulePaste(waiting.target, waiting.dueTime - Scheduler::instance().now());
    if (waiting.decided)
        waiting.decided(paste);
}

bool ClipboardAutoPaster::hasPendingPaste() const
{
    return m_pendingPaste.isPending() || m_waiting.has_value();
}

void ClipboardAutoPaster::cancelPendingPaste()
{
    m_pendingPaste.cancel();
    // The waiting paste's `decided` is dropped uncalled.
    m_waiting.reset();
}

bool ClipboardAutoPaster::pasteInto(const PasteTarget &target, int delayMilliseconds, std::function<void(bool)> decided)
{
    AutoPasteService &desktop = m_service;
    const InputFocus focus = target.inputFocus();
    if (!desktop.canPostKeystrokes() || focus == InputFocus::notEditable || !desktop.windowExists(target.window.window))
        return false;
    // Terminals paste the primary selection: it holds the record too. A
    // record without text (a picture) is not pasted into a terminal.
    if (target.window.isTerminal && !desktop.offerClipboardTextAsSelection())
        return false;
    // Comes after the refusals, so a paste that is turned down leaves an earlier pending one in
    // place.
    cancelPendingPaste();
    // A request for 0 ms gives 0.015 s, one for 200 ms gives 0.2 s.
    const double delay = std::max(delayMilliseconds, minimumDelayMilliseconds) / 1000.0;
    if (focus == InputFocus::searching) {
        // An absolute due time lets the time spent searching count towards the delay.
        m_waiting = WaitingPaste{target, Scheduler::instance().now() + delay, std::move(decided)};
        return true;
    }
    schedulePaste(target, delay);
    return true;
}

void ClipboardAutoPaster::schedulePaste(const PasteTarget &target, double delaySeconds)
{
    AutoPasteService &desktop = m_service;
    const std::optional<InputTargetWindow> active = desktop.activeWindow();
    if (!active || active->window != target.window.window)
        desktop.activate(target.window.window, 0);
    // A paste whose answer came after its delay goes on the next turn.
    const double delay = std::max(0.0, delaySeconds);
    // Counts from the end of the delay: a delay of 0.015 s gives a deadline 1.015 s from now.
    const double deadline = Scheduler::instance().now() + delay + activationWaitSeconds;
    m_pendingPaste.set(Scheduler::instance().after(delay, &m_context,
                                                   [this, target, deadline] { postWhenActive(target, deadline); }));
}

void ClipboardAutoPaster::postWhenActive(const PasteTarget &target, double deadline)
{
    AutoPasteService &desktop = m_service;
    // The window may have closed during the delay or between two looks.
    if (!desktop.windowExists(target.window.window))
        return;
    // Only where the user was: a refused activation or a quick switch to
    // another window never receives the keystroke. An activation still on
    // its way is waited for, a little.
    const std::optional<InputTargetWindow> active = desktop.activeWindow();
    if (!active || active->window != target.window.window) {
        // Looks again only if the next look falls no later than the deadline; after that the paste
        // ends without a keystroke.
        if (Scheduler::instance().now() + activationPollSeconds <= deadline)
            m_pendingPaste.set(Scheduler::instance().after(activationPollSeconds, &m_context, [this, target, deadline] {
                postWhenActive(target, deadline);
            }));
        return;
    }
    desktop.postPasteKeystroke(target.window.isTerminal ? PasteKeystroke::shiftInsert : PasteKeystroke::controlV);
}
