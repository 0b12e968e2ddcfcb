#pragma once

#include "foundation/Scheduler.h"
#include "platform/LocationSource.h"
#include "status/WeatherForecastClient.h"
#include "status/WeatherSnapshot.h"

#include <QObject>
#include <QPointer>

#include <optional>

class PlaceNameResolver;
class UserDefaults;

// The weather for the current location, published as one snapshot. Started
// and stopped by its owner. Once given its services (`setServices`), a
// started provider locates the user, fetches the forecast (one quick retry
// 1.5 s after a transient failure, on a fresh connection), publishes live
// data or a status placeholder, looks up the place name, refreshes on its
// timer and recovers from a failed fetch after 60 s and then 180 s. Without
// services it only publishes what `setSnapshot` gives it. Main thread only.
//
// Locating: the source's last fix of this process (up to a day old) or the
// fix stored by an earlier run (up to 30 days, accuracy up to 50 km) serves
// at once while a fresh fix is asked for; every usable fix is stored. When
// the system cannot locate (no service, refused, silent or failing) the
// place the user set by hand ("location.manual") serves, named as the user
// named it. A fresh fix within 1000 m of the last fetch, less than a minute
// after it, fetches nothing. A change of the source's availability while
// started asks again.
class WeatherProvider : public QObject {
    Q_OBJECT
public:
    static constexpr double retryDelay = 1.5;
    static constexpr double firstRecoveryDelay = 60.0;
    static constexpr double secondRecoveryDelay = 180.0;

    explicit WeatherProvider(QObject *parent = nullptr);
    ~WeatherProvider() override;

    // The location source, forecast client and place-name lookup to use;
    // any may be null (no location or no forecast client: nothing is
    // fetched).
    void setServices(LocationSource *location, WeatherForecastClient *forecast, PlaceNameResolver *placeNames);
    // Where the stored fix and the manual place are read and written
    // (the standard defaults unless set).
    void setDefaults(UserDefaults *defaults);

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

    // Whether a usable cached, stored or manual position served the running
    // location request.
    bool hasUsableLocationForCurrentRequest() const { return m_hasUsableLocationForCurrentRequest; }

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
    void onLocationResult(const LocationResult &result);
    bool useCachedLocationIfAvailable();
    // Serves the manual place when one is set and nothing served yet.
    bool useManualPlaceIfSet();
    void loadWeather(const LocationFix &fix, const std::optional<QString> &placeName);
    UserDefaults &defaults() const;
    void fetch(const LocationFix &fix, quint64 generation, bool retry);
    void finishFetch(const LocationFix &fix, quint64 generation, const WeatherFetchResult &result);
    void scheduleFailureRecovery(const LocationFix &fix, quint64 generation);
    void resolvePlaceName(const LocationFix &fix, const WeatherSnapshot &snapshot, quint64 generation);
    void publishPlaceName(const WeatherSnapshot &snapshot, quint64 generation, const QString &name);

    WeatherSnapshot m_snapshot = WeatherSnapshot::placeholder();
    bool m_isStarted = false;
    std::optional<double> m_autoRefreshInterval;
    std::optional<double> m_scheduledRefreshInterval;

    QPointer<LocationSource> m_location;
    QPointer<WeatherForecastClient> m_forecast;
    QPointer<PlaceNameResolver> m_placeNames;

    QPointer<UserDefaults> m_defaults;
    QMetaObject::Connection m_availabilityConnection;

    bool m_isLocating = false;
    bool m_hasUsableLocationForCurrentRequest = false;
    std::optional<QString> m_placeNameOverride; // the manual place's name for the running fetch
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
