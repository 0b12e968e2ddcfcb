#pragma once

#include <QObject>

// The notification coordinator: runs the device, weather and daily-care
// alert rules while started and while the island is on. This class holds the
// switches the application's start and stop order and the island switch use.
class NotificationCoordinator : public QObject {
    Q_OBJECT
public:
    static NotificationCoordinator &shared();

    bool isStarted() const { return m_isStarted; }
    bool isIslandEnabled() const { return m_isIslandEnabled; }

    // When not yet started: marks itself started and applies its preferences.
    void start();
    // When started: clears the flag and stops everything it runs.
    void stop();
    // Turning the island off stops the alert work; turning it on while
    // started restarts what the preferences ask for. Nothing when unchanged.
    void setIslandEnabled(bool enabled);

signals:
    void startedChanged(bool started);
    void islandEnabledChanged(bool enabled);

private:
    using QObject::QObject;

    bool m_isStarted = false;
    bool m_isIslandEnabled = true;
};
