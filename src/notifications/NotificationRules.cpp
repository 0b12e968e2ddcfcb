#include "notifications/NotificationRules.h"

#include "status/WeatherSnapshot.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace NotificationRules {

namespace {
// Digits only (an optional sign), within the number bound.
std::optional<qint64> strictInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > largestNumber)
            return std::nullopt;
    }
    return negative ? -value : value;
}

int positiveModulo(qint64 value, int modulus)
{
    const qint64 r = value % modulus;
    return int(r < 0 ? r + modulus : r);
}
} // namespace

qint64 parseCount(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isNumber())
            digits.append(c);
    }
    return strictInteger(digits).value_or(0);
}

qint64 parseMinutes(const QString &text)
{
    const qint64 count = parseCount(text);
    return text.contains(QStringLiteral("小时")) ? count * 60 : count;
}

int parseTime(const QString &text)
{
    std::vector<qint64> numbers;
    for (const QString &piece : text.split(u':', Qt::SkipEmptyParts)) {
        if (const auto n = strictInteger(piece))
            numbers.push_back(*n);
    }
    if (numbers.size() != 2)
        return 0;
    return positiveModulo(numbers[0] * 60 + numbers[1], 1440);
}

qint64 waterGoalCount(const QString &goal)
{
    QString rest = goal;
    rest.remove(QStringLiteral(" 杯"));
    if (rest.isEmpty())
        return 8;
    return strictInteger(rest).value_or(8);
}

