#pragma once

#include "status/WeatherSnapshot.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The kinds of animated weather icon, chosen from a snapshot's symbol and
// condition.
enum class WeatherCardIconKind {
    clear,
    partlyCloudy,
    cloudy,
    fog,
    drizzle,
    rain,
    heavyRain,
    sleet,
    snow,
    thunderstorm,
    unavailable,
};

WeatherCardIconKind weatherCardIconKind(const QString &symbolName, const QString &condition);

// A WMO weather interpretation code's short Chinese title and symbol.
struct WeatherCondition {
    QString title;
    QString symbolName;
};
WeatherCondition weatherCondition(qint64 code);

// Rounds halves away from zero; absent for a value that is absent, not
// finite or beyond a 64-bit integer.
std::optional<qint64> roundedHalfAwayFromZero(std::optional<double> value);

// The records of an Open-Meteo `/v1/forecast` JSON answer. Decoding is
// strict: a missing required key, a null where a value is required, or a
// value of the wrong type (an integer must be a whole number) fails it all.
struct OpenMeteoCurrent {
    double temperature = 0;
    qint64 humidity = 0;
    double apparentTemperature = 0;
    double windSpeed = 0;
    qint64 weatherCode = 0;
};

struct OpenMeteoHourly {
    std::optional<std::vector<std::optional<qint64>>> precipitationProbability;
};

struct OpenMeteoDaily {
    std::vector<QString> time;
    std::vector<qint64> weatherCode;
    std::vector<double> temperatureMax;
    std::vector<double> temperatureMin;
    std::optional<std::vector<std::optional<qint64>>> precipitationProbabilityMax;

    // At most three days, as many as the shortest required array allows.
    std::vector<WeatherDailySummary> summaries() const;
    // "今天", "明天", the short Chinese weekday of a "yyyy-MM-dd" date, or
    // "周" and index + 1 when the date does not parse.
    static QString title(const QString &date, int index);
};

struct OpenMeteoForecast {
    OpenMeteoCurrent current;
    std::optional<OpenMeteoHourly> hourly;
    std::optional<OpenMeteoDaily> daily;

    // The forecast in `json`, or nothing when it is not that JSON.
    static std::optional<OpenMeteoForecast> decode(const QByteArray &json);
    // The live snapshot of this forecast ("当前位置" as its place).
    WeatherSnapshot liveSnapshot() const;
};
