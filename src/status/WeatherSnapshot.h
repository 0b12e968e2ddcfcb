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
    // No place is known yet: the location states, where only the system's
    // location service or a place set by hand could give one.
    bool hasNoPlace = false;

    // The rounded temperature (halves away from zero) and "°", or "--°".
    QString temperatureText() const;

    // How to give the weather a place on this system.
    static constexpr const char *noPlaceAdvice = "在设置“通知”→“天气提醒”→“手动位置”中选定地点，或在 GeoClue 中允许定位";
    // Where no location service exists, only the place set by hand.
    static constexpr const char *manualPlaceAdvice = "在设置“通知”→“天气提醒”→“手动位置”中选定地点";

    // What a provider shows before anything is known ("定位中").
    static const WeatherSnapshot &placeholder();
    // The status placeholders a provider chooses between.
    static WeatherSnapshot locationServicesOff(); // "定位关闭"
    static WeatherSnapshot locationDenied();      // "未授权"
    static WeatherSnapshot locationUnknownState(); // "定位不可用"
    static WeatherSnapshot loading();             // "加载中"
    static WeatherSnapshot locationNotFound();    // "无法定位"
    static WeatherSnapshot forecastUnavailable(); // "天气不可用"
    static WeatherSnapshot status(const QString &condition, const QString &symbolName, const QString &detail);

    friend bool operator==(const WeatherSnapshot &, const WeatherSnapshot &) = default;
};
