#include "status/WeatherProvider.h"

WeatherProvider::WeatherProvider(QObject *parent)
    : QObject(parent)
{
}

WeatherProvider::~WeatherProvider() = default;

void WeatherProvider::setSnapshot(const WeatherSnapshot &snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    emit snapshotChanged(m_snapshot);
}

void WeatherProvider::start(std::optional<double> autoRefreshInterval, bool reuseRecentSnapshot)
{
    Q_UNUSED(reuseRecentSnapshot);
    m_isStarted = true;
    m_autoRefreshInterval = autoRefreshInterval;
}

void WeatherProvider::stop()
{
    m_isStarted = false;
    m_autoRefreshInterval.reset();
}
