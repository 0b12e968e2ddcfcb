/*
 * Turns the power sources' raw capacities into a percentage and a charging flag, and emits the
 * result when it differs from the stored snapshot. Direct refreshes and timer ticks go through the
 * same refresh. The timer is single-shot, so polling lasts as long as each tick arms the next one.
 */
#include "status/BatteryProvider.h"

#include <algorithm>
#include <cmath>

BatteryProvider::BatteryProvider(std::optional<BatterySnapshot> initialSnapshot, PowerSource *source,
                                 QObject *parent)
    : QObject(parent), m_source(source), m_snapshot(initialSnapshot.value_or(BatterySnapshot{}))
{
}

BatterySnapshot BatteryProvider::readSnapshot(const PowerSource &source)
{
    for (const PowerSourceDescription &description : source.powerSources()) {
        if (!description.currentCapacity || !description.maxCapacity)
            continue;
        const double current = *description.currentCapacity;
        const double maximum = *description.maxCapacity;
        // The floor of 1 also keeps the division below away from zero; 47 of 60 gives 78.33,
        // published as 78.
        if (!std::isfinite(current) || !std::isfinite(maximum) || maximum < 1)
            continue;
        const double percent = std::clamp(std::round(current / maximum * 100.0), 0.0, 100.0);
        BatterySnapshot snapshot;
        snapshot.percent = static_cast<qint64>(percent);
        snapshot.isCharging = description.state == PowerSourceDescription::State::acPower;
        return snapshot;
    }
    return {};
}

void BatteryProvider::refresh()
{
    if (!m_source)
        return;
    const BatterySnapshot next = readSnapshot(*m_source);
    if (next == m_snapshot)
        return;
    m_snapshot = next;
    emit snapshotChanged(m_snapshot);
}

void BatteryProvider::start()
{
    refresh();
    if (m_polling)
        return;
    m_polling = true;
    schedulePoll();
}

void BatteryProvider::stop()
{
    m_polling = false;
    m_timer.cancel();
}

void BatteryProvider::schedulePoll()
{
    m_timer.set(Scheduler::instance().after(pollInterval, this, [this] {
        if (!m_polling)
            return;
        // Re-arming comes before the refresh because an observer of snapshotChanged may call
        // stop(), which must find the new timer to cancel it.
        schedulePoll();
        refresh();
    }));
}
