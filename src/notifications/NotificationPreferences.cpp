#include "notifications/NotificationPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace NotificationOptions {
#define TARROWIN_OPTION_LIST(name, ...)                                                                            \
    const QStringList &name()                                                                                      \
    {                                                                                                              \
        static const QStringList list{__VA_ARGS__};                                                                \
        return list;                                                                                               \
    }
TARROWIN_OPTION_LIST(weatherCheckFrequencies, "30 分钟", "60 分钟", "120 分钟")
TARROWIN_OPTION_LIST(weatherCooldowns, "1 小时", "2 小时", "6 小时", "12 小时")
TARROWIN_OPTION_LIST(severeWeatherOptions, "强降雨 / 积水", "大风 / 台风", "高温 / 干热", "低温 / 雨雪冰冻",
                     "雷电 / 冰雹", "其他严重天气")
TARROWIN_OPTION_LIST(rainTriggerOptions, "今天有雨", "一小时内可能下雨", "降雨概率超过阈值")
TARROWIN_OPTION_LIST(rainProbabilityOptions, "15%", "30%", "60%", "80%")
TARROWIN_OPTION_LIST(lowBatteryThresholds, "10%", "20%", "30%", "35%", "40%")
TARROWIN_OPTION_LIST(fullChargeThresholds, "80%", "90%", "95%")
TARROWIN_OPTION_LIST(performanceThresholds, "60%", "70%", "80%", "90%", "95%")
TARROWIN_OPTION_LIST(storageThresholds, "10 GB", "20 GB", "30 GB", "50 GB", "100 GB")
TARROWIN_OPTION_LIST(careIntervals, "30 分钟", "45 分钟", "60 分钟", "90 分钟", "120 分钟")
TARROWIN_OPTION_LIST(waterGoals, "4 杯", "6 杯", "8 杯", "10 杯", "12 杯")
TARROWIN_OPTION_LIST(timeOptions, "06:00", "07:00", "08:00", "09:00", "18:00", "22:00", "23:00", "23:30", "00:30")
TARROWIN_OPTION_LIST(preSleepOptions, "提前 15 分钟", "提前 30 分钟", "提前 45 分钟", "提前 60 分钟")
#undef TARROWIN_OPTION_LIST
} // namespace NotificationOptions

WeatherNotificationSettings::WeatherNotificationSettings()
    : severeWeatherTypes(NotificationOptions::severeWeatherOptions().cbegin(),
                         NotificationOptions::severeWeatherOptions().cend()),
      rainTriggers(NotificationOptions::rainTriggerOptions().cbegin(), NotificationOptions::rainTriggerOptions().cend())
{
}

namespace {
// Strict field readers: a missing field or a value of another JSON type
// throws the whole document away.
struct Reader {
    const QJsonObject &object;
    bool ok = true;

    QJsonValue field(const char *name)
    {
        const auto it = object.constFind(QLatin1String(name));
        if (it == object.constEnd()) {
            ok = false;
            return {};
        }
        return *it;
    }
    void read(const char *name, bool &out)
    {
        const QJsonValue v = field(name);
        if (!v.isBool())
            ok = false;
        else
            out = v.toBool();
    }
    void read(const char *name, QString &out)
    {
        const QJsonValue v = field(name);
        if (!v.isString())
            ok = false;
        else
            out = v.toString();
    }
    void read(const char *name, qint64 &out)
    {
        const QJsonValue v = field(name);
        const double d = v.toDouble();
        // A whole number that a 64-bit integer holds exactly.
        if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 9007199254740992.0)
            ok = false;
        else
            out = qint64(d);
    }
    void read(const char *name, QSet<QString> &out)
    {
        const QJsonValue v = field(name);
        if (!v.isArray()) {
            ok = false;
            return;
        }
        QSet<QString> set;
        for (const QJsonValue &entry : v.toArray()) {
            if (!entry.isString()) {
                ok = false;
                return;
            }
            set.insert(entry.toString());
        }
        out = set;
    }
};

QJsonArray sortedArray(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}
} // namespace

