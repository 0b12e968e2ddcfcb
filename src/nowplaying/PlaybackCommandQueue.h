#pragma once

#include <QObject>

#include <deque>
#include <functional>

// The playback provider's serial command queue: asynchronous steps on the
// main thread (player calls, adapter runs, waits), one at a time in the
// order queued. A step gets a `finished` callback and must call it exactly
// once, now or later; the next step starts after that. Nothing blocks.
class PlaybackCommandQueue final : public QObject {
    Q_OBJECT
public:
    using Finished = std::function<void()>;
    using Step = std::function<void(Finished finished)>;

    explicit PlaybackCommandQueue(QObject *parent = nullptr);

    void enqueue(Step step);
    bool isBusy() const { return m_running; }
    int waitingCount() const { return int(m_steps.size()); }

    // A step that only waits `seconds` on the Scheduler's clock.
    static Step wait(QObject *context, double seconds);

private:
    void runNext();

    std::deque<Step> m_steps;
    bool m_running = false;
    bool m_draining = false;
    quint64 m_current = 0;
};
