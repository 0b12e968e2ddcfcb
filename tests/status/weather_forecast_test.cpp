// The forecast's records and rules, and the forecast client against a local
// HTTP server on the virtual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>

#include "support/TestSupport.h"
#include "foundation/Scheduler.h"
#include "status/WeatherForecast.h"
#include "status/WeatherForecastClient.h"
#include "support/HttpFixtureServer.h"

namespace {

// Builds a forecast body around a fixed current block. Each argument is a raw JSON member such as
// "hourly":{...}, without outer braces. An empty one drops its part together with the comma, so
// forecastJson({}, {}) is still valid JSON with only the current weather.
QByteArray forecastJson(const QByteArray &hourly = R"("hourly":{"precipitation_probability":[10,35]})",
                        const QByteArray &daily = R"("daily":{"time":["2025-06-16","2025-06-17","2025-06-18"],
                            "weather_code":[2,61,95],"temperature_2m_max":[27.4,25.5,30],
                            "temperature_2m_min":[17.5,-0.5,20.2],"precipitation_probability_max":[40,80,20]})")
{
    // The current values are shared by the tests below: 21.5 sits on a rounding half and shows as
    // 22, and code 2 has to come out as 多云.
    QByteArray json = R"({"latitude":31.23,"current":{"time":"2025-06-16T10:00","temperature_2m":21.5,
        "relative_humidity_2m":60,"apparent_temperature":21.5,"wind_speed_10m":13.7,"weather_code":2})";
    if (!hourly.isEmpty())
        json += "," + hourly;
    if (!daily.isEmpty())
        json += "," + daily;
    return json + "}";
}

// Waits in real time, because sockets need the event loop, while virtual time stands still. The
// condition is tested before the deadline, so one that already holds returns true without
// processing an event. False means the time bound ran out; callers wrap the call in ASSERT_TRUE so
// that the test stops there instead of reading a missing result.
template <typename Predicate>
bool settle(VirtualScheduler &clock, Predicate done)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Work on the virtual scheduler needs this call to run. Without it, a callback queued
        // there would stay queued even after the network had answered.
        clock.runPending();
    }
    return true;
}

// Pumps the event loop for a short real moment without moving the clock.
void pump(VirtualScheduler &clock, int milliseconds = 100)
{
    // For checks that something did not happen. An absence gives settle nothing to wait for, so a
    // fixed stretch of real time lets an unwanted request or answer show up first.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.runPending();
    }
}

} // namespace

