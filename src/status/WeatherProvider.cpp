/*
 * Turns positions into published weather snapshots. A request first looks at the location source's
 * availability, may load weather for a cached position while it waits for a fresh one, and turns
 * to the hand-set place when locating is impossible or fails. A successful fetch publishes its
 * snapshot at once, and the place name follows in a second assignment. m_generation ties fetches,
 * retries, recoveries and name lookups to the latest load: loadWeather() and stop() raise it, and
 * late answers with an older number are dropped. setServices() must supply a location source and a
 * forecast client before located weather can be fetched.
 */
#include "status/WeatherProvider.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/UserDefaults.h"
#include "platform/PlaceNameResolver.h"
#include "status/WeatherLocation.h"

namespace {
const QString kModule = QStringLiteral("天气");
// A fresh fix this close to the last fetch's, within a minute of it, changes nothing.
constexpr double reuseDistance = 1000;
// Also used for the manual place, which is not fetched again within this time.
constexpr double reuseAge = 60;

// Time stamps of fixes are on this clock because they are kept between runs. The age of a refresh
// is measured with Scheduler::now() instead, so values of the two must not be mixed.
double wallSeconds()
{
    return double(Scheduler::instance().wallClock().toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

WeatherProvider::WeatherProvider(QObject *parent)
    : QObject(parent)
{
}

WeatherProvider::~WeatherProvider()
{
    m_request.cancel();
}

void WeatherProvider::setServices(LocationSource *location, WeatherForecastClient *forecast,
                                  PlaceNameResolver *placeNames)
{
    // Otherwise a source that was replaced could still trigger requests through its old
    // connection.
    disconnect(m_availabilityConnection);
    m_location = location;
    m_forecast = forecast;
    m_placeNames = placeNames;
    if (location) {
        // Location switched on or off, or the service appearing or leaving,
        // while started: ask again.
        m_availabilityConnection = connect(location, &LocationSource::availabilityChanged, this, [this] {
            if (m_isStarted && !m_isLocating)
                requestLocationIfPossible();
        });
    }
    if (m_isStarted)
        configureAutoRefresh(m_autoRefreshInterval);
}

void WeatherProvider::setDefaults(UserDefaults *defaults)
{
    m_defaults = defaults;
}

UserDefaults &WeatherProvider::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

void WeatherProvider::setSnapshot(const WeatherSnapshot &snapshot)
{
    assign(snapshot);
}

void WeatherProvider::assign(const WeatherSnapshot &snapshot)
{
    // Compared before the member is overwritten. Listeners of snapshotAssigned hear of repeats
    // too, those of snapshotChanged only of a real difference.
    const bool changed = !(snapshot == m_snapshot);
    m_snapshot = snapshot;
    emit snapshotAssigned(m_snapshot);
    if (changed)
        emit snapshotChanged(m_snapshot);
}

void WeatherProvider::assignLater(const WeatherSnapshot &snapshot)
{
    // Keeps listeners from being called in the middle of a location request or a load; the
    // snapshot is captured by value for that later turn.
    Scheduler::instance().nextTurn(this, [this, snapshot] { assign(snapshot); });
}

void WeatherProvider::start(std::optional<double> autoRefreshInterval, bool reuseRecentSnapshot)
{
    const double now = Scheduler::instance().now();
    // With reuse asked for, a live snapshot fetched 45 s ago is kept without a new request; one
    // fetched 75 s ago is not.
    const bool recent = reuseRecentSnapshot && m_snapshot.isLive && m_lastSuccessfulRefresh
        && now - *m_lastSuccessfulRefresh < 60.0;
    if (m_isStarted || recent) {
        m_isStarted = true;
        // A recent snapshot is live, so this request concerns a provider that was already started
        // but has nothing live to show.
        if (!m_snapshot.isLive && !m_isLocating)
            requestLocationIfPossible();
    } else {
        m_isStarted = true;
        requestLocationIfPossible();
    }
    m_autoRefreshInterval = autoRefreshInterval;
    configureAutoRefresh(autoRefreshInterval);
}

void WeatherProvider::stop()
{
    m_isStarted = false;
    m_autoRefreshInterval.reset();
    m_refreshTimer.cancel();
    m_scheduledRefreshInterval.reset();
    // Answers and timers of the current load that still arrive now carry an old number and are
    // ignored.
    ++m_generation;
    m_request.cancel();
    m_retry.cancel();
    m_recovery.cancel();
    m_consecutiveFailureCount = 0;
    // The pending location request is bound to this object and ends with it. No answer will then
    // reset m_isLocating, so it is reset here; left true, it would block every later request.
    delete m_locationContext;
    m_locationContext = nullptr;
    m_isLocating = false;
}

void WeatherProvider::refreshNow()
{
    m_isStarted = true;
    // A refresh, whether asked for or from the timer, gives failure recovery its two attempts
    // back.
    m_consecutiveFailureCount = 0;
    requestLocationIfPossible();
}

void WeatherProvider::configureAutoRefresh(std::optional<double> interval)
{
    // Asking again for the same interval does not restart the wait. stop() clears the recorded
    // interval, so a later start() schedules afresh.
    if (interval == m_scheduledRefreshInterval)
        return;
    m_refreshTimer.cancel();
    m_scheduledRefreshInterval = interval;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!interval || !(*interval > 0))
        return;
    scheduleRefreshTick();
}

void WeatherProvider::scheduleRefreshTick()
{
    // Without a location source a refresh could do nothing: no timer.
    if (!m_location || !m_scheduledRefreshInterval || !(*m_scheduledRefreshInterval > 0))
        return;
    m_refreshTimer.set(Scheduler::instance().after(*m_scheduledRefreshInterval, this, [this] {
        // The next tick is armed before the refresh, so the chain goes on however the refresh
        // ends.
        scheduleRefreshTick();
        refreshNow();
    }));
}

void WeatherProvider::requestLocationIfPossible()
{
    if (!m_location || m_isLocating)
        return;
    m_hasUsableLocationForCurrentRequest = false;
    switch (m_location->availability()) {
    // In this state and the next no position can be expected, so the source is not asked at all:
    // the manual place is loaded or the matching state is shown.
    case LocationSource::Availability::servicesOff:
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationServicesOff());
        return;
    case LocationSource::Availability::unavailable:
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationUnknownState());
        return;
    // An unknown state is treated like an available one; the request itself will bring the answer
    // or the error.
    case LocationSource::Availability::unknown:
    case LocationSource::Availability::available:
        break;
    }
    // Held until onLocationResult() or stop(), so requests do not overlap.
    m_isLocating = true;
    // Weather for an older position can be on its way while the source is still working. The flag
    // also keeps a later failed attempt from replacing it with a not-found state.
    m_hasUsableLocationForCurrentRequest = useCachedLocationIfAvailable();
    delete m_locationContext;
    m_locationContext = new QObject(this);
    m_location->requestLocation(m_locationContext, [this](LocationResult result) { onLocationResult(result); });
}

