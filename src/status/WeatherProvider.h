#pragma once

#include "status/WeatherSnapshot.h"

#include <QObject>

#include <optional>

// The weather for the current location, published as one snapshot. Started
// and stopped by the island's root view; the forecast itself arrives with
// the weather service. Main thread only.
class WeatherProvider : public QObject {
    Q_OBJECT
public:
    explicit WeatherProvider(QObject *parent = nullptr);
    ~WeatherProvider() override;

    const WeatherSnapshot &snapshot() const { return m_snapshot; }
    // Replaces the published snapshot (the settings preview's sample).
    void setSnapshot(const WeatherSnapshot &snapshot);

    bool isStarted() const { return m_isStarted; }
    // The automatic refresh interval of the last start, absent while stopped.
    std::optional<double> autoRefreshInterval() const { return m_autoRefreshInterval; }

    // Marks the provider started and (re)configures the automatic refresh.
    void start(std::optional<double> autoRefreshInterval, bool reuseRecentSnapshot);
    // Marks it stopped; the last snapshot stays.
    void stop();

signals:
    void snapshotChanged(const WeatherSnapshot &snapshot);

private:
    WeatherSnapshot m_snapshot;
    bool m_isStarted = false;
    std::optional<double> m_autoRefreshInterval;
};
