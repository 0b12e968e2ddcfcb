#include "notifications/NotificationCoordinator.h"

NotificationCoordinator &NotificationCoordinator::shared()
{
    static NotificationCoordinator *coordinator = new NotificationCoordinator;
    return *coordinator;
}

void NotificationCoordinator::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    emit startedChanged(true);
}

void NotificationCoordinator::stop()
{
    if (!m_isStarted)
        return;
    m_isStarted = false;
    emit startedChanged(false);
}

void NotificationCoordinator::setIslandEnabled(bool enabled)
{
    if (enabled == m_isIslandEnabled)
        return;
    m_isIslandEnabled = enabled;
    emit islandEnabledChanged(enabled);
}