void WeatherProvider::onLocationResult(const LocationResult &result)
{
    m_isLocating = false;
    if (result.fix && WeatherLocation::isUsable(*result.fix)) {
        m_hasUsableLocationForCurrentRequest = true;
        LocationFix fix = *result.fix;
        // storeFix() would write a missing time as 0, and the fix would then be too old to be used
        // in the next run.
        if (!fix.timestamp)
            fix.timestamp = wallSeconds();
        WeatherLocation::storeFix(defaults(), fix);
        const double now = Scheduler::instance().now();
        // If the cached position was fetched 5 s ago, a fresh fix 300 m away changes nothing,
        // while one 1,500 m away loads again. The fix has been stored above in either case.
        if (m_snapshot.isLive && m_lastSuccessfulRefresh && now - *m_lastSuccessfulRefresh < reuseAge
            && m_lastWeatherLocation && WeatherLocation::distance(*m_lastWeatherLocation, fix) < reuseDistance)
            return;
        loadWeather(fix, std::nullopt);
        return;
    }
    if (result.fix) {
        // A position too coarse to use: as if none came.
        if (!m_hasUsableLocationForCurrentRequest && !useManualPlaceIfSet() && !m_snapshot.isLive)
            assignLater(WeatherSnapshot::locationNotFound());
        return;
    }
    // The first three errors mean that locating is not possible, so the manual place or the
    // matching state takes over even from a live snapshot. A failed attempt leaves a live one
    // standing.
    switch (result.error) {
    case LocationError::servicesOff:
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationServicesOff());
        break;
    case LocationError::notAuthorized:
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationDenied());
        break;
    case LocationError::unavailable:
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationUnknownState());
        break;
    case LocationError::failed:
        // A timeout is handled like other failures below but is not recorded as a diagnostic.
        if (!result.timedOut)
            AppDiagnosticStore::shared().record(kModule, QStringLiteral("获取定位失败"),
                                                QStringLiteral("系统定位服务未能给出位置"),
                                                Scheduler::instance().wallClock());
        if (m_hasUsableLocationForCurrentRequest || m_snapshot.isLive)
            break;
        if (!useManualPlaceIfSet())
            assignLater(WeatherSnapshot::locationNotFound());
        break;
    }
}

