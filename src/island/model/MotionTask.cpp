/*
 * Runs a task's steps by handing the Scheduler one closure per step. The closure shares ownership
 * of the task, so a task with a pending step lives on after its slot releases it. Cancelling is
 * final: the flag stops new waits as well as closures that still get to run.
 */
#include "island/model/MotionTask.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<MotionTask> MotionTask::create(QObject *context)
{
    return std::shared_ptr<MotionTask>(new MotionTask(context));
}

MotionTask::MotionTask(QObject *context)
    : m_context(context)
{
}

void MotionTask::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // Cancelling a handle drops its work, which releases the task's own
    // reference held by the pending step.
    auto waits = std::move(m_waits);
    // Emptied before the handles are cancelled, so the loop works on its own list.
    m_waits.clear();
    for (auto &handle : waits)
        handle.cancel();
}

void MotionTask::start(std::function<void()> body)
{
    schedule(0, std::move(body));
}

void MotionTask::wait(double seconds, std::function<void()> next)
{
    if (m_cancelled || !m_context)
        return;
    if (!(seconds > 0)) {
        next();
        return;
    }
    schedule(seconds, std::move(next));
}

void MotionTask::schedule(double seconds, std::function<void()> next)
{
    if (m_cancelled || !m_context)
        return;
    // Finished handles are dropped here, so a long sequence does not pile them up.
    m_waits.erase(std::remove_if(m_waits.begin(), m_waits.end(), [](const TaskHandle &h) { return !h.isPending(); }),
                  m_waits.end());
    auto self = shared_from_this();
    m_waits.push_back(Scheduler::instance().after(seconds, m_context, [self, next = std::move(next)]() {
        if (!self->m_cancelled)
            next();
    }));
}

void MotionTaskSlot::cancel()
{
    if (auto task = std::move(m_task)) {
        m_task.reset();
        task->cancel();
    }
}

void MotionTaskSlot::set(std::shared_ptr<MotionTask> task)
{
    // Also empties the slot when `task` is null.
    cancel();
    m_task = std::move(task);
}

void MotionTaskSlot::releaseIfHolding(const MotionTask *task)
{
    if (m_task.get() == task)
        m_task.reset();
}
