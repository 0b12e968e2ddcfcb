/*
 * Lets the now-playing tests run a restart by hand instead of waiting for it, and put a small
 * shell script in the adapter's place.
 */
#pragma once

#include "nowplaying/MediaRemoteStreamBridge.h"

#include <QFile>
#include <QMutex>
#include <QString>

#include <functional>
#include <vector>

// A restart timer that only records: tests fire the pending restart.
class RecordingRestartTimer final : public MediaRemoteRestartTimer {
public:
    // There is one slot: a new schedule replaces the pending callback, while its delay is added to
    // a record that cancel() leaves alone.
    void schedule(double seconds, std::function<void()> fire) override
    {
        QMutexLocker locker(&m_lock);
        m_delays.push_back(seconds);
        m_fire = std::move(fire);
    }
    void cancel() override
    {
        QMutexLocker locker(&m_lock);
        m_fire = {};
    }
    bool isPending() const override
    {
        QMutexLocker locker(&m_lock);
        return bool(m_fire);
    }
    std::vector<double> delays() const
    {
        QMutexLocker locker(&m_lock);
        return m_delays;
    }
    // Runs the pending restart, if any.
    void fire()
    {
        std::function<void()> fire;
        {
            QMutexLocker locker(&m_lock);
            // Empties the slot under the lock but runs the callback after it is released. QMutex
            // is not recursive by default, so a callback that schedules the next restart would
            // otherwise deadlock.
            fire = std::exchange(m_fire, {});
        }
        if (fire)
            fire();
    }

private:
    mutable QMutex m_lock;
    std::vector<double> m_delays;
    std::function<void()> m_fire;
};

// Writes an executable shell script `body` (after "#!/bin/sh") to `path`.
inline QString writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Linux refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
