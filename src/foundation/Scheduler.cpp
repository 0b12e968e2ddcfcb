/*
 * Runs each piece of delayed work at most once, either on Qt's event loop or on a clock that moves
 * only when told to. Both schedulers wrap the work in a task shared with the returned handle, and
 * the task's flags decide whether run() still calls it. In real time a timer id leads timerEvent()
 * to its task; in virtual time advanceTo() picks the earliest due task from a list. One unlocked
 * global pointer selects the scheduler that callers get.
 */
#include "foundation/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TaskHandle::TaskHandle(std::shared_ptr<detail::ScheduledTask> task)
    : m_task(std::move(task))
{
}

void TaskHandle::cancel()
{
    if (m_task && !m_task->finished && !m_task->cancelled) {
        // The flag goes first, so a cancel re-entered while the work or the hook is being released
        // finds nothing left to do.
        m_task->cancelled = true;
        m_task->fn = nullptr;
        if (auto hook = std::move(m_task->onCancel))
            hook();
    }
}

bool TaskHandle::isPending() const
{
    return m_task && !m_task->cancelled && !m_task->finished;
}

bool TaskHandle::isCancelled() const
{
    return m_task && m_task->cancelled;
}

void detail::ScheduledTask::run()
{
    if (cancelled || finished)
        return;
    // Set before the work is called, so cancelling its own handle from inside the work has no
    // effect and the handle no longer reads as pending.
    finished = true;
    // The work is let go in every case: what it holds may hold this task.
    auto work = std::move(fn);
    fn = nullptr;
    // A QPointer turns null when its object dies; hadContext tells that apart from work scheduled
    // with no context, which still runs.
    if (hadContext && !context)
        return;
    if (work)
        work();
}

namespace {
Scheduler *g_instance = nullptr;
}

Scheduler &Scheduler::instance()
{
    if (!g_instance) {
        // Made once and kept for the life of the process, so returning to it after
        // setInstance(nullptr) continues the same clock.
        static QtScheduler *fallback = new QtScheduler();
        g_instance = fallback;
    }
    return *g_instance;
}

void Scheduler::setInstance(Scheduler *scheduler)
{
    // Ownership stays with the caller, who must keep the scheduler alive while it is installed.
    g_instance = scheduler;
}

double Scheduler::sanitizedDelay(double delaySeconds)
{
    // Infinity counts as non-finite, so it means "at once", not "never".
    if (!std::isfinite(delaySeconds) || delaySeconds < 0)
        return 0;
    return delaySeconds;
}

// ---------------------------------------------------------------------------