std::vector<int> reminderTimes(const QString &start, const QString &end, qint64 interval)
{
    std::vector<int> times;
    if (interval <= 0)
        return times;
    const qint64 s = parseTime(start);
    qint64 e = parseTime(end);
    if (s >= e)
        e += 1440;
    for (qint64 t = s + interval; t <= e && times.size() < 40; t += interval)
        times.push_back(positiveModulo(t, 1440));
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool isWithinTimeRange(int t, const QString &start, const QString &end)
{
    const int s = parseTime(start);
    const int e = parseTime(end);
    if (s < e)
        return s <= t && t <= e;
    return t >= s || t <= e;
}

std::vector<SleepEvent> sleepEvents(const DailyCareNotificationSettings &settings)
{
    // One night per weekday, named after the evening it starts on. With the
    // weekend schedule, the nights before a work day (Sunday to Thursday)
    // keep the weekday bedtime and the Friday and Saturday nights take the
    // weekend one.
    struct Night {
        int weekday;
        QString prefix;
        QString bedtime;
        QString lead;
    };
    std::vector<Night> nights;
    if (!settings.weekendScheduleEnabled) {
        for (int d = 1; d <= 7; ++d)
            nights.push_back({d, QStringLiteral("daily.") + QString::number(d), settings.targetSleepTime,
                              settings.preSleepLeadTime});
    } else {
        for (int d = 1; d <= 5; ++d)
            nights.push_back({d, QStringLiteral("weekday.") + QString::number(d), settings.targetSleepTime,
                              settings.preSleepLeadTime});
        for (int d : {6, 7})
            nights.push_back({d, QStringLiteral("weekend.") + QString::number(d), settings.weekendTargetSleepTime,
                              settings.weekendPreSleepLeadTime});
    }
    // A minute counted from the midnight that starts the night's first day
    // (negative: days before it) as an event's weekday and minute of the day.
    const auto placed = [](int nightWeekday, qint64 minute) {
        const qint64 daysOn = minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
        return std::pair{positiveModulo(nightWeekday - 1 + daysOn, 7) + 1, positiveModulo(minute, 1440)};
    };
    std::vector<SleepEvent> events;
    for (const Night &night : nights) {
        // A bedtime before noon lies past midnight, on the next calendar day.
        qint64 target = parseTime(night.bedtime);
        if (target < nightNoon)
            target += 1440;
        const qint64 lead = parseMinutes(night.lead);
        const auto [targetDay, targetMinute] = placed(night.weekday, target);
        events.push_back({night.prefix + QStringLiteral(".target"), targetDay, targetMinute,
                          QStringLiteral("该休息了"), QStringLiteral("今天辛苦了，准备放下屏幕去睡觉吧。")});
        const auto [noticeDay, noticeMinute] = placed(night.weekday, target - lead);
        events.push_back({night.prefix + QStringLiteral(".prepare"), noticeDay, noticeMinute,
                          QStringLiteral("准备休息"),
                          QStringLiteral("距离入睡时间还有 ") + QString::number(lead)
                              + QStringLiteral(" 分钟，可以开始收尾和洗漱了。")});
    }
    return events;
}

std::optional<Alert> weatherAlert(const WeatherSnapshot &snapshot, const WeatherNotificationSettings &w)
{
    if (!w.isEnabled || !snapshot.isLive)
        return std::nullopt;
    const QString s = snapshot.symbolName.toLower();
    const QString &c = snapshot.condition;
    const QString &l = snapshot.locationName;
    const auto has = [](const QString &text, std::initializer_list<const char16_t *> words) {
        for (const char16_t *word : words) {
            if (text.contains(QString::fromUtf16(word)))
                return true;
        }
        return false;
    };
    const auto codeIn = [&](std::initializer_list<int> codes) {
        return snapshot.weatherCode && std::find(codes.begin(), codes.end(), *snapshot.weatherCode) != codes.end();
    };

    const bool raining = has(s, {u"rain", u"drizzle"}) || has(c, {u"雨"});
    const bool heavyRain = codeIn({65, 81, 82, 95, 96, 99}) || has(s, {u"heavyrain"}) || has(c, {u"暴雨", u"大雨"});
    const bool thunder = has(s, {u"bolt"}) || has(c, {u"雷", u"冰雹"});
    const bool windy = (snapshot.windSpeed && *snapshot.windSpeed >= 38) || has(c, {u"大风", u"台风"});
    const bool hot = snapshot.temperature && *snapshot.temperature >= 35;
    const bool cold = (snapshot.temperature && *snapshot.temperature <= 0) || has(c, {u"雪", u"冻"});
    const bool otherSevere =
        codeIn({45, 48, 56, 57, 66, 67, 75, 77, 86}) || has(c, {u"雾", u"冻雨", u"沙尘", u"霾"});

    const qint64 today = snapshot.todayMaxRainProbability.value_or(0);
    const qint64 next = snapshot.nextHourRainProbability.value_or(0);
    const qint64 p = std::max(today, next);

    QString thresholdText = w.rainProbabilityThreshold.trimmed();
    thresholdText.remove(u'%');
    bool thresholdOk = false;
    qint64 threshold = thresholdText.toLongLong(&thresholdOk, 10);
    if (!thresholdOk)
        threshold = 30;

    const auto trigger = [&](const char16_t *name) { return w.rainTriggers.contains(QString::fromUtf16(name)); };
    const auto severe = [&](const char16_t *name) {
        return w.severeWeatherTypes.contains(QString::fromUtf16(name));
    };
    const bool rainToday = trigger(u"今天有雨") && (raining || today >= 50);
    const bool rainSoon = trigger(u"一小时内可能下雨") && (raining || next >= 30);
    const bool probability = trigger(u"降雨概率超过阈值") && p >= threshold && p > 0;

    QString key, title, body;
    if (thunder && severe(u"雷电 / 冰雹")) {
        key = QStringLiteral("thunder");
        title = QStringLiteral("雷电天气提醒");
        body = l + QStringLiteral("当前为") + c + QStringLiteral("，请注意安全。");
    } else if (heavyRain && severe(u"强降雨 / 积水")) {
        key = QStringLiteral("heavy_rain");
        title = QStringLiteral("强降雨提醒");
        body = l + QStringLiteral("当前为") + c + QStringLiteral("，注意防雨与路面积水。");
    } else if (rainSoon) {
        key = QStringLiteral("rain_soon");
        title = QStringLiteral("短时降雨提醒");
        body = raining ? QString(l + QStringLiteral("当前正在下雨（") + c + QStringLiteral("），外出记得带伞。"))
                       : QString(l + QStringLiteral("未来 1 小时降雨概率约 ") + QString::number(next)
                                 + QStringLiteral("%，外出建议带伞。"));
    } else if (probability) {
        key = QStringLiteral("rain_prob");
        title = QStringLiteral("降雨概率提醒");
        body = l + QStringLiteral("降雨概率达 ") + QString::number(p) + QStringLiteral("%（已达 ")
               + QString::number(threshold) + QStringLiteral("% 阈值），外出记得带伞。");
    } else if (rainToday) {
        key = QStringLiteral("rain_today");
        title = QStringLiteral("今日降雨提醒");
        body = raining ? QString(l + QStringLiteral("当前为") + c + QStringLiteral("，外出记得带伞。"))
                       : QString(l + QStringLiteral("今日最高降雨概率约 ") + QString::number(today)
                                 + QStringLiteral("%，出门建议备伞。"));
    } else if (windy && severe(u"大风 / 台风")) {
        key = QStringLiteral("wind");
        title = QStringLiteral("大风天气提醒");
        body = l + QStringLiteral("风力较强，外出请注意安全。");
    } else if (hot && severe(u"高温 / 干热")) {
        key = QStringLiteral("heat");
        title = QStringLiteral("高温提醒");
        body = l + QStringLiteral("当前约 ") + snapshot.temperatureText() + QStringLiteral("，注意防晒补水。");
    } else if (cold && severe(u"低温 / 雨雪冰冻")) {
        key = QStringLiteral("cold");
        title = QStringLiteral("低温天气提醒");
        body = l + QStringLiteral("当前为") + c + QStringLiteral("，注意保暖。");
    } else if (otherSevere && severe(u"其他严重天气")) {
        key = QStringLiteral("severe_other");
        title = QStringLiteral("恶劣天气提醒");
        body = l + QStringLiteral("当前为") + c + QStringLiteral("，出行请注意安全。");
    } else {
        return std::nullopt;
    }
    const double cooldown = double(std::max<qint64>(parseMinutes(w.notifyCooldown), 60)) * 60.0;
    return Alert{QStringLiteral("qrell.weather.") + key, title, body, cooldown};
}

} // namespace NotificationRules
