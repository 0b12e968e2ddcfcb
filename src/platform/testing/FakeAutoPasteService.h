#pragma once

#include <QList>

#include "platform/AutoPasteService.h"

// Automatic pasting against a scripted desktop: tests set the active window
// and the focused element and read the keystrokes posted.
class FakeAutoPasteService final : public AutoPasteService {
public:
    std::optional<InputTargetWindow> activeWindow() override
    {
        ++activeWindowQueries;
        if (activeWindowSequence.isEmpty())
            return active;
        return activeWindowSequence.takeFirst();
    }
    bool canPostKeystrokes() override { return keystrokesAvailable; }
    std::optional<FocusedAccessible> focusedAccessible(qint64 processId, double timeoutSeconds) override
    {
        askedProcessIds.append(processId);
        lastTimeout = timeoutSeconds;
        return focused;
    }
    bool windowExists(quint32 window) override { return !closedWindows.contains(window); }
    void activate(quint32 window, quint32) override
    {
        activated.append(window);
        if (activationMovesFocus && active && active->window != window) {
            for (const InputTargetWindow &known : knownWindows)
                if (known.window == window)
                    active = known;
        }
    }
    bool offerClipboardTextAsSelection() override
    {
        ++selectionOffers;
        return clipboardHasText;
    }
    bool postPasteKeystroke(PasteKeystroke keystroke) override
    {
        posted.append(keystroke == PasteKeystroke::shiftInsert);
        return keystrokesAvailable;
    }

    std::optional<InputTargetWindow> active;
    // When not empty, each query answers the next one (then `active`).
    QList<std::optional<InputTargetWindow>> activeWindowSequence;
    QList<InputTargetWindow> knownWindows;
    bool activationMovesFocus = true;
    std::optional<FocusedAccessible> focused;
    bool keystrokesAvailable = true;
    QList<quint32> closedWindows;
    bool clipboardHasText = true;

    int activeWindowQueries = 0;
    QList<qint64> askedProcessIds;
    double lastTimeout = 0;
    QList<quint32> activated;
    QList<bool> posted; // one entry per keystroke: Shift+Insert (else Ctrl+V)?
    int selectionOffers = 0;
};
