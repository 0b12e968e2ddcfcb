// The device, network, daily-care and weather rules of the coordinator.
#include "notifications/NotificationCoordinator.h"

#include "foundation/Calendar.h"
#include "foundation/UserDefaults.h"
#include "notifications/NotificationRules.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/InputIdleSource.h"
#include "platform/SystemCounters.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/WeatherSnapshot.h"

#include <algorithm>

using namespace NotificationRules;

namespace {
const QString waterDayKey = QStringLiteral("notifications.waterProgressDay");
}

void NotificationCoordinator::evaluateDeviceStatus(const DeviceNotificationSettings &device,
                                                   const BatterySnapshot &battery, const DeviceInfoSnapshot &info)
{
    if (device.lowBatteryEnabled && battery.percent) {
        const qint64 threshold = parseCount(device.lowBatteryThreshold);
        const qint64 percent = *battery.percent;
        const bool low = !battery.isCharging && percent <= threshold;
        if (low && !m_wasLowBattery)
            deliver(QStringLiteral("qrell.device.low-battery"), QStringLiteral("电量较低"),
                    QStringLiteral("当前电量为 ") + QString::number(percent) + QStringLiteral("%，建议连接电源。"),
                    21600);
        m_wasLowBattery = low;
    }
    if (device.fullChargeReminderEnabled && battery.percent) {
        const qint64 threshold = parseCount(device.fullChargeThreshold);
        const qint64 percent = *battery.percent;
        const bool nearlyCharged = battery.isCharging && percent >= threshold;
        if (nearlyCharged && !m_wasNearlyCharged)
            deliver(QStringLiteral("qrell.device.nearly-charged"), QStringLiteral("电量即将充满"),
                    QStringLiteral("当前电量为 ") + QString::number(percent)
                        + QStringLiteral("%，可以考虑断开电源。"),
                    21600);
        m_wasNearlyCharged = nearlyCharged;
    }
    if (device.performanceAlertEnabled) {
        const qint64 threshold = parseCount(device.performanceThreshold);
        if (info.cpuPercent >= threshold || info.memoryPercent >= threshold) {
            if (++m_highUsageSampleCount >= 3) {
                deliver(QStringLiteral("qrell.device.high-usage"), QStringLiteral("设备占用持续偏高"),
                        QStringLiteral("CPU ") + QString::number(info.cpuPercent) + QStringLiteral("% · 内存 ")
                            + QString::number(info.memoryPercent) + QStringLiteral("%"),
                        7200);
                m_highUsageSampleCount = 0;
            }
        } else {
            m_highUsageSampleCount = 0;
        }
    } else {
        m_highUsageSampleCount = 0;
    }
    if (device.storageAlertEnabled) {
        const std::optional<qint64> free = availableStorageGB();
        if (!free)
            return;
        const bool low = *free <= parseCount(device.storageThreshold);
        if (low && !m_wasLowStorage)
            deliver(QStringLiteral("qrell.device.low-storage"), QStringLiteral("存储空间不足"),
                    QStringLiteral("磁盘可用空间约为 ") + QString::number(*free)
                        + QStringLiteral(" GB，建议及时清理。"),
                    43200);
        m_wasLowStorage = low;
    }
}

std::optional<qint64> NotificationCoordinator::availableStorageGB() const
{
    if (!m_services.counters)
        return std::nullopt;
    const std::optional<VolumeCapacity> capacity = m_services.counters->homeVolumeCapacity();
    if (!capacity || !capacity->availableBytes || *capacity->availableBytes < 0)
        return std::nullopt;
    return *capacity->availableBytes / 1'000'000'000;
}

double NotificationCoordinator::recentInputIdleSeconds() const
{
    return m_services.inputIdle ? m_services.inputIdle->secondsSinceLastInput() : 0;
}

void NotificationCoordinator::handleNetworkStatus(NetworkPathStatus status)
{
    const std::optional<NetworkPathStatus> previous = m_lastNetworkStatus;
    const DeviceNotificationSettings &device = settings().device();
    if (previous && *previous != status && device.isEnabled && device.networkStatusAlertEnabled) {
        if (status == NetworkPathStatus::satisfied)
            deliver(QStringLiteral("qrell.device.network-restored"), QStringLiteral("网络已恢复"),
                    QStringLiteral("设备已重新连接到网络。"), 60);
        else if (*previous == NetworkPathStatus::satisfied)
            deliver(QStringLiteral("qrell.device.network-lost"), QStringLiteral("网络连接中断"),
                    QStringLiteral("当前无法连接到网络，请检查网络状态。"), 60);
    }
    m_lastNetworkStatus = status;
}