QtScheduler::QtScheduler(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

double QtScheduler::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

QDateTime QtScheduler::wallClock() const
{
    return QDateTime::currentDateTime();
}

TaskHandle QtScheduler::after(double delaySeconds, QObject *context, std::function<void()> fn)
{
    auto task = std::make_shared<detail::ScheduledTask>();
    task->context = context;
    task->hadContext = context != nullptr;
    task->fn = std::move(fn);
    const double delay = sanitizedDelay(delaySeconds);
    task->dueTime = now() + delay;

    // A timer of this object's own, not a QTimer: work is scheduled on every
    // frame of a motion, and an object per piece of work (made, connected
    // and deleted later) costs more than the work it waits for.
    const double ms = std::ceil(delay * 1000.0);
    // Milliseconds are rounded up, so 0.0004 s asks for 1 ms instead of 0, and capped at the
    // largest int, about 24.8 days.
    const int id = startTimer(int(std::min<double>(ms, std::numeric_limits<int>::max())),
                              delay < 2.0 ? Qt::PreciseTimer : Qt::CoarseTimer);
    if (id == 0)
        return TaskHandle(task); // no timer to be had: it never runs
    m_pending.emplace(id, task);
    // The handle may outlive the scheduler, hence the QPointer. The hook captures the id and not
    // the task, which would otherwise own itself.
    task->onCancel = [scheduler = QPointer<QtScheduler>(this), id] {
        if (scheduler && scheduler->m_pending.erase(id))
            scheduler->killTimer(id);
    };
    return TaskHandle(task);
}

void QtScheduler::timerEvent(QTimerEvent *event)
{
    const auto it = m_pending.find(event->timerId());
    if (it == m_pending.end())
        return QObject::timerEvent(event);
    // The timer keeps the task alive until it fires or is cancelled.
    const std::shared_ptr<detail::ScheduledTask> task = std::move(it->second);
    // The entry leaves the map before the work runs, because the work may call after() and rehash
    // it. Qt timers repeat, so killing this one makes it fire once.
    m_pending.erase(it);
    killTimer(event->timerId());
    task->onCancel = nullptr;
    task->run();
}

// ---------------------------------------------------------------------------

VirtualScheduler::VirtualScheduler(bool install, QDateTime wallStart)
    : m_wallStart(std::move(wallStart))
{
    if (install) {
        m_previous = g_instance;
        g_instance = this;
        m_installed = true;
    }
}

VirtualScheduler::~VirtualScheduler()
{
    // If another scheduler has been installed since, it stays in place.
    if (m_installed && g_instance == this)
        g_instance = m_previous;
    // Work that never ran is let go with the clock: what it holds may hold
    // its own task handle.
    std::vector<std::function<void()>> dropped;
    // The list is emptied first and the closures die only at the end of the scope, when every task
    // is already marked cancelled.
    for (const auto &task : std::exchange(m_tasks, {})) {
        if (task->finished || task->cancelled)
            continue;
        task->cancelled = true;
        dropped.push_back(std::move(task->fn));
        task->fn = nullptr;
        task->onCancel = nullptr;
    }
}

QDateTime VirtualScheduler::wallClock() const
{
    // With the wall clock set when m_now was 10, a reading at 12.5 gives that wall time plus 2500
    // ms.
    return m_wallStart.addMSecs(qint64(std::llround((m_now - m_wallOffsetBase) * 1000.0)));
}

void VirtualScheduler::setWallClock(const QDateTime &wall)
{
    m_wallStart = wall;
    m_wallOffsetBase = m_now;
}

TaskHandle VirtualScheduler::after(double delaySeconds, QObject *context, std::function<void()> fn)
{
    auto task = std::make_shared<detail::ScheduledTask>();
    task->context = context;
    task->hadContext = context != nullptr;
    task->fn = std::move(fn);
    task->dueTime = m_now + sanitizedDelay(delaySeconds);
    task->sequence = ++m_sequence;
    m_tasks.push_back(task);
    return TaskHandle(task);
}

void VirtualScheduler::advance(double seconds)
{
    advanceTo(m_now + std::max(0.0, seconds));
}

void VirtualScheduler::advanceTo(double target)
{
    // Tolerate the rounding of sums such as 0.1 + 0.2 so a task due at
    // "0.3" runs when the test advances to 0.3.
    constexpr double epsilon = 1e-9;
    for (;;) {
        // Repeated on every pass, since the work just run may have cancelled other tasks;
        // cancelling here only sets a flag.
        m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                     [](const auto &t) { return t->cancelled || t->finished; }),
                      m_tasks.end());
        auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const auto &a, const auto &b) {
            if (a->dueTime != b->dueTime)
                return a->dueTime < b->dueTime;
            return a->sequence < b->sequence;
        });
        if (next == m_tasks.end() || (*next)->dueTime > target + epsilon)
            break;
        auto task = *next;
        // Removed before running, as work that schedules more can reallocate the vector and
        // invalidate the iterator; the local copy keeps the task alive.
        m_tasks.erase(next);
        // Work sees its own due time as now: during advanceTo(5), a task due at 2 that schedules 1
        // s ahead gets 3, which still runs in this call. The max keeps the clock from going back.
        m_now = std::max(m_now, task->dueTime);
        task->run();
    }
    m_now = std::max(m_now, target);
}

int VirtualScheduler::pendingCount() const
{
    // Cancelled tasks stay in the list until the next advance, so they are filtered out here.
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [](const auto &t) { return !t->cancelled && !t->finished; }));
}

double VirtualScheduler::nextDueTime() const
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto &t : m_tasks)
        if (!t->cancelled && !t->finished)
            best = std::min(best, t->dueTime);
    return best;
}
