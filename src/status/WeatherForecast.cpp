/*
 * Turns an Open-Meteo reply into the snapshot that the weather card shows, and supplies the fixed
 * snapshots for the times when there is no live weather. The path for live data is decode, which
 * accepts or rejects the reply as a whole, then liveSnapshot, which maps the weather code to a
 * title and symbol, picks the rain chances and adds the short daily list. Symbol name and title
 * together later select the icon's kind through a table searched in order. The titles are
 * therefore more than display text: changing one can change the icon or the spinner.
 */
#include "status/WeatherForecast.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <cmath>

// ---- snapshot ----------------------------------------------------------------

std::optional<qint64> roundedHalfAwayFromZero(std::optional<double> value)
{
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Absent, infinite and NaN values
    // give nothing, which callers show as dashes.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double r = std::round(*value);
    // The limit lies just under the largest qint64, about 9.22e18; converting a double beyond that
    // range would be undefined.
    if (r >= 9.2e18 || r <= -9.2e18)
        return std::nullopt;
    return qint64(r);
}

QString WeatherSnapshot::temperatureText() const
{
    // Going through an integer also drops the sign of a rounded zero: -0.4 reads "0°", not "-0°".
    const auto value = roundedHalfAwayFromZero(temperature);
    return value ? QString::number(*value) + QStringLiteral("°") : QStringLiteral("--°");
}

// The common base of the fixed snapshots. It fills in texts only and leaves isLive at its default;
// liveSnapshot is what sets that flag.
WeatherSnapshot WeatherSnapshot::status(const QString &condition, const QString &symbolName, const QString &detail)
{
    WeatherSnapshot snapshot;
    snapshot.condition = condition;
    snapshot.locationName = QStringLiteral("当前位置");
    snapshot.symbolName = symbolName;
    snapshot.detail = detail;
    return snapshot;
}

namespace {
// A status that says no place is known, so a place set by hand is offered.
WeatherSnapshot withoutPlace(WeatherSnapshot snapshot)
{
    snapshot.hasNoPlace = true;
    return snapshot;
}
} // namespace

// Built once and returned by reference, so callers share one constant object. Its condition text
// is one of the two that WeatherCardView::showsSpinner looks for.
const WeatherSnapshot &WeatherSnapshot::placeholder()
{
    static const WeatherSnapshot snapshot =
        status(QStringLiteral("定位中"), QStringLiteral("location.fill"), QStringLiteral("正在获取天气"));
    return snapshot;
}

// Differs from locationDenied only in the condition text; symbol, advice and the no-place mark are
// the same.
WeatherSnapshot WeatherSnapshot::locationServicesOff()
{
    return withoutPlace(
        status(QStringLiteral("定位关闭"), QStringLiteral("location.slash.fill"),
               QString::fromUtf8(noPlaceAdvice)));
}

WeatherSnapshot WeatherSnapshot::locationDenied()
{
    return withoutPlace(
        status(QStringLiteral("未授权"), QStringLiteral("location.slash.fill"),
               QString::fromUtf8(noPlaceAdvice)));
}

WeatherSnapshot WeatherSnapshot::locationUnknownState()
{
    // No location service on this system (no GeoClue): a place set by hand works.
    return withoutPlace(
        status(QStringLiteral("定位不可用"), QStringLiteral("questionmark.circle.fill"),
               QString::fromUtf8(manualPlaceAdvice)));
}

// The symbol name stays empty because the card replaces the icon with the spinner for this
// condition, which it recognises by the text.
WeatherSnapshot WeatherSnapshot::loading()
{
    return status(QStringLiteral("加载中"), QString(), QStringLiteral("正在更新天气"));
}

WeatherSnapshot WeatherSnapshot::locationNotFound()
{
    return withoutPlace(
        status(QStringLiteral("无法定位"), QStringLiteral("exclamationmark.triangle.fill"),
               QStringLiteral("在设置“通知”→“天气提醒”→“手动位置”中选定地点后重试")));
}

