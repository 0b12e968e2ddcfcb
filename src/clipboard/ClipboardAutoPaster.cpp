#include "clipboard/ClipboardAutoPaster.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

#include "foundation/Scheduler.h"

namespace {

bool isOwnWindow(const InputTargetWindow &window)
{
    if (window.processId)
        return *window.processId == QCoreApplication::applicationPid();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWindow *own) { return own->handle() && quint32(own->winId()) == window.window; });
}

} // namespace

ClipboardAutoPaster::ClipboardAutoPaster(AutoPasteService &service) : m_service(service) {}

bool ClipboardAutoPaster::isEditableElement(const AccessibleElementInfo &element)
{
    if (!element.isEnabled)
        return false;
    if (element.isEditable)
        return true;
    static const QStringList editableRoles = {QStringLiteral("entry"), QStringLiteral("text"),
                                              QStringLiteral("password text"), QStringLiteral("combo box")};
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

bool ClipboardAutoPaster::isEditableInputFocused(const InputTargetWindow &window)
{
    AutoPasteService &desktop = m_service;
    if (!desktop.canPostKeystrokes())
        return false;
    if (window.isTerminal)
        return true;
    if (!window.processId)
        return false;
    const std::optional<FocusedAccessible> focused = desktop.focusedAccessible(*window.processId, accessibilityTimeout);
    return focused && isEditable(*focused);
}

std::optional<ClipboardAutoPaster::PasteTarget> ClipboardAutoPaster::captureFrontmostInputTarget()
{
    const std::optional<InputTargetWindow> active = m_service.activeWindow();
    if (!active || active->window == 0)
        return std::nullopt;
    if (isOwnWindow(*active))
        return std::nullopt;
    return PasteTarget{*active, isEditableInputFocused(*active)};
}

bool ClipboardAutoPaster::hasPendingPaste() const
{
    return m_pendingPaste.isPending();
}

void ClipboardAutoPaster::cancelPendingPaste()
{
    m_pendingPaste.cancel();
}

bool ClipboardAutoPaster::pasteInto(const PasteTarget &target, int delayMilliseconds)
{
    AutoPasteService &desktop = m_service;
    if (!desktop.canPostKeystrokes() || !target.isEditableInputFocused || !desktop.windowExists(target.window.window))
        return false;
    // Terminals paste the primary selection: it holds the record too. A
    // record without text (a picture) is not pasted into a terminal.
    if (target.window.isTerminal && !desktop.offerClipboardTextAsSelection())
        return false;
    cancelPendingPaste();
    const std::optional<InputTargetWindow> active = desktop.activeWindow();
    if (!active || active->window != target.window.window)
        desktop.activate(target.window.window, 0);
    const int delay = std::max(delayMilliseconds, minimumDelayMilliseconds);
    m_pendingPaste.set(Scheduler::instance().after(delay / 1000.0, &m_context, [this, target] {
        AutoPasteService &desktop = m_service;
        if (!desktop.windowExists(target.window.window))
            return;
        // Only where the user was: a refused activation or a quick switch to
        // another window never receives the keystroke.
        const std::optional<InputTargetWindow> active = desktop.activeWindow();
        if (!active || active->window != target.window.window)
            return;
        desktop.postPasteKeystroke(target.window.isTerminal ? PasteKeystroke::shiftInsert : PasteKeystroke::controlV);
    }));
    return true;
}
