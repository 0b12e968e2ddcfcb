// The weather provider's locating rules: statuses, the stored fix, the
// manual place, reuse of a recent fetch, the refresh timer, and the GeoClue
// source shared by two providers. Forecasts come from a local server; the
// clock is virtual.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QUuid>

#include "support/TestSupport.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/GeoClueLocationSource.h"
#include "platform/testing/FakeGeoClue.h"
#include "platform/testing/FakeLocationSource.h"
#include "status/WeatherLocation.h"
#include "status/WeatherProvider.h"
#include "support/HttpFixtureServer.h"

namespace {

// Each test serves this same body, so fetches are told apart by their number and the latitude in
// their query, not by the weather that comes back.
const QByteArray kForecast = R"({"current":{"time":"2025-06-16T10:00","temperature_2m":21.5,
    "relative_humidity_2m":60,"apparent_temperature":21.5,"wind_speed_10m":13.7,"weather_code":2},
    "hourly":{"precipitation_probability":[10,35]},
    "daily":{"time":["2025-06-16"],"weather_code":[2],"temperature_2m_max":[27.4],
    "temperature_2m_min":[17.5],"precipitation_probability_max":[40]}})";

constexpr double kDay = 86'400;

// Forecasts travel over real sockets while the provider's own work waits on the virtual scheduler,
// so each turn runs both. The deadline is real time; virtual time is moved by the tests with
// advance(). A condition that already holds returns true before any event is processed.
template <typename Predicate>
bool settleProvider(VirtualScheduler &clock, Predicate done)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.runPending();
    }
    return true;
}

// For checks that something does not happen: there is no condition to wait for, so it gives a
// wrongly sent request real time to reach the server. The milliseconds are real ones, not the
// virtual clock's.
void pumpProvider(VirtualScheduler &clock, int milliseconds = 100)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.runPending();
    }
}

// Seconds since the epoch on the virtual clock, with the milliseconds as a fraction. Stored fixes
// must be stamped from this clock, or their ages would not follow advance().
double wallSeconds(const VirtualScheduler &clock)
{
    return double(clock.wallClock().toMSecsSinceEpoch()) / 1000.0;
}

// 1 km of latitude in degrees.
constexpr double kKilometre = 1.0 / 111.195;

// Members are destroyed in reverse order, so the provider goes before the location source, client,
// server and defaults, whose plain pointers it was given.
class WeatherProviderLocating : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(server.listen());
        server.setHandler([](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{kForecast}; });
        // The server has to be listening by now: its port is picked in listen(), and baseUrl()
        // reads it here once.
        client = std::make_unique<WeatherForecastClient>(server.baseUrl());
        provider.setServices(&location, client.get(), nullptr);
        provider.setDefaults(defaults.get());
        // One entry per assignment, even if the text repeats. Tests use the list both as a history
        // of statuses and as a counter of publications.
        QObject::connect(&provider, &WeatherProvider::snapshotAssigned,
                         [this](const WeatherSnapshot &s) { conditions.push_back(s.condition); });
    }

    QList<HttpFixtureServer::Request> fetches() const { return server.requestsTo(QStringLiteral("/v1/forecast")); }
    // fetches() builds a new list on each call, and at() needs a valid index, so wait for or check
    // the fetch before asking for its latitude.
    QString fetchedLatitude(int i) const { return fetches().at(i).queryValue(QStringLiteral("latitude")); }

    // Writes the keys directly, as an earlier run would have left them. A negative age gives a
    // time in the future. Without an accuracy the key is left untouched, so a value stored before
    // would stay.
    void storeFix(double ageSeconds, std::optional<double> accuracy)
    {
        defaults->setDouble(QString::fromLatin1(WeatherLocation::latitudeKey), 30.5);
        defaults->setDouble(QString::fromLatin1(WeatherLocation::longitudeKey), 114.3);
        defaults->setDouble(QString::fromLatin1(WeatherLocation::timestampKey), wallSeconds(clock) - ageSeconds);
        if (accuracy)
            defaults->setDouble(QString::fromLatin1(WeatherLocation::accuracyKey), *accuracy);
    }

    // Returns at once if the snapshot is live already, so it can only wait for the first forecast
    // after a reset; later fetches are waited for by their count.
    bool becomesLive() { return settleProvider(clock, [this] { return provider.snapshot().isLive; }); }

    VirtualScheduler clock;
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    HttpFixtureServer server;
    std::unique_ptr<WeatherForecastClient> client;
    FakeLocationSource location;
    WeatherProvider provider;
    std::vector<QString> conditions;
};

