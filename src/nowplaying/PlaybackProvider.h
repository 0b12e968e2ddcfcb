#pragma once

#include <QObject>

class IslandSettings;

// The now-playing service of one island: finds what the players play and
// publishes it. Each island view model owns one; the live island's monitors
// the players, the settings preview's never does. Nothing starts by itself:
// the island's root view starts and stops it.
class PlaybackProvider : public QObject {
    Q_OBJECT
public:
    // `settings` must outlive the provider.
    PlaybackProvider(IslandSettings &settings, bool isMonitoringEnabled, QObject *parent = nullptr);
    ~PlaybackProvider() override;

    bool isMonitoringEnabled() const { return m_isMonitoringEnabled; }
    bool isStarted() const { return m_isStarted; }

    // Nothing with monitoring off or when already started.
    void start();
    // Nothing when not started. Leaves the published snapshot as it is.
    void stop();

private:
    IslandSettings &m_settings;
    bool m_isMonitoringEnabled = false;
    bool m_isStarted = false;
};
