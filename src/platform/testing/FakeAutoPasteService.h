#pragma once

#include <QList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/AutoPasteService.h"

// A focus search answered from a script, on whichever thread asks. A test
// may hold the answers back until it lets them go.
class FakeAccessibleFocusReader final : public AccessibleFocusReader {
public:
    // Held, it answers once released or, as the real search does, told to
    // stop (then the focus is unreadable).
    FocusSearchResult read(qint64 processId, const FocusSearchBounds &bounds, const std::atomic<bool> &stop) override
    {
        std::unique_lock lock(m_mutex);
        m_asked.append(processId);
        m_lastBounds = bounds;
        m_threads.append(QThread::currentThread());
        while (m_holding && !stop.load())
            m_released.wait_for(lock, std::chrono::milliseconds(5));
        ++m_answered;
        if (m_holding) {
            FocusSearchResult stopped;
            stopped.outcome = FocusSearchResult::Outcome::unreadable;
            return stopped;
        }
        return m_result;
    }
    void setResult(const FocusSearchResult &result)
    {
        const std::lock_guard lock(m_mutex);
        m_result = result;
    }
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    QList<qint64> askedProcessIds() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    FocusSearchBounds lastBounds() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lastBounds;
    }
    // The threads the searches ran on.
    QList<QThread *> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }
    int answered() const
    {
        const std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    FocusSearchResult m_result;
    QList<qint64> m_asked;
    FocusSearchBounds m_lastBounds;
    QList<QThread *> m_threads;
    int m_answered = 0;
};

// Automatic pasting against a scripted desktop: tests set the active window
// and the focused element and read the keystrokes posted.
class FakeAutoPasteService final : public AutoPasteService {
public:
    ~FakeAutoPasteService() override { reader->release(); }

    std::optional<InputTargetWindow> activeWindow() override
    {
        ++activeWindowQueries;
        if (activeWindowSequence.isEmpty())
            return active;
        return activeWindowSequence.takeFirst();
    }
    bool canPostKeystrokes() override { return keystrokesAvailable; }
    // Each search started now answers `searchResult` when set, else what
    // `focused` says.
    std::shared_ptr<AccessibleFocusReader> focusReader() override
    {
        FocusSearchResult result;
        if (searchResult) {
            result = *searchResult;
        } else {
            result.outcome = focused ? FocusSearchResult::Outcome::found : FocusSearchResult::Outcome::noFocus;
            result.focused = focused;
        }
        reader->setResult(result);
        return reader;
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
    std::optional<FocusSearchResult> searchResult;
    std::shared_ptr<FakeAccessibleFocusReader> reader = std::make_shared<FakeAccessibleFocusReader>();
    bool keystrokesAvailable = true;
    QList<quint32> closedWindows;
    bool clipboardHasText = true;

    int activeWindowQueries = 0;
    QList<quint32> activated;
    QList<bool> posted; // one entry per keystroke: Shift+Insert (else Ctrl+V)?
    int selectionOffers = 0;
};
