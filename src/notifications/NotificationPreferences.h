#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The user's alert choices. Every value picked from a list is stored as the
// very text the list shows ("30 分钟", "70%", "8 杯", "09:00"); whoever needs a
// number parses the text when it uses it. The records never validate or
// repair these texts.

struct WeatherNotificationSettings {
    bool isEnabled = true;
    QString checkFrequency = QStringLiteral("30 分钟");
    QString notifyCooldown = QStringLiteral("2 小时");
    QSet<QString> severeWeatherTypes;
    QSet<QString> rainTriggers;
    QString rainProbabilityThreshold = QStringLiteral("30%");

    WeatherNotificationSettings();
    friend bool operator==(const WeatherNotificationSettings &, const WeatherNotificationSettings &) = default;
};

struct DeviceNotificationSettings {
    bool isEnabled = false;
    bool lowBatteryEnabled = true;
    QString lowBatteryThreshold = QStringLiteral("30%");
    bool fullChargeReminderEnabled = true;
    QString fullChargeThreshold = QStringLiteral("95%");
    bool performanceAlertEnabled = true;
    QString performanceThreshold = QStringLiteral("70%");
    bool storageAlertEnabled = true;
    QString storageThreshold = QStringLiteral("20 GB");
    bool networkStatusAlertEnabled = true;

    friend bool operator==(const DeviceNotificationSettings &, const DeviceNotificationSettings &) = default;
};

struct DailyCareNotificationSettings {
    bool isEnabled = false;
    bool waterReminderEnabled = false;
    QString waterInterval = QStringLiteral("60 分钟");
    QString waterGoal = QStringLiteral("8 杯");
    QString waterStartTime = QStringLiteral("09:00");
    QString waterEndTime = QStringLiteral("22:00");
    qint64 waterProgress = 0;
    bool sitReminderEnabled = false;
    QString sitInterval = QStringLiteral("60 分钟");
    QString sitStartTime = QStringLiteral("09:00");
    QString sitEndTime = QStringLiteral("18:00");
    bool sleepReminderEnabled = true;
    QString targetSleepTime = QStringLiteral("23:30");
    QString preSleepLeadTime = QStringLiteral("提前 30 分钟");
    bool weekendScheduleEnabled = false;
    QString weekendTargetSleepTime = QStringLiteral("00:30");
    QString weekendPreSleepLeadTime = QStringLiteral("提前 30 分钟");

    friend bool operator==(const DailyCareNotificationSettings &, const DailyCareNotificationSettings &) = default;
};

// The stored envelope of the three records.
struct PersistedNotificationSettings {
    WeatherNotificationSettings weather;
    DeviceNotificationSettings device;
    DailyCareNotificationSettings dailyCare;

    friend bool operator==(const PersistedNotificationSettings &, const PersistedNotificationSettings &) = default;

    // Compact JSON: an object with "weather", "device" and "dailyCare", each
    // holding every field of its record under the field's name.
    QByteArray encode() const;
    // Every member and every field is required with its JSON type; anything
    // missing, mistyped or not JSON fails the whole document.
    static std::optional<PersistedNotificationSettings> decode(const QByteArray &json);
};

// The option lists the settings page offers, in the order it shows them.
namespace NotificationOptions {
const QStringList &weatherCheckFrequencies();
const QStringList &weatherCooldowns();
const QStringList &severeWeatherOptions();
const QStringList &rainTriggerOptions();
const QStringList &rainProbabilityOptions();
const QStringList &lowBatteryThresholds();
const QStringList &fullChargeThresholds();
const QStringList &performanceThresholds();
const QStringList &storageThresholds();
const QStringList &careIntervals();
const QStringList &waterGoals();
const QStringList &timeOptions();
const QStringList &preSleepOptions();
} // namespace NotificationOptions