// Both signs are tested at the half: 21.5 becomes 22 and -21.5 becomes -22, so rounding halves
// upward, which would give -21, fails. -0.4 must print as 0° without a minus sign, and a missing
// temperature prints dashes, not zero.
TEST(WeatherSnapshotTest, TemperatureTextRoundsHalvesAwayFromZero)
{
    const struct {
        std::optional<double> degrees;
        const char *text;
    } cases[] = {{-0.4, "0°"}, {-0.5, "-1°"}, {21.5, "22°"}, {std::nullopt, "--°"}, {0.49, "0°"}, {-21.5, "-22°"}};
    for (const auto &c : cases) {
        WeatherSnapshot snapshot;
        snapshot.temperature = c.degrees;
        EXPECT_EQ(snapshot.temperatureText(), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(WeatherSnapshotTest, ConditionTableAndIconKinds)
{
    // Codes from several groups, plus three the table does not know: 4, -1 and 100 all fall back
    // to 天气 with the plain cloud. A new code near these numbers has to leave that fallback alone.
    const struct {
        qint64 code;
        const char *title;
        const char *symbol;
    } codes[] = {
        {0, "晴", "sun.max.fill"},          {1, "少云", "sun.max.fill"},       {2, "多云", "cloud.sun.fill"},
        {3, "阴", "cloud.fill"},            {4, "天气", "cloud.fill"},         {-1, "天气", "cloud.fill"},
        {48, "雾", "cloud.fog.fill"},       {55, "毛毛雨", "cloud.drizzle.fill"}, {66, "冻雨", "cloud.sleet.fill"},
        {63, "雨", "cloud.rain.fill"},      {77, "雪", "cloud.snow.fill"},     {82, "阵雨", "cloud.heavyrain.fill"},
        {86, "阵雪", "cloud.snow.fill"},    {99, "雷雨", "cloud.bolt.rain.fill"}, {100, "天气", "cloud.fill"},
    };
    for (const auto &c : codes) {
        const WeatherCondition condition = weatherCondition(c.code);
        EXPECT_EQ(condition.title, QString::fromUtf8(c.title)) << c.code;
        EXPECT_EQ(condition.symbolName, QString::fromUtf8(c.symbol)) << c.code;
    }

    using K = WeatherCardIconKind;
    // The icon depends on both strings. sun.max.fill gives partlyCloudy with 少云 but clear with 晴,
    // so the symbol alone cannot decide, and an empty symbol with 雷雨 still finds thunderstorm
    // through the condition text.
    const struct {
        const char *symbol;
        const char *condition;
        K kind;
    } kinds[] = {
        {"cloud.sun.fill", "多云", K::partlyCloudy}, {"sun.max.fill", "少云", K::partlyCloudy},
        {"sun.max.fill", "晴", K::clear},            {"cloud.bolt.rain.fill", "雷雨", K::thunderstorm},
        {"cloud.snow.fill", "阵雪", K::snow},         {"cloud.fill", "天气", K::cloudy},
        {"cloud.sleet.fill", "冻雨", K::sleet},       {"cloud.heavyrain.fill", "阵雨", K::heavyRain},
        {"cloud.drizzle.fill", "毛毛雨", K::drizzle}, {"cloud.rain.fill", "雨", K::rain},
        {"cloud.fog.fill", "雾", K::fog},             {"", "雷雨", K::thunderstorm},
    };
    for (const auto &c : kinds)
        EXPECT_EQ(weatherCardIconKind(QString::fromUtf8(c.symbol), QString::fromUtf8(c.condition)), c.kind)
            << c.symbol << " " << c.condition;

    // The states without weather data. Each has to map to the unavailable icon, carry no
    // temperature and not count as live, so that a card cannot mistake one for a forecast. A new
    // placeholder belongs in this list.
    const WeatherSnapshot placeholders[] = {
        WeatherSnapshot::placeholder(),         WeatherSnapshot::locationServicesOff(),
        WeatherSnapshot::locationDenied(),      WeatherSnapshot::locationUnknownState(),
        WeatherSnapshot::loading(),             WeatherSnapshot::locationNotFound(),
        WeatherSnapshot::forecastUnavailable(),
    };
    for (const WeatherSnapshot &placeholder : placeholders) {
        EXPECT_EQ(weatherCardIconKind(placeholder.symbolName, placeholder.condition), K::unavailable)
            << placeholder.condition.toStdString();
        EXPECT_FALSE(placeholder.isLive);
        EXPECT_FALSE(placeholder.temperature);
        EXPECT_EQ(placeholder.locationName, QStringLiteral("当前位置"));
        EXPECT_EQ(placeholder.temperatureText(), QStringLiteral("--°"));
    }
}

// The advice of the states without a place names what works on this system:
// the manual place of the notifications page, or GeoClue's permission.
TEST(WeatherForecastTest, LocationAdviceNamesTheManualPlaceRow)
{
    // The texts are compared in full, including the quoted labels. 手动位置 is also the title the
    // settings row must have in its own test, so renaming that row means changing the advice and
    // these strings together.
    const struct {
        WeatherSnapshot snapshot;
        const char *detail;
    } cases[] = {
        {WeatherSnapshot::locationServicesOff(), "在设置“通知”→“天气提醒”→“手动位置”中选定地点，或在 GeoClue 中允许定位"},
        // Location refused: the card's tooltip offers the manual place too.
        {WeatherSnapshot::locationDenied(), "在设置“通知”→“天气提醒”→“手动位置”中选定地点，或在 GeoClue 中允许定位"},
        {WeatherSnapshot::locationNotFound(), "在设置“通知”→“天气提醒”→“手动位置”中选定地点后重试"},
        // No GeoClue on the system: only the manual place can help.
        {WeatherSnapshot::locationUnknownState(), "在设置“通知”→“天气提醒”→“手动位置”中选定地点"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.snapshot.detail, QString::fromUtf8(c.detail)) << c.snapshot.condition.toStdString();
}

// Follows one decoded body through to the snapshot the interface shows, with inputs chosen so that
// rounding, the choice of array entry and the day titles each leave a visible trace.
TEST(WeatherForecastTest, MapsAForecastIntoALiveSnapshot)
{
    const auto forecast = OpenMeteoForecast::decode(forecastJson());
    ASSERT_TRUE(forecast);
    const WeatherSnapshot snapshot = forecast->liveSnapshot();
    EXPECT_TRUE(snapshot.isLive);
    // The snapshot's number is optional. Comparing it directly with a value makes an empty one
    // fail the check, where dereferencing it would be undefined behaviour.
    EXPECT_EQ(snapshot.temperature, 21.5);
    EXPECT_EQ(snapshot.humidity, 60);
    EXPECT_EQ(snapshot.windSpeed, 13.7);
    EXPECT_EQ(snapshot.weatherCode, 2);
    EXPECT_EQ(snapshot.condition, QStringLiteral("多云"));
    EXPECT_EQ(snapshot.symbolName, QStringLiteral("cloud.sun.fill"));
    EXPECT_EQ(snapshot.locationName, QStringLiteral("当前位置"));
    // The text rounds the apparent temperature from 21.5 to 22, while the numeric fields above
    // keep their decimals.
    EXPECT_EQ(snapshot.detail, QStringLiteral("体感 22° · 湿度 60%"));
    // Today's chance of rain comes from the first daily entry, 40, although tomorrow's is 80.
    EXPECT_EQ(snapshot.todayMaxRainProbability, 40);
    // The hourly array is [10,35], and the value expected here is 35, not the leading 10.
    EXPECT_EQ(snapshot.nextHourRainProbability, 35);
    // An assertion that ends the test, because the lines below index the first three days.
    ASSERT_EQ(snapshot.dailyForecasts.size(), 3u);
    EXPECT_EQ(snapshot.dailyForecasts[0].title, QStringLiteral("今天"));
    // Lowest before highest, each rounded by itself: 17.5 gives 18 and 27.4 gives 27.
    EXPECT_EQ(snapshot.dailyForecasts[0].temperatureRangeText, QStringLiteral("18/27°"));
    EXPECT_EQ(snapshot.dailyForecasts[1].title, QStringLiteral("明天"));
    // A low of -0.5 rounds away from zero to -1 and the high of 25.5 to 26, so the daily range
    // follows the same rule as the current temperature.
    EXPECT_EQ(snapshot.dailyForecasts[1].temperatureRangeText, QStringLiteral("-1/26°"));
    EXPECT_EQ(snapshot.dailyForecasts[1].symbolName, QStringLiteral("cloud.rain.fill"));
    EXPECT_EQ(snapshot.dailyForecasts[2].id, QStringLiteral("2025-06-18"));
    // The first two days are named by position. From the third on, the weekday comes from the
    // date, and 2025-06-18 is a Wednesday.
    EXPECT_EQ(snapshot.dailyForecasts[2].title, QStringLiteral("周三"));

    // Without hourly or daily parts the forecast still maps.
    const auto bare = OpenMeteoForecast::decode(forecastJson({}, {}));
    ASSERT_TRUE(bare);
    // A missing part must stay empty and not turn into 0, which would read as a forecast of no
    // rain.
    EXPECT_FALSE(bare->liveSnapshot().todayMaxRainProbability);
    EXPECT_FALSE(bare->liveSnapshot().nextHourRainProbability);
    EXPECT_TRUE(bare->liveSnapshot().dailyForecasts.empty());
}

// Separates arrays that may have gaps from arrays that limit the number of days. Probabilities may
// be null, empty or absent without costing a day, whereas a short weather_code array shortens the
// list.
TEST(WeatherForecastTest, RainProbabilitiesAndDays)
{
    const struct {
        const char *name;
        // An empty hourly or daily field makes forecastJson leave that part out, so each row tests
        // one part on its own.
        QByteArray hourly;
        QByteArray daily;
        // A null in the hourly array is passed over: [null,35] gives 35, and only nulls or no
        // entries give nothing.
        std::optional<qint64> nextHour;
        // The daily value is not searched in the same way. With [null,80,20] today's chance stays
        // empty, since 80 belongs to tomorrow.
        std::optional<qint64> today;
        // The day count is cut twice: five dates with two codes give 2 days, and five complete
        // entries give 3. The dates "a" to "e" do not parse, yet their days are kept.
        size_t days;
    } cases[] = {
        {"hourly null then 35", R"("hourly":{"precipitation_probability":[null,35]})", {}, 35, {}, 0},
        {"hourly all null", R"("hourly":{"precipitation_probability":[null,null]})", {}, {}, {}, 0},
        {"hourly empty", R"("hourly":{"precipitation_probability":[]})", {}, {}, {}, 0},
        {"hourly without its array", R"("hourly":{})", {}, {}, {}, 0},
        {"daily first null", {},
         R"("daily":{"time":["a","b","c"],"weather_code":[1,2,3],"temperature_2m_max":[1,2,3],
             "temperature_2m_min":[0,1,2],"precipitation_probability_max":[null,80,20]})", {}, {}, 3},
        {"five dates, two codes", {},
         R"("daily":{"time":["a","b","c","d","e"],"weather_code":[1,2],"temperature_2m_max":[1,2,3,4,5],
             "temperature_2m_min":[0,1,2,3,4]})", {}, {}, 2},
        {"five of everything", {},
         R"("daily":{"time":["a","b","c","d","e"],"weather_code":[1,2,3,4,5],"temperature_2m_max":[1,2,3,4,5],
             "temperature_2m_min":[0,1,2,3,4],"precipitation_probability_max":[]})", {}, {}, 3},
    };
    for (const auto &c : cases) {
        const auto forecast = OpenMeteoForecast::decode(forecastJson(c.hourly, c.daily));
        ASSERT_TRUE(forecast) << c.name;
        const WeatherSnapshot snapshot = forecast->liveSnapshot();
        EXPECT_EQ(snapshot.nextHourRainProbability, c.nextHour) << c.name;
        EXPECT_EQ(snapshot.todayMaxRainProbability, c.today) << c.name;
        EXPECT_EQ(snapshot.dailyForecasts.size(), c.days) << c.name;
    }
    EXPECT_EQ(OpenMeteoDaily::title(QStringLiteral("2025-06-18"), 2), QStringLiteral("周三"));
    // A date in another format cannot give a weekday, so the title falls back to the position
    // counted from one: index 2 becomes 周3 with a digit, unlike 周三 above.
    EXPECT_EQ(OpenMeteoDaily::title(QStringLiteral("18.06.2025"), 2), QStringLiteral("周3"));
    // Today and tomorrow get their names from the index, so even an unreadable date does no harm
    // here.
    EXPECT_EQ(OpenMeteoDaily::title(QStringLiteral("garbage"), 0), QStringLiteral("今天"));
    EXPECT_EQ(OpenMeteoDaily::title(QStringLiteral("garbage"), 1), QStringLiteral("明天"));
}

// One bad value rejects the whole body, even inside an optional part. Callers therefore get either
// a complete forecast or none, and need not check single fields.
TEST(WeatherForecastTest, DecodingIsStrict)
{
    // The rows go from bodies that are no JSON object, through faults in the current block, to
    // faults in the optional parts. Humidity 60.5 fails as a non-integer and "21" as a string. A
    // null daily maximum fails too, although a null rain probability is accepted, and daily as an
    // array fails where daily as null passes.
    const char *bodies[] = {
        "",
        "[]",
        "not json",
        R"({"hourly":{}})",
        R"({"current":null})",
        R"({"current":{"temperature_2m":21.5,"relative_humidity_2m":60.5,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2}})",
        R"({"current":{"temperature_2m":21.5,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1}})",
        R"({"current":{"temperature_2m":null,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2}})",
        R"({"current":{"temperature_2m":"21","relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2}})",
        R"({"current":{"temperature_2m":21,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2},
            "hourly":{"precipitation_probability":[10,"x"]}})",
        R"({"current":{"temperature_2m":21,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2},
            "daily":{"time":["a"],"weather_code":[1],"temperature_2m_max":[null],"temperature_2m_min":[0]}})",
        R"({"current":{"temperature_2m":21,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2},
            "daily":{"time":["a"],"weather_code":[1],"temperature_2m_max":[1]}})",
        R"({"current":{"temperature_2m":21,"relative_humidity_2m":60,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2},
            "daily":[]})",
    };
    for (const char *body : bodies)
        EXPECT_FALSE(OpenMeteoForecast::decode(body)) << body;
    // An integer written as 60.0 is an integer; nulls for optional parts are absent.
    EXPECT_TRUE(OpenMeteoForecast::decode(
        R"({"current":{"temperature_2m":21,"relative_humidity_2m":60.0,"apparent_temperature":21,"wind_speed_10m":1,"weather_code":2.0},
            "hourly":null,"daily":null})"));
}

