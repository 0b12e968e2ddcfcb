#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Holds at most one long-running main-thread task (the alert loop).
// Starting while a task runs does nothing; stopping empties the slot at once
// and makes the running body's currency test answer false from then on, so
// a body waiting between two steps ends at its next check. The body runs on
// the next turn of the event loop, tells the slot through `finish` that it
// ended, and never keeps the slot alive.
class NotificationRuntimeTaskSlot {
public:
    using IsCurrent = std::function<bool()>;
    using Finish = std::function<void()>;
    using Body = std::function<void(IsCurrent isCurrent, Finish finish)>;

    NotificationRuntimeTaskSlot();
    ~NotificationRuntimeTaskSlot();
    NotificationRuntimeTaskSlot(const NotificationRuntimeTaskSlot &) = delete;
    NotificationRuntimeTaskSlot &operator=(const NotificationRuntimeTaskSlot &) = delete;

    // True when a new task was started; false when one is active (the body
    // is then discarded).
    bool start(Body body);
    // Empties the slot; harmless when empty.
    void stop();

    bool isActive() const;
    quint64 generation() const;
    // Tests only: puts the counter at a chosen value (to see it wrap).
    void setGenerationForTesting(quint64 generation);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