// The cases close in on two limits: an age of 29 days passes and 31 fails, an accuracy of 40 km
// passes and 60 km fails. Each failing case breaks just one of them, so it shows which limit
// refused the fix.
TEST(WeatherLocationTest, StoredFixAgeAndAccuracy)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("d.json")));
    const double now = 1'800'000'000;
    const struct {
        const char *label;
        double age;
        std::optional<double> accuracy;
        bool used;
    } cases[] = {
        {"29 days, 40 km", 29 * kDay, 40'000, true},
        {"31 days", 31 * kDay, 1'000, false},
        {"60 km", kDay, 60'000, false},
        {"no accuracy counts as 0", kDay, std::nullopt, true},
        {"negative accuracy counts as 0", kDay, -5, true},
        {"a time in the future", -kDay, 100, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The defaults are shared by the cases. Without this, "no accuracy counts as 0" would
        // still read the 60,000 of the case before it and be refused.
        defaults.remove(QString::fromLatin1(WeatherLocation::accuracyKey));
        defaults.setDouble(QString::fromLatin1(WeatherLocation::latitudeKey), 31.23);
        defaults.setDouble(QString::fromLatin1(WeatherLocation::longitudeKey), 121.47);
        defaults.setDouble(QString::fromLatin1(WeatherLocation::timestampKey), now - c.age);
        if (c.accuracy)
            defaults.setDouble(QString::fromLatin1(WeatherLocation::accuracyKey), *c.accuracy);
        const auto fix = WeatherLocation::storedFix(defaults, now);
        EXPECT_EQ(fix.has_value(), c.used);
        if (fix) {
            // A missing or negative accuracy must come back as 0, not as stored: -5 gives 0, while
            // 40,000 stays 40,000.
            EXPECT_EQ(fix->horizontalAccuracy, c.accuracy && *c.accuracy > 0 ? *c.accuracy : 0);
        }
    }
    defaults.remove(QString::fromLatin1(WeatherLocation::timestampKey));
    EXPECT_FALSE(WeatherLocation::storedFix(defaults, now)) << "all three keys are needed";

    // A degree of latitude is taken as 111.195 km, so a step of 1/111.195 degree must measure 1000
    // m, give or take one.
    EXPECT_NEAR(WeatherLocation::distance({31, 121}, {31 + kKilometre, 121}), 1000, 1);
}

TEST(WeatherLocationTest, ManualPlaceNeedsAValidCoordinate)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("d.json")));
    EXPECT_FALSE(WeatherLocation::manualPlace(defaults));
    WeatherLocation::setManualPlace(defaults, WeatherLocation::ManualPlace{QStringLiteral("杭州"), 30.27, 120.16});
    EXPECT_EQ(WeatherLocation::manualPlace(defaults),
              (WeatherLocation::ManualPlace{QStringLiteral("杭州"), 30.27, 120.16}));
    // Written past setManualPlace(), so that the check made on reading is what is tested. Latitude
    // 91 is just over the pole's 90; the name and longitude are acceptable.
    defaults.setDictionary(QString::fromLatin1(WeatherLocation::manualPlaceKey),
                           {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("latitude"), 91},
                            {QStringLiteral("longitude"), 0}});
    EXPECT_FALSE(WeatherLocation::manualPlace(defaults));
    // Clearing has to remove the key itself, not leave an empty dictionary behind, hence
    // contains() below rather than another read.
    WeatherLocation::setManualPlace(defaults, std::nullopt);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(WeatherLocation::manualPlaceKey)));
}

