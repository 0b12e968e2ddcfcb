#include "notifications/NotificationPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <type_traits>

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
    // Stores what `convert` makes of the value in `out` when `accepts`.
    template <typename T, typename Accepts, typename Convert>
    void take(const char *name, T &out, Accepts accepts, Convert convert)
    {
        const QJsonValue v = field(name);
        if (!accepts(v))
            ok = false;
        else
            out = convert(v);
    }
    void operator()(const char *name, bool &out)
    {
        take(name, out, [](const QJsonValue &v) { return v.isBool(); }, [](const QJsonValue &v) { return v.toBool(); });
    }
    void operator()(const char *name, QString &out)
    {
        take(name, out, [](const QJsonValue &v) { return v.isString(); },
             [](const QJsonValue &v) { return v.toString(); });
    }
    void operator()(const char *name, qint64 &out)
    {
        // A whole number that a 64-bit integer holds exactly.
        const auto whole = [](const QJsonValue &v) {
            const double d = v.toDouble();
            return v.isDouble() && d == std::floor(d) && std::abs(d) <= 9007199254740992.0;
        };
        take(name, out, whole, [](const QJsonValue &v) { return qint64(v.toDouble()); });
    }
    void operator()(const char *name, QSet<QString> &out)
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

struct Writer {
    QJsonObject object;

    void operator()(const char *name, bool value) { object.insert(QString::fromLatin1(name), value); }
    void operator()(const char *name, const QString &value) { object.insert(QString::fromLatin1(name), value); }
    void operator()(const char *name, qint64 value) { object.insert(QString::fromLatin1(name), value); }
    void operator()(const char *name, const QSet<QString> &value)
    {
        object.insert(QString::fromLatin1(name), sortedArray(value));
    }
};

// Each stored field once, for writing and for reading.
template <typename Settings, typename Visit>
void weatherFields(Settings &s, Visit &visit)
{
    static_assert(std::is_same_v<std::remove_const_t<Settings>, WeatherNotificationSettings>);
    visit("isEnabled", s.isEnabled);
    visit("checkFrequency", s.checkFrequency);
    visit("notifyCooldown", s.notifyCooldown);
    visit("severeWeatherTypes", s.severeWeatherTypes);
    visit("rainTriggers", s.rainTriggers);
    visit("rainProbabilityThreshold", s.rainProbabilityThreshold);
}

template <typename Settings, typename Visit>
void deviceFields(Settings &s, Visit &visit)
{
    static_assert(std::is_same_v<std::remove_const_t<Settings>, DeviceNotificationSettings>);
    visit("isEnabled", s.isEnabled);
    visit("lowBatteryEnabled", s.lowBatteryEnabled);
    visit("lowBatteryThreshold", s.lowBatteryThreshold);
    visit("fullChargeReminderEnabled", s.fullChargeReminderEnabled);
    visit("fullChargeThreshold", s.fullChargeThreshold);
    visit("performanceAlertEnabled", s.performanceAlertEnabled);
    visit("performanceThreshold", s.performanceThreshold);
    visit("storageAlertEnabled", s.storageAlertEnabled);
    visit("storageThreshold", s.storageThreshold);
    visit("networkStatusAlertEnabled", s.networkStatusAlertEnabled);
}

template <typename Settings, typename Visit>
void dailyCareFields(Settings &s, Visit &visit)
{
    static_assert(std::is_same_v<std::remove_const_t<Settings>, DailyCareNotificationSettings>);
    visit("isEnabled", s.isEnabled);
    visit("waterReminderEnabled", s.waterReminderEnabled);
    visit("waterInterval", s.waterInterval);
    visit("waterGoal", s.waterGoal);
    visit("waterStartTime", s.waterStartTime);
    visit("waterEndTime", s.waterEndTime);
    visit("waterProgress", s.waterProgress);
    visit("sitReminderEnabled", s.sitReminderEnabled);
    visit("sitInterval", s.sitInterval);
    visit("sitStartTime", s.sitStartTime);
    visit("sitEndTime", s.sitEndTime);
    visit("sleepReminderEnabled", s.sleepReminderEnabled);
    visit("targetSleepTime", s.targetSleepTime);
    visit("preSleepLeadTime", s.preSleepLeadTime);
    visit("weekendScheduleEnabled", s.weekendScheduleEnabled);
    visit("weekendTargetSleepTime", s.weekendTargetSleepTime);
    visit("weekendPreSleepLeadTime", s.weekendPreSleepLeadTime);
}

} // namespace

QByteArray PersistedNotificationSettings::encode() const
{
    Writer w, d, c;
    weatherFields(weather, w);
    deviceFields(device, d);
    dailyCareFields(dailyCare, c);
    QJsonObject root;
    root.insert(QStringLiteral("weather"), w.object);
    root.insert(QStringLiteral("device"), d.object);
    root.insert(QStringLiteral("dailyCare"), c.object);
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
    const QJsonObject dO = dv.toObject();
    const QJsonObject co = cv.toObject();
    Reader w{wo}, d{dO}, c{co};
    weatherFields(s.weather, w);
    deviceFields(s.device, d);
    dailyCareFields(s.dailyCare, c);
    if (!w.ok || !d.ok || !c.ok)
        return std::nullopt;
    return s;
}