bool WeatherProvider::useCachedLocationIfAvailable()
{
    // Candidates in order: the source's own last fix up to a day old, the stored fix up to 30 days
    // old, then the manual place. A last fix of 25 hours is passed over here, though a stored one
    // of the same age is accepted.
    std::optional<LocationFix> candidate;
    const double now = wallSeconds();
    if (m_location) {
        const std::optional<LocationFix> last = m_location->lastFix();
        if (last && WeatherLocation::isUsable(*last) && last->timestamp
            && now - *last->timestamp <= WeatherLocation::lastFixLifetime)
            candidate = last;
    }
    if (!candidate)
        candidate = WeatherLocation::storedFix(defaults(), now);
    if (!candidate)
        return useManualPlaceIfSet();
    // With a live snapshot on show nothing is loaded for the older position; the fresh fix
    // decides. The result is still true, because a usable position exists.
    if (!m_snapshot.isLive)
        loadWeather(*candidate, std::nullopt);
    return true;
}

bool WeatherProvider::useManualPlaceIfSet()
{
    const std::optional<WeatherLocation::ManualPlace> place = WeatherLocation::manualPlace(defaults());
    if (!place)
        return false;
    // Set here as well as through the return value, because onLocationResult() and the unavailable
    // states ignore that value beyond the test.
    m_hasUsableLocationForCurrentRequest = true;
    const LocationFix fix{place->latitude, place->longitude};
    const double now = Scheduler::instance().now();
    // Already showing it, fresh: nothing to do.
    if (m_snapshot.isLive && m_lastSuccessfulRefresh && now - *m_lastSuccessfulRefresh < reuseAge
        && m_lastWeatherLocation && *m_lastWeatherLocation == fix && m_placeNameOverride == place->name)
        return true;
    loadWeather(fix, place->name.trimmed().isEmpty() ? QStringLiteral("当前位置") : place->name);
    return true;
}

void WeatherProvider::loadWeather(const LocationFix &fix)
{
    loadWeather(fix, std::nullopt);
}

void WeatherProvider::loadWeather(const LocationFix &fix, const std::optional<QString> &placeName)
{
    if (!m_forecast)
        return;
    // Raised before anything else, so an answer to the previous load can no longer be published.
    const quint64 generation = ++m_generation;
    m_placeNameOverride = placeName;
    // A live snapshot stays on show during a refresh instead of giving way to the loading state.
    if (!m_snapshot.isLive)
        assignLater(WeatherSnapshot::loading());
    m_request.cancel();
    m_retry.cancel();
    m_recovery.cancel();
    fetch(fix, generation, false);
}

