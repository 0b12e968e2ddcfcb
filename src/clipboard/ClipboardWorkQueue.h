#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial queue on one named worker thread: jobs run one at a time in the
// order they were posted. The thread starts with the first job and ends
// when the queue is destroyed, after the jobs already posted.
class ClipboardWorkQueue {
public:
    // `name`: the thread's name as the system shows it (at most 15 bytes).
    explicit ClipboardWorkQueue(QByteArray name);
    ~ClipboardWorkQueue();
    ClipboardWorkQueue(const ClipboardWorkQueue &) = delete;
    ClipboardWorkQueue &operator=(const ClipboardWorkQueue &) = delete;

    void post(std::function<void()> job);
    // Blocks the caller until every job posted so far has run.
    void waitUntilDone();

private:
    void run();

    QByteArray m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// Lets only the newest history snapshot reach the disk: the main thread
// takes a new revision for every queued write; the worker writes only the
// latest one.
class ClipboardRevisionGate {
public:
    quint64 advance()
    {
        std::lock_guard lock(m_mutex);
        return ++m_latest;
    }
    bool isLatest(quint64 revision)
    {
        std::lock_guard lock(m_mutex);
        return revision == m_latest;
    }

private:
    std::mutex m_mutex;
    quint64 m_latest = 0;
};