void NotificationCoordinator::resetWaterProgressIfNeeded()
{
    UserDefaults &defaults = m_services.defaults ? *m_services.defaults : UserDefaults::standard();
    const QString today = Calendar(m_services.timeZone).day(now()).toString(QStringLiteral("yyyy-MM-dd"));
    const std::optional<QString> stored = defaults.stringValue(waterDayKey);
    if (stored && *stored == today)
        return;
    if (stored) {
        DailyCareNotificationSettings care = settings().dailyCare();
        care.waterProgress = 0;
        settings().setDailyCare(care);
    }
    defaults.setString(waterDayKey, today);
}

void NotificationCoordinator::evaluateDailySchedule(const DailyCareNotificationSettings &s, const QDateTime &t)
{
    if (!s.isEnabled)
        return;
    const Calendar calendar(m_services.timeZone);
    const QDate day = calendar.day(t);
    const QTime time = calendar.timeOfDay(t);
    const int minute = time.hour() * 60 + time.minute();
    const QString dayKey = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    m_lastScheduleKeys.removeIf([&](const QString &key) { return !key.startsWith(dayKey); });

    if (s.waterReminderEnabled && s.waterProgress < parseCount(s.waterGoal)) {
        const std::vector<int> times =
            reminderTimes(s.waterStartTime, s.waterEndTime, std::max<qint64>(parseMinutes(s.waterInterval), 15));
        if (std::find(times.begin(), times.end(), minute) != times.end()) {
            const QString key = dayKey + QStringLiteral(".water.") + QString::number(minute);
            if (!m_lastScheduleKeys.contains(key)) {
                m_lastScheduleKeys.insert(key);
                deliver(QStringLiteral("qrell.daily.water"), QStringLiteral("该喝水了"),
                        QStringLiteral("起来活动一下，顺便喝一杯水。"), 0);
            }
        }
    }
    if (s.sleepReminderEnabled) {
        const int weekday = calendar.weekday(t);
        for (const SleepEvent &event : sleepEvents(s)) {
            if (event.weekday != weekday || event.minute != minute)
                continue;
            const QString key = dayKey + QStringLiteral(".sleep.") + event.id + u'.' + QString::number(minute);
            if (m_lastScheduleKeys.contains(key))
                continue;
            m_lastScheduleKeys.insert(key);
            deliver(QStringLiteral("qrell.daily.sleep.") + event.id, event.title, event.body, 0);
        }
    }
}

void NotificationCoordinator::evaluateSittingReminder(const DailyCareNotificationSettings &s, const QDateTime &t,
                                                      double elapsed)
{
    const QTime time = Calendar(m_services.timeZone).timeOfDay(t);
    const int minute = time.hour() * 60 + time.minute();
    if (s.isEnabled && s.sitReminderEnabled && isWithinTimeRange(minute, s.sitStartTime, s.sitEndTime)
        && recentInputIdleSeconds() < 300) {
        m_sittingActiveDuration += elapsed;
        const qint64 minutes = parseMinutes(s.sitInterval);
        const double interval = double(std::max<qint64>(minutes, 15)) * 60;
        if (m_sittingActiveDuration >= interval) {
            m_sittingActiveDuration = 0;
            deliver(QStringLiteral("qrell.daily.sitting"), QStringLiteral("起来活动一下"),
                    QStringLiteral("你已经持续使用电脑 ") + QString::number(minutes)
                        + QStringLiteral(" 分钟，伸展一下身体吧。"),
                    0.9 * interval);
        }
        return;
    }
    m_sittingActiveDuration = 0;
}

void NotificationCoordinator::evaluateWeather(const WeatherSnapshot &snapshot)
{
    if (const std::optional<Alert> alert = weatherAlert(snapshot, settings().weather()))
        deliver(alert->identifier, alert->title, alert->body, alert->cooldown);
}
