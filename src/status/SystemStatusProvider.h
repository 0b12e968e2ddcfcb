#pragma once

#include "foundation/Scheduler.h"
#include "platform/AudioOutputMute.h"

#include <QObject>
#include <QPointer>

struct SystemStatusSnapshot {
    bool isMuted = false;

    friend bool operator==(const SystemStatusSnapshot &, const SystemStatusSnapshot &) = default;
};

// Publishes whether the default output device is muted. While started it
// reads the switch at once and then every 2 seconds, and also follows the
// sound system's change reports; only changes are published. Main thread only.
class SystemStatusProvider : public QObject {
    Q_OBJECT
public:
    // `mute` (not owned) is the switch it reads and sets; without one (the
    // settings preview's) nothing is read or set.
    explicit SystemStatusProvider(AudioOutputMute *mute = nullptr, QObject *parent = nullptr);

    const SystemStatusSnapshot &snapshot() const { return m_snapshot; }
    bool isPolling() const { return m_polling; }

    void start();
    // Ends the polling; the snapshot keeps its last value.
    void stop();
    // Asks the sound system to set the switch. A failure of the sound system
    // reads as not muted; a request it cannot carry out changes nothing.
    // Nothing is published here: a started provider sees the change.
    void setMuted(bool muted);

    static constexpr double pollInterval = 2;

signals:
    void snapshotChanged(const SystemStatusSnapshot &snapshot);

private:
    void read();
    void apply(bool muted);
    void schedulePoll();

    QPointer<AudioOutputMute> m_mute;
    SystemStatusSnapshot m_snapshot;
    bool m_polling = false;
    TaskSlot m_timer;
    QMetaObject::Connection m_changes;
};
