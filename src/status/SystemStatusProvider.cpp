/*
 * Mirrors the output's mute state into a snapshot, fed by the change signal and a repeating poll
 * that meet in apply(), which emits only on a real change.
 */
#include "status/SystemStatusProvider.h"

SystemStatusProvider::SystemStatusProvider(AudioOutputMute *mute, QObject *parent)
    : QObject(parent), m_mute(mute)
{
}

void SystemStatusProvider::start()
{
    read();
    if (m_polling)
        return;
    m_polling = true;
    if (m_mute)
        m_changes = connect(m_mute, &AudioOutputMute::mutedChanged, this, [this](bool muted) { apply(muted); });
    schedulePoll();
}

void SystemStatusProvider::setMuted(bool muted)
{
    if (m_mute)
        m_mute->setMuted(muted);
}

void SystemStatusProvider::stop()
{
    m_polling = false;
    m_timer.cancel();
    disconnect(m_changes);
}

void SystemStatusProvider::read()
{
    if (m_mute)
        apply(m_mute->isMuted());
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
        // Rearmed before reading, because read() may emit: a listener that calls stop() then
        // cancels the new timer instead of having polling restart behind it.
        schedulePoll();
        read();
    }));
}
