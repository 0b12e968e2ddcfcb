#pragma once

#include "foundation/Scheduler.h"
#include "platform/AudioOutputMute.h"

#include <QObject>
#include <QPointer>

struct SystemStatusSnapshot {
    bool isMuted = false;

    friend bool operator==(const SystemStatusSnapshot &, const SystemStatusSnapshot &) = default;
};

// Reads and sets the mute switch of the default output device. A failure of
// the sound system reads as not muted; a request it cannot carry out changes
// nothing. Nothing is published here: the provider sees the change.
namespace AudioMuteBridge {
bool isMuted();
void setMuted(bool muted);
} // namespace AudioMuteBridge

// Publishes whether the default output device is muted. While started it
// reads the switch at once and then every 2 seconds, and also follows the
// sound system's change reports; only changes are published. Main thread only.
class SystemStatusProvider : public QObject {
    Q_OBJECT
public:
    // `mute` (not owned) defaults to the process-wide switch, reached only
    // when the provider starts.
    explicit SystemStatusProvider(AudioOutputMute *mute = nullptr, QObject *parent = nullptr);

    const SystemStatusSnapshot &snapshot() const { return m_snapshot; }
    bool isPolling() const { return m_polling; }

    void start();
    // Ends the polling; the snapshot keeps its last value.
    void stop();

    static constexpr double pollInterval = 2;

signals:
    void snapshotChanged(const SystemStatusSnapshot &snapshot);

private:
    AudioOutputMute &mute();
    void read();
    void apply(bool muted);
    void schedulePoll();

    QPointer<AudioOutputMute> m_mute;
    bool m_hasExplicitMute;
    SystemStatusSnapshot m_snapshot;
    bool m_polling = false;
    TaskSlot m_timer;
    QMetaObject::Connection m_changes;
};
