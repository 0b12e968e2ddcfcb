/*
 * Keeps a list of subscribers and one pending scheduler task, which calls them all and then
 * schedules its successor. The task exists only while the list has entries: add() starts it, and
 * removing the last subscriber cancels it. Callbacks may change the list while a frame walks it,
 * so the walk goes over copied keys and looks each one up again.
 */
#include "foundation/FrameTicker.h"

#include "foundation/FrameStats.h"

#include <algorithm>
#include <cmath>

FrameTicker &FrameTicker::instance()
{
    // Never deleted, so the reference stays usable during static destruction at exit.
    static FrameTicker *ticker = new FrameTicker;
    return *ticker;
}

FrameTicker::FrameTicker(QObject *parent)
    : QObject(parent)
{
}

void FrameTicker::add(QObject *subscriber, std::function<void(double)> onFrame)
{
    if (!subscriber || !onFrame)
        return;
    prune();
    auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                           [&](const Subscriber &s) { return s.key == subscriber; });
    if (it != m_subscribers.end()) {
        // The entry keeps its place in the order and its existing destroyed() connection;
        // connecting again would add a duplicate.
        it->onFrame = std::move(onFrame);
        return;
    }
    const bool wasIdle = m_subscribers.empty();
    m_subscribers.push_back({subscriber, subscriber, std::move(onFrame)});
    connect(subscriber, &QObject::destroyed, this, [this, subscriber] { remove(subscriber); },
            Qt::DirectConnection);
    // Starting from idle always schedules a fresh frame, and so does a change
    // of scheduler: a frame left pending on a replaced one would never come.
    if (wasIdle || !m_tick.isPending() || m_scheduler != &Scheduler::instance())
        scheduleNextFrame();
}

void FrameTicker::remove(QObject *subscriber)
{
    // Matched by the raw key, because the QPointer is already null when destroyed() is emitted.
    auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                           [&](const Subscriber &s) { return s.key == subscriber; });
    if (it == m_subscribers.end())
        return;
    m_subscribers.erase(it);
    if (subscriber)
        disconnect(subscriber, &QObject::destroyed, this, nullptr);
    if (m_subscribers.empty())
        m_tick.cancel();
}

bool FrameTicker::contains(const QObject *subscriber) const
{
    // The key alone is not enough: a new object may get the address of a dead one whose entry is
    // still listed.
    return std::any_of(m_subscribers.begin(), m_subscribers.end(),
                       [&](const Subscriber &s) { return s.key == subscriber && s.object; });
}

int FrameTicker::subscriberCount() const
{
    return int(std::count_if(m_subscribers.begin(), m_subscribers.end(),
                             [](const Subscriber &s) { return !s.object.isNull(); }));
}

void FrameTicker::setRefreshRate(double framesPerSecond)
{
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 1 || framesPerSecond > 1000)
        return;
    // A frame already pending keeps its old delay; the new rate counts from the next scheduling.
    m_refreshRate = framesPerSecond;
}

void FrameTicker::scheduleNextFrame()
{
    m_scheduler = &Scheduler::instance();
    m_tick.set(m_scheduler->after(frameInterval(), this, [this] { tick(); }));
}

void FrameTicker::prune()
{
    std::erase_if(m_subscribers, [](const Subscriber &s) { return s.object.isNull(); });
}

void FrameTicker::tick()
{
    prune();
    if (m_subscribers.empty())
        return;
    ++m_frameNumber;
    // Told before the callbacks run, so that their CPU time counts towards the frame.
    if (FrameStats *stats = FrameStats::active())
        stats->tickStarted();
    // Read once, so every callback of the frame gets the same time.
    const double now = Scheduler::instance().now();
    // Subscribers may add or remove themselves (or others) from their
    // callbacks; walk a snapshot of who was there and skip whoever left.
    std::vector<const QObject *> keys;
    keys.reserve(m_subscribers.size());
    for (const Subscriber &s : m_subscribers)
        keys.push_back(s.key);
    m_inFrame = true;
    for (const QObject *key : keys) {
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                               [&](const Subscriber &s) { return s.key == key && s.object; });
        if (it == m_subscribers.end())
            continue;
        // Copied because the callback may remove or replace its own entry, which would destroy the
        // function while it runs.
        const std::function<void(double)> onFrame = it->onFrame;
        onFrame(now);
    }
    m_inFrame = false;
    emit frameFinished();
    prune();
    // The interval starts after the callbacks, so a slow frame delays the next one instead of
    // overlapping it.
    if (!m_subscribers.empty())
        scheduleNextFrame();
}