TEST(WeatherForecastClientTest, RequestCarriesTheQueryInOrderWhateverTheLocale)
{
    const QLocale previous;
    // German writes a decimal comma. Coordinates formatted through the default locale would come
    // out as 31,2300 and fail the comparison of the request target below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{forecastJson()}; });
    WeatherForecastClient client(server.baseUrl());

    // The optional doubles as the arrival flag: it stays empty until the callback runs, which is
    // what settle watches.
    std::optional<WeatherFetchResult> first;
    client.fetch(31.23, 121.4737, false, nullptr, [&](WeatherFetchResult r) { first = std::move(r); });
    ASSERT_TRUE(settle(clock, [&] { return first.has_value(); }));
    std::optional<WeatherFetchResult> retry;
    // The same place again with the third argument true, the one difference between the two calls.
    // The checks below show that it changes the Connection header and leaves the query alone.
    client.fetch(31.23, 121.4737, true, nullptr, [&](WeatherFetchResult r) { retry = std::move(r); });
    ASSERT_TRUE(settle(clock, [&] { return retry.has_value(); }));
    // The default locale holds for the whole process, so it goes back before the assertions that
    // follow can end the test.
    QLocale::setDefault(previous);

    ASSERT_TRUE(first->snapshot);
    EXPECT_EQ(first->snapshot->condition, QStringLiteral("多云"));
    const auto requests = server.requestsTo(QStringLiteral("/v1/forecast"));
    ASSERT_EQ(requests.size(), 2);
    // The whole target is compared as bytes, which pins the parameter order, the unescaped commas
    // and the four decimals: 31.23 is sent as 31.2300.
    EXPECT_EQ(requests[0].target,
              QByteArray("/v1/forecast?latitude=31.2300&longitude=121.4737"
                         "&current=temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,wind_speed_10m"
                         "&daily=weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max"
                         "&hourly=precipitation_probability&forecast_hours=2&timezone=auto&forecast_days=3"));
    EXPECT_EQ(requests[1].target, requests[0].target);
    EXPECT_NE(requests[0].header("Connection").toLower(), QByteArray("close"));
    // A retry asks for the connection to be closed afterwards, while the first attempt does not.
    EXPECT_EQ(requests[1].header("Connection").toLower(), QByteArray("close"));
    EXPECT_TRUE(requests[0].header("Cookie").isEmpty());
}