// Not marked as lacking a place: the advice here concerns the network, and setting a place by hand
// would not help.
WeatherSnapshot WeatherSnapshot::forecastUnavailable()
{
    return status(QStringLiteral("天气不可用"), QStringLiteral("wifi.exclamationmark"), QStringLiteral("请检查网络连接"));
}

// ---- conditions and icon kinds -----------------------------------------------

WeatherCondition weatherCondition(qint64 code)
{
    auto make = [](const char *title, const char *symbol) {
        return WeatherCondition{QString::fromUtf8(title), QString::fromLatin1(symbol)};
    };
    switch (code) {
    case 0: return make("晴", "sun.max.fill");
    // Has the same symbol as code 0, so only the title tells them apart. weatherCardIconKind finds
    // "少云" before it tries "sun", which makes code 1 partly cloudy and code 0 clear.
    case 1: return make("少云", "sun.max.fill");
    case 2: return make("多云", "cloud.sun.fill");
    case 3: return make("阴", "cloud.fill");
    case 45: case 48: return make("雾", "cloud.fog.fill");
    case 51: case 53: case 55: return make("毛毛雨", "cloud.drizzle.fill");
    case 56: case 57: case 66: case 67: return make("冻雨", "cloud.sleet.fill");
    case 61: case 63: case 65: return make("雨", "cloud.rain.fill");
    case 71: case 73: case 75: case 77: return make("雪", "cloud.snow.fill");
    case 80: case 81: case 82: return make("阵雨", "cloud.heavyrain.fill");
    case 85: case 86: return make("阵雪", "cloud.snow.fill");
    case 95: case 96: case 99: return make("雷雨", "cloud.bolt.rain.fill");
    // An unlisted code still gives a usable result, and its cloud symbol leads to the cloudy icon
    // kind.
    default: return make("天气", "cloud.fill");
    }
}

WeatherCardIconKind weatherCardIconKind(const QString &symbolName, const QString &condition)
{
    struct Row {
        std::initializer_list<const char *> needles;
        WeatherCardIconKind kind;
    };
    // The first row with a match wins, so specific needles must stand before the general ones they
    // contain: "heavyrain" before "rain", "冻雨" before "雨", "cloud.sun" before "sun". "cloud" comes
    // last because most weather symbols contain it. For example "cloud.bolt.rain.fill 雷雨" stops at
    // "bolt" and never reaches the rain row.
    static const Row rows[] = {
        {{"bolt", "雷"}, WeatherCardIconKind::thunderstorm},
        {{"heavyrain", "阵雨"}, WeatherCardIconKind::heavyRain},
        {{"drizzle", "毛毛雨"}, WeatherCardIconKind::drizzle},
        {{"sleet", "冻雨"}, WeatherCardIconKind::sleet},
        {{"rain", "雨"}, WeatherCardIconKind::rain},
        {{"snow", "雪"}, WeatherCardIconKind::snow},
        {{"fog", "雾"}, WeatherCardIconKind::fog},
        {{"cloud.sun", "少云", "多云"}, WeatherCardIconKind::partlyCloudy},
        {{"sun", "晴"}, WeatherCardIconKind::clear},
        {{"cloud", "阴"}, WeatherCardIconKind::cloudy},
    };
    // Both texts are searched as one, so either can decide. The space between them keeps a needle
    // from matching across the join.
    const QString text = symbolName + QLatin1Char(' ') + condition;
    for (const Row &row : rows) {
        for (const char *needle : row.needles) {
            if (text.contains(QString::fromUtf8(needle), Qt::CaseSensitive))
                return row.kind;
        }
    }
    // Reached by the statuses without weather, such as "wifi.exclamationmark" with "天气不可用".
    return WeatherCardIconKind::unavailable;
}

// ---- strict decoding ---------------------------------------------------------

namespace {

struct Decoder {
    bool ok = true;

    // Null counts as missing. The value is returned regardless, and the typed reader that receives
    // it then yields its own fallback.
    QJsonValue required(const QJsonObject &object, const char *key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            ok = false;
        return value;
    }

    double toDouble(const QJsonValue &value)
    {
        if (!value.isDouble()) {
            ok = false;
            return 0;
        }
        return value.toDouble();
    }

