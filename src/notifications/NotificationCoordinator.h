#pragma once

#include "foundation/Scheduler.h"
#include "notifications/NotificationPreferences.h"
#include "notifications/NotificationRuntimeTaskSlot.h"
#include "platform/NetworkStatusMonitor.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class BatteryProvider;
class DeviceInfoProvider;
class DeviceSampleRunner;
class InAppNotificationWindowController;
class InputIdleSource;
class NotificationSettingsViewModel;
class PowerSource;
class SleepMonitor;
class SystemCounters;
class UserDefaults;
class WeatherProvider;
struct BatterySnapshot;
struct DeviceInfoSnapshot;
struct WeatherSnapshot;
enum class InAppNotificationKind;

// The eleven switches of the preferences, taken at one moment.
struct NotificationSettingsSnapshot {
    bool weatherEnabled = false;
    bool deviceEnabled = false;
    bool lowBatteryEnabled = false;
    bool fullChargeEnabled = false;
    bool performanceEnabled = false;
    bool storageEnabled = false;
    bool networkEnabled = false;
    bool dailyCareEnabled = false;
    bool waterEnabled = false;
    bool sitEnabled = false;
    bool sleepEnabled = false;

    bool deviceSamplingWanted() const
    {
        return deviceEnabled && (lowBatteryEnabled || fullChargeEnabled || performanceEnabled || storageEnabled);
    }
    bool dailyCareWanted() const { return dailyCareEnabled && (waterEnabled || sitEnabled || sleepEnabled); }
    bool loopWanted() const { return weatherEnabled || deviceSamplingWanted() || dailyCareWanted(); }
    bool networkMonitoringWanted() const { return deviceEnabled && networkEnabled; }
};