// The first two cases are settled by the availability alone and must make no request. The others
// must make exactly one, and the error it is answered with decides the status.
TEST_F(WeatherProviderLocating, EachWayOfNotLocatingHasItsStatus)
{
    const struct {
        const char *label;
        LocationSource::Availability availability;
        std::optional<LocationError> error; // answered to the request, if one is made
        const char *condition;
    } cases[] = {
        {"switched off", LocationSource::Availability::servicesOff, std::nullopt, "定位关闭"},
        {"no service", LocationSource::Availability::unavailable, std::nullopt, "定位不可用"},
        {"refused", LocationSource::Availability::available, LocationError::notAuthorized, "未授权"},
        {"level 0 seen on asking", LocationSource::Availability::unknown, LocationError::servicesOff, "定位关闭"},
        {"an error", LocationSource::Availability::available, LocationError::failed, "无法定位"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        provider.stop();
        // Back to the placeholder, so a status left by the case before cannot pass for this one's:
        // two of the cases expect the same text.
        provider.setSnapshot(WeatherSnapshot::placeholder());
        location.setAvailability(c.availability);
        provider.start(std::nullopt, false);
        EXPECT_EQ(location.pendingCount(), c.error ? 1 : 0);
        if (c.error)
            location.fail(*c.error);
        clock.runPending();
        EXPECT_EQ(provider.snapshot().condition, QString::fromUtf8(c.condition));
        EXPECT_FALSE(provider.snapshot().isLive);
    }
    EXPECT_TRUE(fetches().isEmpty());
    ASSERT_TRUE(AppDiagnosticStore::shared().lastError());
    // Read after the whole loop, whose last case is a plain failure without the timedOut flag. The
    // next test covers the timed-out kind, which must leave the store as it was.
    EXPECT_EQ(AppDiagnosticStore::shared().lastError()->summary, QStringLiteral("获取定位失败"));
}

TEST_F(WeatherProviderLocating, SilenceWithNothingStoredIsNotFoundAndNotRecorded)
{
    // The store is shared by the whole process and may hold an error from another test, so the
    // check compares with this value instead of expecting none.
    const auto before = AppDiagnosticStore::shared().lastError();
    provider.start(std::nullopt, false);
    // One second short of the source's limit: the provider must still be waiting, with no status
    // of its own making.
    clock.advance(29);
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("定位中"));
    location.fail(LocationError::failed, /*timedOut=*/true); // the source's 30 s are up
    clock.runPending();
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("无法定位"));
    EXPECT_EQ(AppDiagnosticStore::shared().lastError(), before);
}

// The stored fix is near both limits but within them. It must give a forecast while the request
// for a fresh fix is still open, and a later timeout of that request must not take the live
// snapshot away.
TEST_F(WeatherProviderLocating, AStoredFixServesAtOnceAndEveryFixIsStored)
{
    storeFix(29 * kDay, 40'000);
    provider.start(std::nullopt, false);
    ASSERT_TRUE(becomesLive());
    ASSERT_EQ(fetches().size(), 1);
    EXPECT_EQ(fetchedLatitude(0), QStringLiteral("30.5000"));
    EXPECT_EQ(location.pendingCount(), 1) << "a fresh fix is still asked for";

    location.fail(LocationError::failed, true);
    clock.runPending();
    EXPECT_TRUE(provider.snapshot().isLive) << "served by the stored fix: no \"无法定位\"";

    LocationFix fix{31.23, 121.4737, 800, wallSeconds(clock)};
    provider.refreshNow();
    location.answer(fix);
    // No virtual time has passed since the first fetch, but the new fix is hundreds of kilometres
    // from the stored one, so the recent forecast may not be reused.
    ASSERT_TRUE(settleProvider(clock, [this] { return fetches().size() == 2; }));
    EXPECT_EQ(WeatherLocation::storedFix(*defaults, wallSeconds(clock)), fix);
}

TEST_F(WeatherProviderLocating, WithoutAForecastClientNothingIsFetched)
{
    // Replaces the services given in SetUp(). Both a usable stored fix and a fresh one are then
    // offered, so the missing client is the only thing that can prevent a fetch.
    provider.setServices(&location, nullptr, nullptr);
    storeFix(kDay, 100);
    const WeatherSnapshot before = provider.snapshot();
    provider.start(std::nullopt, false);
    location.answer(LocationFix{31.23, 121.4737, 800, wallSeconds(clock)});
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fetches().isEmpty());
    EXPECT_EQ(provider.snapshot(), before) << "no loading state for a fetch that never starts";
}