    // JSON has a single number type, so whole numbers are recognised by value: 61 and 61.0 pass,
    // 61.5 fails. The range check keeps the final conversion defined.
    qint64 toInt(const QJsonValue &value)
    {
        if (!value.isDouble()) {
            ok = false;
            return 0;
        }
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d >= 9.2e18 || d <= -9.2e18) {
            ok = false;
            return 0;
        }
        return qint64(d);
    }

    // A value of another type gives an empty object, so required lookups in it fail too and
    // nothing has to be checked in between.
    QJsonObject toObject(const QJsonValue &value)
    {
        if (!value.isObject())
            ok = false;
        return value.toObject();
    }

    QJsonArray toArray(const QJsonValue &value)
    {
        if (!value.isArray())
            ok = false;
        return value.toArray();
    }

    // One element of the wrong type, null included, fails the whole decode; optionalInts is the
    // reader that tolerates gaps.
    std::vector<double> doubles(const QJsonValue &value)
    {
        std::vector<double> out;
        for (const QJsonValue &element : toArray(value))
            out.push_back(toDouble(element));
        return out;
    }

    std::vector<qint64> ints(const QJsonValue &value)
    {
        std::vector<qint64> out;
        for (const QJsonValue &element : toArray(value))
            out.push_back(toInt(element));
        return out;
    }

    // A null element keeps its position as an empty entry, so the others stay aligned with their
    // hour or day: 10, null, 30 gives three entries. Elements that are neither null nor whole
    // numbers still fail.
    std::vector<std::optional<qint64>> optionalInts(const QJsonValue &value)
    {
        std::vector<std::optional<qint64>> out;
        for (const QJsonValue &element : toArray(value))
            out.push_back(element.isNull() ? std::nullopt : std::optional<qint64>(toInt(element)));
        return out;
    }

    std::vector<QString> strings(const QJsonValue &value)
    {
        std::vector<QString> out;
        for (const QJsonValue &element : toArray(value)) {
            // The empty string is still appended, but the cleared flag makes decode discard the
            // result.
            if (!element.isString())
                ok = false;
            out.push_back(element.toString());
        }
        return out;
    }

    // An optional key: absent or null gives nothing.
    static bool present(const QJsonObject &object, const char *key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }
};

} // namespace

// All or nothing: a fault in a part that is present rejects the forecast, even if the current
// weather was readable. The hourly and daily parts may be absent or null; once daily is there, its
// four main arrays are required. Their lengths are not compared here, since summaries copes with
// unequal ones.
std::optional<OpenMeteoForecast> OpenMeteoForecast::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    Decoder d;
    OpenMeteoForecast forecast;

    const QJsonObject current = d.toObject(d.required(root, "current"));
    // Without the current block nothing can be shown, so this ends early; later failures wait for
    // the single check at the end.
    if (!d.ok)
        return std::nullopt;
    forecast.current.temperature = d.toDouble(d.required(current, "temperature_2m"));
    forecast.current.humidity = d.toInt(d.required(current, "relative_humidity_2m"));
    forecast.current.apparentTemperature = d.toDouble(d.required(current, "apparent_temperature"));
    forecast.current.windSpeed = d.toDouble(d.required(current, "wind_speed_10m"));
    forecast.current.weatherCode = d.toInt(d.required(current, "weather_code"));

    if (Decoder::present(root, "hourly")) {
        const QJsonObject hourly = d.toObject(root.value(QLatin1String("hourly")));
        OpenMeteoHourly decoded;
        // An hourly block without this key is accepted and leaves the probabilities unset, which
        // liveSnapshot checks for.
        if (Decoder::present(hourly, "precipitation_probability"))
            decoded.precipitationProbability = d.optionalInts(hourly.value(QLatin1String("precipitation_probability")));
        forecast.hourly = std::move(decoded);
    }

    if (Decoder::present(root, "daily")) {
        const QJsonObject daily = d.toObject(root.value(QLatin1String("daily")));
        OpenMeteoDaily decoded;
        decoded.time = d.strings(d.required(daily, "time"));
        decoded.weatherCode = d.ints(d.required(daily, "weather_code"));
        decoded.temperatureMax = d.doubles(d.required(daily, "temperature_2m_max"));
        decoded.temperatureMin = d.doubles(d.required(daily, "temperature_2m_min"));
        if (Decoder::present(daily, "precipitation_probability_max"))
            decoded.precipitationProbabilityMax =
                d.optionalInts(daily.value(QLatin1String("precipitation_probability_max")));
        forecast.daily = std::move(decoded);
    }

    if (!d.ok)
        return std::nullopt;
    return forecast;
}