// Checks the triple a caller acts on: error domain, code and whether another attempt is
// worthwhile. A wrong status or an unreadable body counts as lasting; a refused connection counts
// as transient.
TEST(WeatherForecastClientTest, FailuresAreReportedWithTheirKind)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    // The 304 and 500 rows carry a valid forecast, so they pass only if the status is judged
    // before the body. The large body has 1100 * 1024 = 1,126,400 bytes, above the 1,048,576 of 1
    // MiB, and is reported as a decoding error.
    const struct {
        const char *name;
        HttpFixtureServer::Reply reply;
        const char *domain;
        qint64 code;
        bool transient;
    } cases[] = {
        {"304 with JSON", {forecastJson(), 304}, SystemError::urlErrorDomain, WeatherForecastClient::badServerResponseCode, false},
        {"500 with JSON", {forecastJson(), 500}, SystemError::urlErrorDomain, WeatherForecastClient::badServerResponseCode, false},
        {"404", {QByteArray(), 404}, SystemError::urlErrorDomain, WeatherForecastClient::badServerResponseCode, false},
        {"not JSON", {"<html>", 200}, WeatherForecastClient::decodingErrorDomain, WeatherForecastClient::decodingErrorCode, false},
        {"over 1 MiB", {QByteArray(1100 * 1024, ' '), 200}, WeatherForecastClient::decodingErrorDomain,
         WeatherForecastClient::decodingErrorCode, false},
    };
    for (const auto &c : cases) {
        // The handler refers to the current row and is replaced in every round. Waiting for the
        // result before the round ends keeps that row alive while the server may still read it.
        server.setHandler([&](const HttpFixtureServer::Request &) { return c.reply; });
        WeatherForecastClient client(server.baseUrl());
        std::optional<WeatherFetchResult> result;
        client.fetch(31.23, 121.47, false, nullptr, [&](WeatherFetchResult r) { result = std::move(r); });
        ASSERT_TRUE(settle(clock, [&] { return result.has_value(); })) << c.name;
        EXPECT_FALSE(result->snapshot) << c.name;
        EXPECT_EQ(result->error.domain, QString::fromLatin1(c.domain)) << c.name;
        EXPECT_EQ(result->error.code, c.code) << c.name;
        EXPECT_EQ(result->isTransient, c.transient) << c.name;
    }

    // A refused connection is transient.
    QUrl closed = server.baseUrl();
    {
        // Listening without naming a port lets the system pick a free one. The probe closes at the
        // end of this block, so nothing listens on the noted port when the client connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed.setPort(probe.serverPort());
    }
    WeatherForecastClient refusedClient(closed);
    std::optional<WeatherFetchResult> refused;
    refusedClient.fetch(1, 2, false, nullptr, [&](WeatherFetchResult r) { refused = std::move(r); });
    ASSERT_TRUE(settle(clock, [&] { return refused.has_value(); }));
    EXPECT_TRUE(refused->isTransient);
    EXPECT_FALSE(refused->error.isCancellation());
}

