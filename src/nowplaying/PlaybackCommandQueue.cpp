/*
 * Runs queued asynchronous steps one at a time, starting the next when the current one calls its
 * finished callback.
 */
#include "nowplaying/PlaybackCommandQueue.h"

#include "foundation/Scheduler.h"

#include <QPointer>

PlaybackCommandQueue::PlaybackCommandQueue(QObject *parent) : QObject(parent) {}

void PlaybackCommandQueue::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    if (!m_running)
        runNext();
}

void PlaybackCommandQueue::runNext()
{
    // Steps that finish at once run in this loop rather than recursing.
    if (m_draining)
        return;
    m_draining = true;
    while (!m_running && !m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_running = true;
        // The number ties the callback to its step: a second or late call from an earlier step
        // finds another number, or m_running already false, and does nothing.
        const quint64 token = ++m_current;
        step([self = QPointer(this), token] {
            if (!self || self->m_current != token || !self->m_running)
                return;
            self->m_running = false;
            self->runNext();
        });
    }
    m_draining = false;
}

PlaybackCommandQueue::Step PlaybackCommandQueue::wait(QObject *context, double seconds)
{
    return [context = QPointer(context), seconds](Finished finished) {
        // With the context gone the step finishes at once, so the steps behind it still run.
        if (!context) {
            finished();
            return;
        }
        Scheduler::instance().after(seconds, context, finished);
    };
}
