#include "nowplaying/PlaybackProvider.h"

PlaybackProvider::PlaybackProvider(IslandSettings &settings, bool isMonitoringEnabled, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_isMonitoringEnabled(isMonitoringEnabled)
{
}

PlaybackProvider::~PlaybackProvider()
{
    stop();
}

void PlaybackProvider::start()
{
    if (!m_isMonitoringEnabled || m_isStarted)
        return;
    m_isStarted = true;
}

void PlaybackProvider::stop()
{
    if (!m_isStarted)
        return;
    m_isStarted = false;
}