TEST(WeatherForecastClientTest, AStalledReplyTimesOutAtTwelveSeconds)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply{forecastJson()};
        // Holds the answer back, so the request reaches the server and then stays open.
        reply.hold = true;
        return reply;
    });
    WeatherForecastClient client(server.baseUrl());
    std::optional<WeatherFetchResult> result;
    client.fetch(1, 2, false, nullptr, [&](WeatherFetchResult r) { result = std::move(r); });
    // The clock may move only once the request is known to be at the server; otherwise the test
    // could time out a request that was never sent.
    ASSERT_TRUE(settle(clock, [&] { return server.openRequestCount() == 1; }));
    // The limit is tested from both sides in virtual time: nothing at 11.9 seconds, the timeout at
    // 11.9 + 0.1 = 12.
    clock.advance(11.9);
    pump(clock);
    EXPECT_FALSE(result);
    clock.advance(0.1);
    ASSERT_TRUE(settle(clock, [&] { return result.has_value(); }));
    EXPECT_EQ(result->error.code, WeatherForecastClient::timedOutCode);
    EXPECT_TRUE(result->isTransient);
    // A timeout must not look like a cancellation, so that a caller can retry the one and drop the
    // other.
    EXPECT_FALSE(result->error.isCancellation());
}

// Two ways to lose interest in a request: cancelling its handle and destroying its context object.
// Neither may lead to a callback, whether the reply comes late or the time limit passes.
TEST(WeatherForecastClientTest, ACancelledOrOrphanedRequestAnswersNobody)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply{forecastJson()};
        reply.hold = true;
        return reply;
    });
    WeatherForecastClient client(server.baseUrl());
    int answers = 0;
    auto cancelled = client.fetch(1, 2, false, nullptr, [&](WeatherFetchResult) { ++answers; });
    auto context = std::make_unique<QObject>();
    // The returned handle is dropped at once, yet the request still reaches the server as the
    // second open one. Letting go of a handle does not cancel.
    client.fetch(1, 2, false, context.get(), [&](WeatherFetchResult) { ++answers; });
    ASSERT_TRUE(settle(clock, [&] { return server.openRequestCount() == 2; }));
    EXPECT_TRUE(cancelled.isActive());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    // The context must be gone before the held replies are released, or its callback would rightly
    // run.
    context.reset();
    server.releaseAll();
    pump(clock, 300);
    // Thirty seconds is well past the twelve-second limit, so a timeout timer left behind would
    // fire now and be counted.
    clock.advance(30);
    pump(clock);
    EXPECT_EQ(answers, 0);
}

