/*
 * Keeps at most one running body by means of a generation number. start() takes a new number and
 * schedules the body for the next turn, and the two functions handed to the body compare that
 * number with the current one. stop() raises the number, so a late finish from an ended body
 * cannot clear the active flag of its successor.
 */
#include "notifications/NotificationRuntimeTaskSlot.h"

#include "foundation/Scheduler.h"

struct NotificationRuntimeTaskSlot::State {
    bool active = false;
    quint64 generation = 0;
    TaskHandle launch;
};

NotificationRuntimeTaskSlot::NotificationRuntimeTaskSlot() : m_state(std::make_shared<State>()) {}

NotificationRuntimeTaskSlot::~NotificationRuntimeTaskSlot()
{
    m_state->launch.cancel();
}

bool NotificationRuntimeTaskSlot::start(Body body)
{
    if (m_state->active)
        return false;
    const quint64 g = ++m_state->generation; // unsigned: wraps without trapping
    m_state->active = true;
    // Weak, so that a body still holding these functions after the slot is gone does not keep the
    // state alive; a failed lock then counts as not current.
    std::weak_ptr<State> weak = m_state;
    IsCurrent isCurrent = [weak, g] {
        const auto state = weak.lock();
        return state && state->generation == g;
    };
    Finish finish = [weak, g] {
        const auto state = weak.lock();
        if (state && state->generation == g)
            state->active = false;
    };
    m_state->launch = Scheduler::instance().nextTurn(
        nullptr, [isCurrent, finish, body = std::move(body)] { body(isCurrent, finish); });
    return true;
}

void NotificationRuntimeTaskSlot::stop()
{
    ++m_state->generation;
    m_state->active = false;
}

bool NotificationRuntimeTaskSlot::isActive() const
{
    return m_state->active;
}

quint64 NotificationRuntimeTaskSlot::generation() const
{
    return m_state->generation;
}

void NotificationRuntimeTaskSlot::setGenerationForTesting(quint64 generation)
{
    m_state->generation = generation;
}
