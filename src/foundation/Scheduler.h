#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>

// Every delay in the application goes through a Scheduler, so that tests can
// replace the real clock with a virtual one and replay timelines exactly.
//
// Times are seconds as double. `now()` is monotonic; `wallClock()` is the
// calendar time. `after()` runs `fn` on the main thread once `delay` seconds
// have passed, unless the returned handle was cancelled or `context` (when
// given) was destroyed first. A negative or non-finite delay means "next
// turn" (delay 0), which still never runs synchronously inside `after()`.

namespace detail {
struct ScheduledTask;
}

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::ScheduledTask> task);

    // Prevents the work from running; harmless when it already ran.
    void cancel();
    // True while the work is scheduled and neither ran nor was cancelled.
    bool isPending() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::ScheduledTask> m_task;
};

// Cancels its task when destroyed or replaced: the "task slot" that holds at
// most one pending piece of work.
class TaskSlot {
public:
    TaskSlot() = default;
    ~TaskSlot() { cancel(); }
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;

    void set(TaskHandle handle) { m_handle.cancel(); m_handle = std::move(handle); }
    void cancel() { m_handle.cancel(); m_handle = TaskHandle(); }
    bool isPending() const { return m_handle.isPending(); }

private:
    TaskHandle m_handle;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual double now() const = 0;
    virtual QDateTime wallClock() const = 0;
    virtual TaskHandle after(double delaySeconds, QObject *context, std::function<void()> fn) = 0;

    TaskHandle nextTurn(QObject *context, std::function<void()> fn) { return after(0, context, std::move(fn)); }

    // The process-wide scheduler. Defaults to a QtScheduler created on first
    // use; tests install a VirtualScheduler for their duration.
    static Scheduler &instance();
    static void setInstance(Scheduler *scheduler);

    static double sanitizedDelay(double delaySeconds);
};

namespace detail {
struct ScheduledTask {
    double dueTime = 0;
    quint64 sequence = 0;
    QPointer<QObject> context;
    bool hadContext = false;
    bool cancelled = false;
    bool finished = false;
    std::function<void()> fn;
    // Called once when the task is cancelled (the real scheduler stops its timer).
    std::function<void()> onCancel;

    // Runs the work unless cancelled or its context is gone. Marks finished.
    void run();
};
} // namespace detail

// The real scheduler: one precise timer per pending piece of work on the
// main thread's event loop. Nothing is polled; idle means no timer.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject *parent = nullptr);
    double now() const override;
    QDateTime wallClock() const override;
    TaskHandle after(double delaySeconds, QObject *context, std::function<void()> fn) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QElapsedTimer m_clock;
    std::unordered_map<int, std::shared_ptr<detail::ScheduledTask>> m_pending; // by timer id
};

// The test scheduler: nothing runs until `advance()` is called, which moves
// the clock forward and runs due work in time order (equal times in the order
// scheduled), including work scheduled by that work.
class VirtualScheduler final : public Scheduler {
public:
    // Installs itself as Scheduler::instance() until destroyed when `install`.
    explicit VirtualScheduler(bool install = true,
                              QDateTime wallStart = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    ~VirtualScheduler() override;

    double now() const override { return m_now; }
    QDateTime wallClock() const override;
    TaskHandle after(double delaySeconds, QObject *context, std::function<void()> fn) override;

    // Moves the clock forward by `seconds`, running everything that falls due.
    void advance(double seconds);
    // Moves the clock to absolute time `t` (no-op if `t` is in the past).
    void advanceTo(double t);
    // Runs the work due now (next-turn work included) without moving the clock.
    void runPending() { advance(0); }
    // Number of pending, not cancelled tasks.
    int pendingCount() const;
    // The due time of the earliest pending task, or infinity.
    double nextDueTime() const;

    void setWallClock(const QDateTime &wall);

private:
    double m_now = 0;
    double m_wallOffsetBase = 0;
    QDateTime m_wallStart;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<detail::ScheduledTask>> m_tasks;
    Scheduler *m_previous = nullptr;
    bool m_installed = false;
};