QByteArray PersistedNotificationSettings::encode() const
{
    QJsonObject w;
    w.insert(QStringLiteral("isEnabled"), weather.isEnabled);
    w.insert(QStringLiteral("checkFrequency"), weather.checkFrequency);
    w.insert(QStringLiteral("notifyCooldown"), weather.notifyCooldown);
    w.insert(QStringLiteral("severeWeatherTypes"), sortedArray(weather.severeWeatherTypes));
    w.insert(QStringLiteral("rainTriggers"), sortedArray(weather.rainTriggers));
    w.insert(QStringLiteral("rainProbabilityThreshold"), weather.rainProbabilityThreshold);

    QJsonObject d;
    d.insert(QStringLiteral("isEnabled"), device.isEnabled);
    d.insert(QStringLiteral("lowBatteryEnabled"), device.lowBatteryEnabled);
    d.insert(QStringLiteral("lowBatteryThreshold"), device.lowBatteryThreshold);
    d.insert(QStringLiteral("fullChargeReminderEnabled"), device.fullChargeReminderEnabled);
    d.insert(QStringLiteral("fullChargeThreshold"), device.fullChargeThreshold);
    d.insert(QStringLiteral("performanceAlertEnabled"), device.performanceAlertEnabled);
    d.insert(QStringLiteral("performanceThreshold"), device.performanceThreshold);
    d.insert(QStringLiteral("storageAlertEnabled"), device.storageAlertEnabled);
    d.insert(QStringLiteral("storageThreshold"), device.storageThreshold);
    d.insert(QStringLiteral("networkStatusAlertEnabled"), device.networkStatusAlertEnabled);

    const DailyCareNotificationSettings &c = dailyCare;
    QJsonObject care;
    care.insert(QStringLiteral("isEnabled"), c.isEnabled);
    care.insert(QStringLiteral("waterReminderEnabled"), c.waterReminderEnabled);
    care.insert(QStringLiteral("waterInterval"), c.waterInterval);
    care.insert(QStringLiteral("waterGoal"), c.waterGoal);
    care.insert(QStringLiteral("waterStartTime"), c.waterStartTime);
    care.insert(QStringLiteral("waterEndTime"), c.waterEndTime);
    care.insert(QStringLiteral("waterProgress"), c.waterProgress);
    care.insert(QStringLiteral("sitReminderEnabled"), c.sitReminderEnabled);
    care.insert(QStringLiteral("sitInterval"), c.sitInterval);
    care.insert(QStringLiteral("sitStartTime"), c.sitStartTime);
    care.insert(QStringLiteral("sitEndTime"), c.sitEndTime);
    care.insert(QStringLiteral("sleepReminderEnabled"), c.sleepReminderEnabled);
    care.insert(QStringLiteral("targetSleepTime"), c.targetSleepTime);
    care.insert(QStringLiteral("preSleepLeadTime"), c.preSleepLeadTime);
    care.insert(QStringLiteral("weekendScheduleEnabled"), c.weekendScheduleEnabled);
    care.insert(QStringLiteral("weekendTargetSleepTime"), c.weekendTargetSleepTime);
    care.insert(QStringLiteral("weekendPreSleepLeadTime"), c.weekendPreSleepLeadTime);

    QJsonObject root;
    root.insert(QStringLiteral("weather"), w);
    root.insert(QStringLiteral("device"), d);
    root.insert(QStringLiteral("dailyCare"), care);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<PersistedNotificationSettings> PersistedNotificationSettings::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue wv = root.value(QStringLiteral("weather"));
    const QJsonValue dv = root.value(QStringLiteral("device"));
    const QJsonValue cv = root.value(QStringLiteral("dailyCare"));
    if (!wv.isObject() || !dv.isObject() || !cv.isObject())
        return std::nullopt;

    PersistedNotificationSettings s;
    const QJsonObject wo = wv.toObject();
    Reader w{wo};
    w.read("isEnabled", s.weather.isEnabled);
    w.read("checkFrequency", s.weather.checkFrequency);
    w.read("notifyCooldown", s.weather.notifyCooldown);
    w.read("severeWeatherTypes", s.weather.severeWeatherTypes);
    w.read("rainTriggers", s.weather.rainTriggers);
    w.read("rainProbabilityThreshold", s.weather.rainProbabilityThreshold);

    const QJsonObject dO = dv.toObject();
    Reader d{dO};
    d.read("isEnabled", s.device.isEnabled);
    d.read("lowBatteryEnabled", s.device.lowBatteryEnabled);
    d.read("lowBatteryThreshold", s.device.lowBatteryThreshold);
    d.read("fullChargeReminderEnabled", s.device.fullChargeReminderEnabled);
    d.read("fullChargeThreshold", s.device.fullChargeThreshold);
    d.read("performanceAlertEnabled", s.device.performanceAlertEnabled);
    d.read("performanceThreshold", s.device.performanceThreshold);
    d.read("storageAlertEnabled", s.device.storageAlertEnabled);
    d.read("storageThreshold", s.device.storageThreshold);
    d.read("networkStatusAlertEnabled", s.device.networkStatusAlertEnabled);

    const QJsonObject co = cv.toObject();
    Reader c{co};
    DailyCareNotificationSettings &k = s.dailyCare;
    c.read("isEnabled", k.isEnabled);
    c.read("waterReminderEnabled", k.waterReminderEnabled);
    c.read("waterInterval", k.waterInterval);
    c.read("waterGoal", k.waterGoal);
    c.read("waterStartTime", k.waterStartTime);
    c.read("waterEndTime", k.waterEndTime);
    c.read("waterProgress", k.waterProgress);
    c.read("sitReminderEnabled", k.sitReminderEnabled);
    c.read("sitInterval", k.sitInterval);
    c.read("sitStartTime", k.sitStartTime);
    c.read("sitEndTime", k.sitEndTime);
    c.read("sleepReminderEnabled", k.sleepReminderEnabled);
    c.read("targetSleepTime", k.targetSleepTime);
    c.read("preSleepLeadTime", k.preSleepLeadTime);
    c.read("weekendScheduleEnabled", k.weekendScheduleEnabled);
    c.read("weekendTargetSleepTime", k.weekendTargetSleepTime);
    c.read("weekendPreSleepLeadTime", k.weekendPreSleepLeadTime);

    if (!w.ok || !d.ok || !c.ok)
        return std::nullopt;
    return s;
}