// The engine behind the device, network, weather and daily-care alerts.
// While started, the island is on and the machine is awake it runs what the
// preferences ask for: a check loop (first pass at once, then 30 s after
// each pass ends) with the daily-care rules, the device rules (at most once a
// minute) and the weather refresh; a network monitor feeding the network
// rule; and a subscription to its own weather provider feeding the weather
// rules. Sleep and the screens going dark pause everything; after a wake
// alerts stay quiet for 20 s. Every alert passes `deliver`, which applies
// the quiet time and a per-identifier cool-down and shows a banner.
// "Now" is the Scheduler's wall clock in the coordinator's time zone.
// Main thread only.
class NotificationCoordinator : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The preferences read and the banners shown (required; the owner
        // makes them, and they outlive the coordinator).
        NotificationSettingsViewModel *settings = nullptr;
        InAppNotificationWindowController *presenter = nullptr;
        UserDefaults *defaults = nullptr;                      // the water day marker
        SleepMonitor *sleepMonitor = nullptr;                  // may be null: no sleep events
        // Without `sleepMonitor`: makes it when the coordinator first starts
        // (its bus connections wait until then).
        std::function<SleepMonitor *()> makeSleepMonitor;
        std::function<std::unique_ptr<NetworkStatusMonitor>()> makeNetworkMonitor;
        InputIdleSource *inputIdle = nullptr;      // null: always active
        // What the device rules read (not owned); null: nothing is read.
        const SystemCounters *counters = nullptr;
        PowerSource *powerSource = nullptr;
        DeviceSampleRunner *deviceRunner = nullptr; // default: the thread pool
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    static constexpr double loopInterval = 30;
    static constexpr double deviceSampleInterval = 60;
    static constexpr double wakeQuietPeriod = 20;

    explicit NotificationCoordinator(Services services, QObject *parent = nullptr);
    ~NotificationCoordinator() override;

    bool isStarted() const { return m_isStarted; }
    bool isIslandEnabled() const { return m_isIslandEnabled; }
    bool isSystemSleeping() const { return m_isSystemSleeping; }
    bool isLoopRunning() const { return m_runtimeTaskSlot.isActive(); }
    bool isNetworkMonitorRunning() const { return m_networkMonitor != nullptr; }
    bool isWeatherSubscribed() const { return m_weatherSubscribed; }
    WeatherProvider &weatherProvider() { return *m_weatherProvider; }
    BatteryProvider &batteryProvider() { return *m_batteryProvider; }
    DeviceInfoProvider &deviceInfoProvider() { return *m_deviceInfoProvider; }
    const QHash<QString, QDateTime> &lastSentDates() const { return m_lastSentDates; }
    const QSet<QString> &lastScheduleKeys() const { return m_lastScheduleKeys; }
    std::optional<NetworkPathStatus> lastNetworkStatus() const { return m_lastNetworkStatus; }
    NotificationRuntimeTaskSlot &runtimeTaskSlot() { return m_runtimeTaskSlot; }

    // Marks itself started, follows sleep and wake and applies the
    // preferences; nothing when started already.
    void start();
    // Stops everything and discards pending banners; nothing when stopped.
    void stop();
    // The island's on/off switch; off stops everything and hides banners.
    void setIslandEnabled(bool enabled);
    // Starts when needed (without applying twice) and re-applies.
    void preferencesDidChange(bool requestAuthorization = false);
    NotificationSettingsSnapshot notificationSettingsSnapshot() const;

    // The banner kind of an alert identifier.
    static InAppNotificationKind notificationKind(const QString &identifier);

    // ---- rules (public for their tests) -----------------------------------
    // Shows the alert unless asleep, within the wake quiet time, or within
    // its cool-down of the last one with the same identifier. True if shown.
    bool deliver(const QString &identifier, const QString &title, const QString &body, double cooldown);
    void evaluateDeviceStatus(const DeviceNotificationSettings &device, const BatterySnapshot &battery,
                              const DeviceInfoSnapshot &info);
    void handleNetworkStatus(NetworkPathStatus status);
    void resetWaterProgressIfNeeded();
    void evaluateDailySchedule(const DailyCareNotificationSettings &settings, const QDateTime &now);
    void evaluateSittingReminder(const DailyCareNotificationSettings &settings, const QDateTime &now,
                                 double elapsed);
    void evaluateWeather(const WeatherSnapshot &snapshot);
    std::optional<qint64> availableStorageGB() const;
    double recentInputIdleSeconds() const;

signals:
    void startedChanged(bool started);
    void islandEnabledChanged(bool enabled);
    // An alert passed every check and went to the presenter.
    void alertDelivered(const QString &identifier, const QString &title, const QString &body);
    // One pass of the check loop ended.
    void passFinished();

private:
    void installWorkspaceObservers();
    void removeWorkspaceObservers();
    void pauseForSystemSleep();
    void resumeAfterSystemWake();
    void refreshRuntimeState();
    void stopEngines();
    void stopRuntimeTask();
    void startRuntimeTask();
    void runLoopStep(NotificationRuntimeTaskSlot::IsCurrent isCurrent, NotificationRuntimeTaskSlot::Finish finish);
    void runRuntimeChecks(const NotificationSettingsSnapshot &snapshot,
                          const NotificationRuntimeTaskSlot::IsCurrent &isCurrent, std::function<void()> done);
    void finishDeviceStep(const NotificationSettingsSnapshot &snapshot, const QDateTime &now,
                          const NotificationRuntimeTaskSlot::IsCurrent &isCurrent, const std::function<void()> &done);
    void runWeatherStep(const NotificationSettingsSnapshot &snapshot, const QDateTime &now);
    void startNetworkMonitor();
    void stopNetworkMonitor();
    void startWeatherSubscription();
    void stopWeatherSubscription();
    NotificationSettingsViewModel &settings() const;
    InAppNotificationWindowController &presenter() const;
    QDateTime now() const;

    Services m_services;
    std::unique_ptr<WeatherProvider> m_weatherProvider;
    std::unique_ptr<BatteryProvider> m_batteryProvider;
    std::unique_ptr<DeviceInfoProvider> m_deviceInfoProvider;
    bool m_isStarted = false;
    NotificationRuntimeTaskSlot m_runtimeTaskSlot;
    TaskSlot m_loopSleep;
    QMetaObject::Connection m_deviceWait;
    std::unique_ptr<NetworkStatusMonitor> m_networkMonitor;
    bool m_weatherSubscribed = false;
    QMetaObject::Connection m_weatherConnection;
    std::optional<QDateTime> m_lastWeatherRefresh; // absent: the distant past
    QDateTime m_lastRuntimeCheck;
    std::optional<QDateTime> m_lastDeviceCheck;
    std::optional<NetworkPathStatus> m_lastNetworkStatus;
    QHash<QString, QDateTime> m_lastSentDates;
    QSet<QString> m_lastScheduleKeys;
    double m_sittingActiveDuration = 0;
    int m_highUsageSampleCount = 0;
    bool m_wasLowBattery = false;
    bool m_wasNearlyCharged = false;
    bool m_wasLowStorage = false;
    QList<QMetaObject::Connection> m_workspaceObservers;
    bool m_isIslandEnabled = true;
    bool m_isSystemSleeping = false;
    std::optional<QDateTime> m_deliverySuppressedUntil;
};
