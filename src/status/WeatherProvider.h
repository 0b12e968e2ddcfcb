#pragma once

#include "foundation/Scheduler.h"
#include "platform/LocationSource.h"
#include "status/WeatherForecastClient.h"
#include "status/WeatherSnapshot.h"

#include <QObject>
#include <QPointer>

#include <optional>

class PlaceNameResolver;

// The weather for the current location, published as one snapshot. Started
// and stopped by its owner. Once given its services (`setServices`), a
// started provider locates the user, fetches the forecast (one quick retry
// 1.5 s after a transient failure, on a fresh connection), publishes live
// data or a status placeholder, looks up the place name, refreshes on its
// timer and recovers from a failed fetch after 60 s and then 180 s. Without
// services it only publishes what `setSnapshot` gives it. Main thread only.
class WeatherProvider : public QObject {
    Q_OBJECT
public:
    static constexpr double retryDelay = 1.5;
    static constexpr double firstRecoveryDelay = 60.0;
    static constexpr double secondRecoveryDelay = 180.0;

    explicit WeatherProvider(QObject *parent = nullptr);
    ~WeatherProvider() override;

    // The location source, forecast client and place-name lookup to use;
    // any may be null (no location: nothing is fetched).
    void setServices(LocationSource *location, WeatherForecastClient *forecast, PlaceNameResolver *placeNames);

    const WeatherSnapshot &snapshot() const { return m_snapshot; }
    // Replaces the published snapshot (the settings preview's sample).
    void setSnapshot(const WeatherSnapshot &snapshot);

    bool isStarted() const { return m_isStarted; }
    // The automatic refresh interval of the last start, absent while stopped.
    std::optional<double> autoRefreshInterval() const { return m_autoRefreshInterval; }

    // Marks the provider started and (re)configures the automatic refresh.
    void start(std::optional<double> autoRefreshInterval, bool reuseRecentSnapshot);
    // Marks it stopped; the last snapshot stays and late results are dropped.
    void stop();
    // Starts, forgets the failure streak and asks for the location again.
    void refreshNow();

    // Fetches the forecast for a known position (the step after a fix).
    void loadWeather(const LocationFix &fix);

signals:
    void snapshotChanged(const WeatherSnapshot &snapshot);
    // Every assignment, also one equal to the last.
    void snapshotAssigned(const WeatherSnapshot &snapshot);

private:
    void assign(const WeatherSnapshot &snapshot);
    void assignLater(const WeatherSnapshot &snapshot);
    void configureAutoRefresh(std::optional<double> interval);
    void scheduleRefreshTick();
    void requestLocationIfPossible();
    void fetch(const LocationFix &fix, quint64 generation, bool retry);
    void finishFetch(const LocationFix &fix, quint64 generation, const WeatherFetchResult &result);
    void scheduleFailureRecovery(const LocationFix &fix, quint64 generation);
    void resolvePlaceName(const LocationFix &fix, const WeatherSnapshot &snapshot, quint64 generation);

    WeatherSnapshot m_snapshot = WeatherSnapshot::placeholder();
    bool m_isStarted = false;
    std::optional<double> m_autoRefreshInterval;
    std::optional<double> m_scheduledRefreshInterval;

    QPointer<LocationSource> m_location;
    QPointer<WeatherForecastClient> m_forecast;
    QPointer<PlaceNameResolver> m_placeNames;

    bool m_isLocating = false;
    std::optional<double> m_lastSuccessfulRefresh;
    std::optional<LocationFix> m_lastWeatherLocation;
    quint64 m_generation = 0;
    int m_consecutiveFailureCount = 0;
    WeatherForecastClient::Request m_request;
    TaskSlot m_retry;
    TaskSlot m_recovery;
    TaskSlot m_refreshTimer;
    QObject *m_locationContext = nullptr; // replaced to drop a pending answer
};