TEST_F(WeatherProviderLocating, AnOldOrCoarseStoredFixIsNotUsed)
{
    // One limit broken at a time: 31 days old but accurate to 100 m, then one day old but accurate
    // to 60 km only.
    for (const auto &[age, accuracy] : {std::pair{31 * kDay, 100.0}, std::pair{kDay, 60'000.0}}) {
        provider.stop();
        storeFix(age, accuracy);
        provider.start(std::nullopt, false);
        location.fail(LocationError::failed, true);
        clock.runPending();
        // A fetch started by mistake needs real time to reach the server; without this wait the
        // check for no fetches could pass too early.
        pumpProvider(clock);
        EXPECT_EQ(provider.snapshot().condition, QStringLiteral("无法定位"));
    }
    EXPECT_TRUE(fetches().isEmpty());
}

TEST_F(WeatherProviderLocating, TheManualPlaceServesWhenTheSystemCannotLocate)
{
    WeatherLocation::setManualPlace(*defaults, WeatherLocation::ManualPlace{QStringLiteral("杭州"), 30.27, 120.16});
    for (auto availability : {LocationSource::Availability::unavailable, LocationSource::Availability::servicesOff}) {
        provider.stop();
        // The first round leaves 杭州 in the snapshot. Without the reset, the second round's wait
        // would be satisfied before the provider had done anything.
        provider.setSnapshot(WeatherSnapshot::placeholder());
        location.setAvailability(availability);
        provider.start(std::nullopt, false);
        ASSERT_TRUE(settleProvider(clock, [this] { return provider.snapshot().locationName == QStringLiteral("杭州"); }));
        EXPECT_TRUE(provider.snapshot().isLive);
    }
    EXPECT_EQ(fetchedLatitude(0), QStringLiteral("30.2700"));

    // Refused or silent: the manual place, never "无法定位".
    location.setAvailability(LocationSource::Availability::available);
    provider.stop();
    provider.setSnapshot(WeatherSnapshot::placeholder());
    provider.start(std::nullopt, false);
    location.fail(LocationError::failed, true);
    ASSERT_TRUE(settleProvider(clock, [this] { return provider.snapshot().locationName == QStringLiteral("杭州"); }));
    // The whole history is searched, since a failure status shown briefly before the manual place
    // took over would not be visible in the final snapshot.
    for (const QString &condition : conditions)
        EXPECT_NE(condition, QStringLiteral("无法定位"));

    // A real fix wins over the manual place.
    provider.refreshNow();
    location.answer(LocationFix{31.23, 121.4737});
    ASSERT_TRUE(settleProvider(clock, [this] { return fetches().last().queryValue(QStringLiteral("latitude"))
                                              == QStringLiteral("31.2300"); }));
}

// A fetch is skipped only if the fix is both near and recent. The steps put the limits between 500
// and 1500 m and between 40 and 61 s, and break one at a time.
TEST_F(WeatherProviderLocating, ANearbyFixWithinAMinuteFetchesNothing)
{
    provider.start(std::nullopt, false);
    location.answer(LocationFix{31.0, 121.0});
    ASSERT_TRUE(becomesLive());
    ASSERT_EQ(fetches().size(), 1);

    clock.advance(40);
    provider.refreshNow();
    location.answer(LocationFix{31.0 + 0.5 * kKilometre, 121.0});
    pumpProvider(clock);
    EXPECT_EQ(fetches().size(), 1) << "500 m away, 40 s later";

    provider.refreshNow();
    // Still 40 s after the first fetch, so distance alone decides. The fix is 1.5 km from the
    // fetched place, though only 1 km from the fix answered just before.
    location.answer(LocationFix{31.0 + 1.5 * kKilometre, 121.0});
    ASSERT_TRUE(settleProvider(clock, [this] { return fetches().size() == 2; })) << "1500 m away";

    clock.advance(61);
    // The wait above ends when the request reaches the server. This gives its reply time to arrive
    // before the next refresh begins.
    pumpProvider(clock);
    provider.refreshNow();
    location.answer(LocationFix{31.0 + 1.5 * kKilometre, 121.0});
    ASSERT_TRUE(settleProvider(clock, [this] { return fetches().size() == 3; })) << "same place, a minute on";
}

// The second argument of start() allows the reuse. Both counters are taken after stop(), so
// whatever they gain comes from the restart.
TEST_F(WeatherProviderLocating, ARecentSnapshotIsReusedOnlyWithinAMinute)
{
    provider.start(900, true);
    location.answer(LocationFix{31.0, 121.0});
    ASSERT_TRUE(becomesLive());
    provider.stop();
    const int requests = location.requestCount;
    const size_t assigned = conditions.size();

    clock.advance(30);
    provider.start(900, true);
    clock.runPending();
    EXPECT_EQ(location.requestCount, requests);
    // The number of assignments is compared, not the snapshot, because assigning an equal snapshot
    // again would also be wrong here.
    EXPECT_EQ(conditions.size(), assigned) << "nothing published";

    provider.stop();
    clock.advance(60); // 90 s after the fetch
    provider.start(900, true);
    // The 30 s before and these 60 s make 90, past the minute, so the restart must ask for a
    // location although reuse is allowed.
    EXPECT_EQ(location.requestCount, requests + 1);
}

TEST_F(WeatherProviderLocating, TheRefreshTimerFollowsTheInterval)
{
    location.setAvailability(LocationSource::Availability::servicesOff); // each refresh asks nothing
    // Counts refreshes: every one publishes the switched-off status once.
    auto refreshesDuring = [this](double seconds) {
        const size_t before = conditions.size();
        clock.advance(seconds);
        return int(conditions.size() - before);
    };
    provider.start(100, false);
    // start() refreshes once by itself. Running that now keeps its status out of the counts, which
    // then hold only what the timer fires.
    clock.runPending();
    EXPECT_EQ(refreshesDuring(100), 1);
    provider.start(100, false); // the same interval: the timer keeps its rhythm
    clock.runPending();
    // The timer fired at 100 s and is next due at 200 s: nothing in the first 50 s, one refresh in
    // the second.
    EXPECT_EQ(refreshesDuring(50), 0);
    EXPECT_EQ(refreshesDuring(50), 1);
    provider.start(30, false); // replaced
    clock.runPending();
    // Refreshes at 30, 60 and 90 s after the restart.
    EXPECT_EQ(refreshesDuring(90), 3);
    provider.start(std::nullopt, false); // removed
    clock.runPending();
    // Long enough to expose any timer left running: one of 30 s would fire 33 times in this span,
    // one of 100 s ten times.
    EXPECT_EQ(refreshesDuring(1000), 0);
    // Zero and negative intervals mean no timer, just like no interval, and must not turn into one
    // that fires without pause.
    for (double interval : {0.0, -5.0}) {
        provider.stop();
        provider.start(interval, false);
        clock.runPending();
        EXPECT_EQ(refreshesDuring(1000), 0) << interval;
    }
}

TEST_F(WeatherProviderLocating, AnAvailabilityChangeWhileStartedAsksAgain)
{
    location.setAvailability(LocationSource::Availability::servicesOff);
    provider.start(std::nullopt, false);
    clock.runPending();
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("定位关闭"));
    location.setAvailability(LocationSource::Availability::available);
    // Checked without running the scheduler: the request is made while the availability change is
    // being delivered.
    EXPECT_EQ(location.pendingCount(), 1);
    location.answer(LocationFix{31.0, 121.0});
    ASSERT_TRUE(becomesLive());

    provider.stop();
    // The same change from off to available that caused a request above, now after stop().
    location.setAvailability(LocationSource::Availability::servicesOff);
    location.setAvailability(LocationSource::Availability::available);
    EXPECT_EQ(location.pendingCount(), 0) << "a stopped provider asks nothing";
}

TEST(WeatherProviderGeoClue, TwoProvidersShareOneStart)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    VirtualScheduler clock;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("d.json")));
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{kForecast}; });
    WeatherForecastClient client(server.baseUrl());
    // A fresh bus name for each run, so test processes on the same session bus do not claim each
    // other's name.
    FakeGeoClue geoclue(QStringLiteral("org.tarrowin.test.GeoClue") + QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(geoclue.isRegistered());
    GeoClueLocationSource source(QDBusConnection::sessionBus(), geoclue.serviceName());
    // Declared after the source, client and defaults they point to, so both are destroyed first.
    WeatherProvider island;
    WeatherProvider alerts;
    for (WeatherProvider *provider : {&island, &alerts}) {
        provider->setServices(&source, &client, nullptr);
        provider->setDefaults(&defaults);
    }
    island.start(900, false);
    alerts.start(std::nullopt, false);
    ASSERT_TRUE(settleProvider(clock, [&] { return island.snapshot().isLive && alerts.snapshot().isLive; }));
    // Both providers are live by now, so each has been served, yet the service was started once
    // for the two of them.
    EXPECT_EQ(geoclue.count(QStringLiteral("Start")), 1);
    ASSERT_TRUE(source.lastFix());
    EXPECT_NEAR(source.lastFix()->latitude, 31.2304, 1e-9);
    EXPECT_TRUE(WeatherLocation::storedFix(defaults, double(clock.wallClock().toMSecsSinceEpoch()) / 1000.0));
}

} // namespace
