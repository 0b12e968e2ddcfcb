#include "status/SystemStatusProvider.h"

bool AudioMuteBridge::isMuted()
{
    return AudioOutputMute::instance().isMuted();
}

void AudioMuteBridge::setMuted(bool muted)
{
    AudioOutputMute::instance().setMuted(muted);
}

SystemStatusProvider::SystemStatusProvider(AudioOutputMute *mute, QObject *parent)
    : QObject(parent), m_mute(mute), m_hasExplicitMute(mute != nullptr)
{
}

AudioOutputMute &SystemStatusProvider::mute()
{
    if (m_hasExplicitMute && m_mute)
        return *m_mute;
    return AudioOutputMute::instance();
}

void SystemStatusProvider::start()
{
    read();
    if (m_polling)
        return;
    m_polling = true;
    m_changes = connect(&mute(), &AudioOutputMute::mutedChanged, this, [this](bool muted) { apply(muted); });
    schedulePoll();
}

void SystemStatusProvider::stop()
{
    m_polling = false;
    m_timer.cancel();
    disconnect(m_changes);
}

void SystemStatusProvider::read()
{
    apply(mute().isMuted());
}

void SystemStatusProvider::apply(bool muted)
{
    if (m_snapshot.isMuted == muted)
        return;
    m_snapshot.isMuted = muted;
    emit snapshotChanged(m_snapshot);
}

void SystemStatusProvider::schedulePoll()
{
    m_timer.set(Scheduler::instance().after(pollInterval, this, [this] {
        if (!m_polling)
            return;
        schedulePoll();
        read();
    }));
}
