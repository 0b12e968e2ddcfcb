/*
 * Stands in for the desktop picture lookup with one stored answer. The mutex guards the path and
 * the last screen asked about, so a test can set or read them while another thread is in locate().
 */
#pragma once

#include "platform/DesktopBackgroundLocator.h"

#include <QMutex>

#include <atomic>

// Answers a path set by the test and counts the questions.
class FakeDesktopBackgroundLocator final : public DesktopBackgroundLocator {
public:
    std::optional<QString> locate(const DesktopPictureScreen &screen) const override
    {
        ++m_calls;
        QMutexLocker lock(&m_mutex);
        m_lastScreen = screen;
        return m_path;
    }

    void setPath(std::optional<QString> path)
    {
        QMutexLocker lock(&m_mutex);
        m_path = std::move(path);
    }
    int calls() const { return m_calls; }
    DesktopPictureScreen lastScreen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastScreen;
    }

private:
    mutable QMutex m_mutex;
    std::optional<QString> m_path;
    mutable DesktopPictureScreen m_lastScreen;
    // Atomic because calls() reads it without the mutex. It rises before locate() takes the lock,
    // so a new count may be seen before lastScreen() has changed.
    mutable std::atomic<int> m_calls{0};
};