// Position alone names the first two entries, so the list must begin with today. Later entries
// take the weekday from their date. An unreadable date falls back to the entry's number, so index
// 2 gives "周3".
QString OpenMeteoDaily::title(const QString &date, int index)
{
    if (index == 0)
        return QStringLiteral("今天");
    if (index == 1)
        return QStringLiteral("明天");
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return QLocale(QLocale::Chinese, QLocale::China).dayName(day.dayOfWeek(), QLocale::ShortFormat);
    return QStringLiteral("周") + QString::number(index + 1);
}

std::vector<WeatherDailySummary> OpenMeteoDaily::summaries() const
{
    // The shortest array sets the count, capped at three, so every index below is valid in all
    // four. Lengths 7, 7, 7 and 2 give two days; one empty array gives none.
    const size_t n = std::min({time.size(), weatherCode.size(), temperatureMax.size(), temperatureMin.size(), size_t(3)});
    std::vector<WeatherDailySummary> days;
    days.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto degrees = [](double value) {
            const auto r = roundedHalfAwayFromZero(value);
            return r ? QString::number(*r) : QStringLiteral("--");
        };
        // Lowest before highest, each rounded, with one degree sign at the end: 3.5 and 11.2
        // become "4/11°".
        days.push_back({time[i], title(time[i], int(i)), weatherCondition(weatherCode[i]).symbolName,
                        degrees(temperatureMin[i]) + QLatin1Char('/') + degrees(temperatureMax[i]) + QStringLiteral("°")});
    }
    return days;
}

WeatherSnapshot OpenMeteoForecast::liveSnapshot() const
{
    WeatherSnapshot snapshot;
    snapshot.temperature = current.temperature;
    snapshot.apparentTemperature = current.apparentTemperature;
    snapshot.humidity = current.humidity;
    snapshot.windSpeed = current.windSpeed;
    snapshot.weatherCode = current.weatherCode;
    // The first daily entry stands for today. The emptiness check is needed because front() on an
    // empty vector is undefined; a null first entry is passed on as no value.
    if (daily && daily->precipitationProbabilityMax && !daily->precipitationProbabilityMax->empty())
        snapshot.todayMaxRainProbability = daily->precipitationProbabilityMax->front();
    if (hourly && hourly->precipitationProbability) {
        // Takes the highest chance over the whole hourly list, so how far ahead it looks depends
        // on how many hours the reply holds. Nulls are skipped: 10, null, 30, 20 gives 30, and a
        // list of nulls assigns nothing.
        for (const auto &value : *hourly->precipitationProbability) {
            if (value && (!snapshot.nextHourRainProbability || *value > *snapshot.nextHourRainProbability))
                snapshot.nextHourRainProbability = value;
        }
    }
    const WeatherCondition condition = weatherCondition(current.weatherCode);
    snapshot.condition = condition.title;
    snapshot.symbolName = condition.symbolName;
    snapshot.locationName = QStringLiteral("当前位置");
    const auto felt = roundedHalfAwayFromZero(current.apparentTemperature);
    // An apparent temperature of 18.6 with humidity 40 reads "体感 19° · 湿度 40%".
    snapshot.detail = QStringLiteral("体感 ") + (felt ? QString::number(*felt) : QStringLiteral("--"))
        + QStringLiteral("° · 湿度 ") + QString::number(current.humidity) + QStringLiteral("%");
    if (daily)
        snapshot.dailyForecasts = daily->summaries();
    // Marks the snapshot as real weather, which also keeps the card from showing the spinner
    // whatever the condition says.
    snapshot.isLive = true;
    return snapshot;
}