#include "status/WeatherProvider.h"

TEST(WeatherProviderTest, FailedFetchRecoversAtOneAndThreeMinutesThenWaits)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    // The handler reads this variable at each request, so the test switches between failure and
    // success by assigning to it.
    int status = 500;
    server.setHandler([&](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{forecastJson(), status}; });
    WeatherForecastClient client(server.baseUrl());
    WeatherProvider provider;
    // Only the forecast client is supplied; the place is handed straight to loadWeather.
    provider.setServices(nullptr, &client, nullptr);
    provider.start(std::nullopt, false);
    std::vector<QString> conditions;
    QObject::connect(&provider, &WeatherProvider::snapshotAssigned,
                     [&](const WeatherSnapshot &s) { conditions.push_back(s.condition); });

    auto requests = [&] { return server.requestsTo(QStringLiteral("/v1/forecast")).size(); };
    provider.loadWeather({31.23, 121.4737});
    ASSERT_TRUE(settle(clock, [&] { return provider.snapshot().condition == QStringLiteral("天气不可用"); }));
    EXPECT_EQ(requests(), 1); // a 500 is not retried
    EXPECT_EQ(conditions.front(), QStringLiteral("加载中"));
    // 59.9 + 0.1 seconds brackets the first recovery attempt at one minute. The second is
    // bracketed in the same way at 179.9 + 0.1, counted from the second failure and not from the
    // start.
    clock.advance(59.9);
    pump(clock);
    EXPECT_EQ(requests(), 1);
    clock.advance(0.1);
    ASSERT_TRUE(settle(clock, [&] { return requests() == 2; }));
    // The server counts a request before the provider has seen its reply. This pump lets the
    // failure arrive before virtual time moves on, so that the next wait starts from the right
    // moment.
    pump(clock);
    clock.advance(179.9);
    pump(clock);
    EXPECT_EQ(requests(), 2);
    clock.advance(0.1);
    ASSERT_TRUE(settle(clock, [&] { return requests() == 3; }));
    pump(clock);
    // After two recovery attempts the provider gives up by itself: a whole hour brings no fourth
    // request.
    clock.advance(3600);
    pump(clock);
    EXPECT_EQ(requests(), 3);
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("天气不可用"));

    // Success, then a failed refresh keeps the live snapshot.
    status = 200;
    // An explicit load still works after the automatic attempts are used up.
    provider.loadWeather({31.23, 121.4737});
    ASSERT_TRUE(settle(clock, [&] { return provider.snapshot().isLive; }));
    status = 500;
    provider.loadWeather({31.23, 121.4737});
    // Three requests from the first part, one success and one failed refresh make five. Arrival at
    // the server is not yet the answer, hence the pump before the snapshot is checked.
    ASSERT_TRUE(settle(clock, [&] { return requests() == 5; }));
    pump(clock, 200);
    EXPECT_TRUE(provider.snapshot().isLive);
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("多云"));
}

