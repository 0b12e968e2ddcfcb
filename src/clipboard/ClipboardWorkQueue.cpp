/*
 * Posted jobs pass through m_jobs to one worker thread, with m_mutex guarding the queue and both
 * flags, m_wake rousing the worker and m_idle releasing waitUntilDone().
 */
#include "clipboard/ClipboardWorkQueue.h"

#include <pthread.h>

ClipboardWorkQueue::ClipboardWorkQueue(QByteArray name) : m_name(std::move(name)) {}

ClipboardWorkQueue::~ClipboardWorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ClipboardWorkQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ClipboardWorkQueue::waitUntilDone()
{
    std::unique_lock lock(m_mutex);
    // m_running covers the job already taken off the queue, which an empty m_jobs alone would
    // miss.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

void ClipboardWorkQueue::run()
{
    pthread_setname_np(pthread_self(), m_name.left(15).constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping takes effect only once the queue is empty, so the destructor's join waits for
        // the remaining jobs.
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // Unlocked while the job runs, so that it can itself call post() without deadlocking.
        lock.unlock();
        job();
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
