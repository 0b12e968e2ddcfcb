/*
 * Brings one result together with waiters that come before or after it. Early ones queue until
 * finish() stores the value and empties the queue; late ones go straight to deliver(), which both
 * paths share.
 */
#include "settingswindow/preview/WallpaperLoad.h"

#include "foundation/Scheduler.h"

void WallpaperLoad::onFinished(QObject *context, Callback fn)
{
    Waiter waiter{context, context != nullptr, std::move(fn)};
    if (m_finished)
        deliver(std::move(waiter));
    else
        m_waiters.push_back(std::move(waiter));
}

void WallpaperLoad::finish(std::optional<QImage> value)
{
    if (m_finished)
        return;
    m_finished = true;
    m_value = std::move(value);
    std::vector<Waiter> waiters;
    // Swapped out first, so the member is already empty while the waiters are handed on.
    waiters.swap(m_waiters);
    for (Waiter &waiter : waiters)
        deliver(std::move(waiter));
}

void WallpaperLoad::cancel()
{
    if (m_finished)
        return;
    m_cancelled = true;
    finish(std::nullopt);
}

std::shared_ptr<WallpaperLoad> WallpaperLoad::finished(std::optional<QImage> value)
{
    auto load = std::make_shared<WallpaperLoad>();
    load->finish(std::move(value));
    return load;
}

void WallpaperLoad::deliver(Waiter waiter)
{
    // Copied, because the load may be gone when the turn runs.
    std::optional<QImage> value = m_value;
    Scheduler::instance().nextTurn(nullptr, [waiter = std::move(waiter), value = std::move(value)] {
        // A null QPointer alone could also mean that no context was given.
        if (waiter.hadContext && !waiter.context)
            return;
        waiter.fn(value);
    });
}