TEST(WeatherProviderTest, TransientFailureIsRetriedOnceAndStopDropsLateResults)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply{forecastJson()};
        reply.hold = true;
        return reply;
    });
    WeatherForecastClient client(server.baseUrl());
    WeatherProvider provider;
    provider.setServices(nullptr, &client, nullptr);
    provider.start(std::nullopt, false);
    provider.loadWeather({1, 2});
    ASSERT_TRUE(settle(clock, [&] { return server.openRequestCount() == 1; }));
    clock.advance(12); // stalled: aborted
    pump(clock);
    // The timed-out request is not repeated at once; the retry waits on the virtual clock and is
    // out after a further 1.5 seconds.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
    clock.advance(1.5);
    // Both conditions are needed. One open request alone was also true of the first attempt, so
    // the total of two proves that this is the retry.
    ASSERT_TRUE(settle(clock, [&] { return server.openRequestCount() == 1 && server.requests().size() == 2; }));
    EXPECT_EQ(server.requests()[1].header("Connection").toLower(), QByteArray("close"));
    // Stopping comes before the release, so the valid forecast arrives at a stopped provider. The
    // snapshot has to stay at 加载中 and must not turn live.
    provider.stop();
    server.releaseAll();
    pump(clock, 300);
    EXPECT_FALSE(provider.snapshot().isLive);
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("加载中"));
}