void WeatherProvider::fetch(const LocationFix &fix, quint64 generation, bool retry)
{
    if (!m_forecast)
        return;
    m_request = m_forecast->fetch(fix.latitude, fix.longitude, retry, this,
                                  [this, fix, generation, retry](WeatherFetchResult result) {
                                      if (generation != m_generation)
                                          return;
                                      // One retry per load: a transient failure is fetched again
                                      // after retryDelay with retry set, and a second failure goes
                                      // on to finishFetch(). The generation stays the same, as it
                                      // is still the same load.
                                      if (!result.snapshot && result.isTransient && !retry) {
                                          m_retry.set(Scheduler::instance().after(retryDelay, this, [this, fix, generation] {
                                              if (generation == m_generation)
                                                  fetch(fix, generation, true);
                                          }));
                                          return;
                                      }
                                      finishFetch(fix, generation, result);
                                  });
}

void WeatherProvider::finishFetch(const LocationFix &fix, quint64 generation, const WeatherFetchResult &result)
{
    if (result.snapshot) {
        // Recorded before assign() emits, so a listener that calls back into the provider already
        // finds this success.
        m_lastSuccessfulRefresh = Scheduler::instance().now();
        m_lastWeatherLocation = fix;
        m_consecutiveFailureCount = 0;
        assign(*result.snapshot);
        if (m_placeNameOverride) {
            const QString name = *m_placeNameOverride;
            // The weather shows at once, and the user's own name for the place follows on the next
            // turn without a lookup.
            const WeatherSnapshot snapshot = *result.snapshot;
            Scheduler::instance().nextTurn(this, [this, snapshot, generation, name] {
                publishPlaceName(snapshot, generation, name);
            });
        } else {
            resolvePlaceName(fix, *result.snapshot, generation);
        }
        return;
    }
    // A cancelled fetch is not a fault worth a diagnostic entry.
    if (!result.error.isCancellation())
        AppDiagnosticStore::shared().record(kModule, QStringLiteral("获取天气数据失败"), result.error,
                                            Scheduler::instance().wallClock());
    if (m_snapshot.isLive)
        return; // a live snapshot stays; the next refresh tries again
    assign(WeatherSnapshot::forecastUnavailable());
    scheduleFailureRecovery(fix, generation);
}

void WeatherProvider::scheduleFailureRecovery(const LocationFix &fix, quint64 generation)
{
    // Counts 0 and 1 allow a recovery after the first and second delay; at 2 it rests until a
    // success, refreshNow() or stop() resets the count. With one transient retry per load, that is
    // at most six fetches in a row: three loads of two.
    if (!m_isStarted || m_consecutiveFailureCount > 1)
        return;
    const double delay = m_consecutiveFailureCount == 0 ? firstRecoveryDelay : secondRecoveryDelay;
    ++m_consecutiveFailureCount;
    // Carried along so that a recovered load for the manual place keeps its name rather than
    // looking one up.
    const std::optional<QString> placeName = m_placeNameOverride;
    m_recovery.set(Scheduler::instance().after(delay, this, [this, fix, generation, placeName] {
        if (m_isStarted && !m_snapshot.isLive && generation == m_generation)
            loadWeather(fix, placeName);
    }));
}

void WeatherProvider::resolvePlaceName(const LocationFix &fix, const WeatherSnapshot &snapshot, quint64 generation)
{
    if (!m_placeNames)
        return;
    m_placeNames->resolve(fix.latitude, fix.longitude, this, [this, snapshot, generation](std::optional<Placemark> place) {
        // The most local name that is not empty wins: locality, then subLocality, then
        // administrativeArea. This general label stays when the lookup brings none of them.
        QString name = QStringLiteral("当前位置");
        if (place) {
            if (!place->locality.isEmpty())
                name = place->locality;
            else if (!place->subLocality.isEmpty())
                name = place->subLocality;
            else if (!place->administrativeArea.isEmpty())
                name = place->administrativeArea;
        }
        Scheduler::instance().nextTurn(this, [this, snapshot, generation, name] {
            publishPlaceName(snapshot, generation, name);
        });
    });
}

void WeatherProvider::publishPlaceName(const WeatherSnapshot &snapshot, quint64 generation, const QString &name)
{
    // Lookups can outlast their load: after a newer load or stop() the name would belong to the
    // wrong weather, and without a live snapshot there is nothing to name.
    if (generation != m_generation || !m_snapshot.isLive)
        return;
    WeatherSnapshot named = snapshot;
    named.locationName = name;
    assign(named);
}
