#pragma once

#include "foundation/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// One cancellable main-thread task made of timed steps, the way the island's
// motion sequences are written: start on a later turn, wait, check, act,
// wait again. Every wait goes through the Scheduler with `context` as its
// context object, so nothing runs once the context is gone. Cancelling ends
// every pending wait of the task (its own and those of its child steps):
// the steps after them never run, which is what a step that checks for
// cancellation after its wait would do anyway.
class MotionTask : public std::enable_shared_from_this<MotionTask> {
public:
    static std::shared_ptr<MotionTask> create(QObject *context);

    MotionTask(const MotionTask &) = delete;
    MotionTask &operator=(const MotionTask &) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // Runs `body` on a later turn of the main thread, never inside the work
    // that started the task.
    void start(std::function<void()> body);

    // Runs `next` after `seconds`; a wait of 0 s or less (or not a number)
    // continues at once without sleeping. Nothing runs once cancelled.
    void wait(double seconds, std::function<void()> next);

private:
    explicit MotionTask(QObject *context);
    void schedule(double seconds, std::function<void()> next);

    QPointer<QObject> m_context;
    bool m_cancelled = false;
    std::vector<TaskHandle> m_waits;
};

// Holds at most one MotionTask: setting a new one or clearing the slot
// cancels the previous one.
class MotionTaskSlot {
public:
    MotionTaskSlot() = default;
    ~MotionTaskSlot() { cancel(); }
    MotionTaskSlot(const MotionTaskSlot &) = delete;
    MotionTaskSlot &operator=(const MotionTaskSlot &) = delete;

    // Cancels the held task and empties the slot.
    void cancel();
    // Cancels the held task and holds `task` instead.
    void set(std::shared_ptr<MotionTask> task);
    // Empties the slot without cancelling (a task that ends clears itself).
    void release() { m_task.reset(); }
    // Empties the slot only when it still holds `task`.
    void releaseIfHolding(const MotionTask *task);

    bool isEmpty() const { return !m_task; }
    bool holds(const MotionTask *task) const { return m_task.get() == task; }

private:
    std::shared_ptr<MotionTask> m_task;
};

// The prologue of every timed sequence of `owner`: holds a new task in `slot`
// (cancelling the one it held) and runs `body` on a later turn with the
// owner, held weakly, and the task. The owner is the task's context.
template <typename Owner>
void startMotionTask(Owner *owner, MotionTaskSlot &slot,
                     std::type_identity_t<std::function<void(QPointer<Owner>, MotionTask *)>> body)
{
    auto task = MotionTask::create(owner);
    slot.set(task);
    QPointer<Owner> self(owner);
    MotionTask *t = task.get();
    task->start([self, t, body = std::move(body)]() { body(self, t); });
}

// The answer of a step that runs alongside its parent (a child task): the
// parent awaits it once it is ready for it, whichever comes first.
template <typename T>
class MotionResult {
public:
    void fulfil(T value)
    {
        m_value = std::move(value);
        if (auto waiter = std::move(m_waiter)) {
            m_waiter = nullptr;
            waiter(*m_value);
        }
    }
    void await(std::function<void(T)> waiter)
    {
        if (m_value)
            waiter(*m_value);
        else
            m_waiter = std::move(waiter);
    }

private:
    std::optional<T> m_value;
    std::function<void(T)> m_waiter;
};
