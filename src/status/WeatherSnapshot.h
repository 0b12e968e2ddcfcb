#pragma once

#include <QString>

#include <optional>
#include <vector>

// One day of the forecast.
struct WeatherDailySummary {
    QString id;    // the day's date as the service sent it, "yyyy-MM-dd"
    QString title; // "今天", "明天" or a short weekday
    QString symbolName;
    QString temperatureRangeText; // minimum "/" maximum, then "°"

    friend bool operator==(const WeatherDailySummary &, const WeatherDailySummary &) = default;
};

// The current weather, up to three daily summaries, and whether it is live
// data or a status placeholder. A plain record; the weather provider fills it.
struct WeatherSnapshot {
    std::optional<double> temperature;
    std::optional<double> apparentTemperature;
    std::optional<qint64> humidity; // per cent
    std::optional<double> windSpeed;
    std::optional<qint64> weatherCode;
    std::optional<qint64> todayMaxRainProbability;
    std::optional<qint64> nextHourRainProbability;
    QString condition;
    QString locationName;
    QString symbolName;
    QString detail;
    std::vector<WeatherDailySummary> dailyForecasts; // at most three, today first
    bool isLive = false;

    friend bool operator==(const WeatherSnapshot &, const WeatherSnapshot &) = default;
};
