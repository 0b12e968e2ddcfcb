/*
 * Decides when the alert engines run and lets alerts through to the banner presenter. Starting,
 * preference changes, the island switch and waking lead to refreshRuntimeState(), which compares a
 * settings snapshot with what is running and starts or stops the check loop, the network monitor
 * and the weather subscription. Each loop pass runs the daily-care rules, then the device rules,
 * then the weather refresh, and schedules its successor only when it has ended. Device sampling
 * may finish later, so the pass continues through callbacks that first ask whether their run is
 * still current. deliver() is the gate before the presenter, with the quiet time after a wake and
 * the cool-downs.
 */
#include "notifications/NotificationCoordinator.h"

#include "foundation/UserDefaults.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationRules.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemCounters.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/WeatherProvider.h"

#include <algorithm>

NotificationCoordinator::NotificationCoordinator(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Both pointers are dereferenced without a check from here on, and Q_ASSERT does nothing in
    // release builds, so the caller must supply them.
    Q_ASSERT(m_services.settings && m_services.presenter);
    if (!m_services.makeNetworkMonitor)
        m_services.makeNetworkMonitor = [] { return NetworkStatusMonitor::create(); };
    m_weatherProvider = std::make_unique<WeatherProvider>();
    m_batteryProvider = std::make_unique<BatteryProvider>(std::nullopt, m_services.powerSource);
    m_deviceInfoProvider =
        std::make_unique<DeviceInfoProvider>(std::nullopt, m_services.counters, m_services.deviceRunner);
    m_lastRuntimeCheck = now();
}

NotificationCoordinator::~NotificationCoordinator()
{
    // Sleep and wake signals are cut first, so none of them can restart an engine during the
    // teardown.
    removeWorkspaceObservers();
    stopEngines();
}

NotificationSettingsViewModel &NotificationCoordinator::settings() const
{
    return *m_services.settings;
}

InAppNotificationWindowController &NotificationCoordinator::presenter() const
{
    return *m_services.presenter;
}

QDateTime NotificationCoordinator::now() const
{
    // The same instant as the Scheduler's clock, expressed in the configured zone, so rules that
    // look at the date or hour see local time.
    return Scheduler::instance().wallClock().toTimeZone(m_services.timeZone);
}

// ---- lifecycle -----------------------------------------------------------------

void NotificationCoordinator::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    installWorkspaceObservers();
    emit startedChanged(true);
    // m_isStarted is already true here, so this call only applies the preferences and does not
    // start a second time.
    preferencesDidChange(false);
}

void NotificationCoordinator::stop()
{
    if (!m_isStarted)
        return;
    m_isStarted = false;
    removeWorkspaceObservers();
    stopEngines();
    presenter().discardPendingNotifications();
    emit startedChanged(false);
}

void NotificationCoordinator::setIslandEnabled(bool enabled)
{
    if (enabled == m_isIslandEnabled)
        return;
    m_isIslandEnabled = enabled;
    // m_isStarted stays as it is, so switching the island on again resumes the engines without
    // another start().
    if (!enabled) {
        stopEngines();
        presenter().discardPendingNotifications();
    } else if (m_isStarted) {
        refreshRuntimeState();
    }
    emit islandEnabledChanged(enabled);
}

void NotificationCoordinator::preferencesDidChange(bool)
{
    // A preference change also starts a coordinator that was never started or has been stopped.
    if (!m_isStarted) {
        m_isStarted = true;
        installWorkspaceObservers();
        emit startedChanged(true);
    }
    refreshRuntimeState();
}

NotificationSettingsSnapshot NotificationCoordinator::notificationSettingsSnapshot() const
{
    const NotificationSettingsViewModel &model = settings();
    const auto &w = model.weather();
    const auto &d = model.device();
    const auto &c = model.dailyCare();
    // The values are matched by position, so their order must follow the fields of
    // NotificationSettingsSnapshot. All are bools, and a swapped pair would still compile.
    return {w.isEnabled,         d.isEnabled,          d.lowBatteryEnabled,    d.fullChargeReminderEnabled,
            d.performanceAlertEnabled, d.storageAlertEnabled, d.networkStatusAlertEnabled, c.isEnabled,
            c.waterReminderEnabled, c.sitReminderEnabled, c.sleepReminderEnabled};
}

void NotificationCoordinator::stopEngines()
{
    // The loop is stopped before the device provider, so a refresh that settles because of the
    // stop cannot carry on the pass.
    stopRuntimeTask();
    m_deviceInfoProvider->stop();
    stopNetworkMonitor();
    stopWeatherSubscription();
}

// Can be called repeatedly: the start methods return early when their engine is already running,
// so unchanged settings disturb nothing.
void NotificationCoordinator::refreshRuntimeState()
{
    if (!m_isIslandEnabled || m_isSystemSleeping) {
        stopEngines();
        return;
    }
    const NotificationSettingsSnapshot s = notificationSettingsSnapshot();
    if (s.loopWanted()) {
        startRuntimeTask();
    } else {
        stopRuntimeTask();
        m_lastRuntimeCheck = now();
    }
    if (s.networkMonitoringWanted())
        startNetworkMonitor();
    else
        stopNetworkMonitor();
    if (s.weatherEnabled)
        startWeatherSubscription();
    else
        stopWeatherSubscription();
    // With device sampling off, the high-usage count and the remembered battery and storage states
    // are dropped, so old readings do not carry over when it is switched on again.
    if (!s.deviceSamplingWanted()) {
        m_highUsageSampleCount = 0;
        m_wasLowBattery = m_wasNearlyCharged = m_wasLowStorage = false;
    }
    if (!s.dailyCareWanted()) {
        m_sittingActiveDuration = 0;
        m_lastScheduleKeys.clear();
    }
}

// ---- sleep and wake --------------------------------------------------------------

void NotificationCoordinator::installWorkspaceObservers()
{
    if (!m_workspaceObservers.isEmpty())
        return;
    // The factory is used once and then released. If it returned null, later calls do not try
    // again and there are no sleep events.
    if (!m_services.sleepMonitor && m_services.makeSleepMonitor) {
        m_services.sleepMonitor = m_services.makeSleepMonitor();
        m_services.makeSleepMonitor = nullptr;
    }
    if (!m_services.sleepMonitor)
        return;
    SleepMonitor *monitor = m_services.sleepMonitor;
    // Machine and screen events share their handlers. Going to sleep can bring two signals, and
    // the m_isSystemSleeping check makes the second a no-op; on waking, whichever signal comes
    // first resumes.
    m_workspaceObservers << connect(monitor, &SleepMonitor::willSleep, this,
                                    &NotificationCoordinator::pauseForSystemSleep)
                         << connect(monitor, &SleepMonitor::screensDidSleep, this,
                                    &NotificationCoordinator::pauseForSystemSleep)
                         << connect(monitor, &SleepMonitor::didWake, this,
                                    &NotificationCoordinator::resumeAfterSystemWake)
                         << connect(monitor, &SleepMonitor::screensDidWake, this,
                                    &NotificationCoordinator::resumeAfterSystemWake);
}

void NotificationCoordinator::removeWorkspaceObservers()
{
    for (const QMetaObject::Connection &c : std::as_const(m_workspaceObservers))
        disconnect(c);
    m_workspaceObservers.clear();
}

void NotificationCoordinator::pauseForSystemSleep()
{
    if (m_isSystemSleeping)
        return;
    m_isSystemSleeping = true;
    m_deliverySuppressedUntil.reset();
    m_sittingActiveDuration = 0;
    stopEngines();
    presenter().discardPendingNotifications();
}

void NotificationCoordinator::resumeAfterSystemWake()
{
    if (!m_isSystemSleeping)
        return;
    const QDateTime t = now();
    // Cleared before refreshRuntimeState() below, which would otherwise stop the engines again.
    m_isSystemSleeping = false;
    // The loop restarts straight away, but deliver() refuses every alert until this time, 20 s
    // after the wake.
    m_deliverySuppressedUntil = t.addMSecs(qint64(wakeQuietPeriod * 1000));
    m_lastRuntimeCheck = t;
    // Counts the wake as a device check, so the first sample is taken no sooner than 60 s later,
    // although loop passes run before that.
    m_lastDeviceCheck = t;
    m_lastNetworkStatus.reset();
    m_sittingActiveDuration = 0;
    m_highUsageSampleCount = 0;
    presenter().discardPendingNotifications();
    refreshRuntimeState();
}

// ---- the check loop --------------------------------------------------------------

void NotificationCoordinator::stopRuntimeTask()
{
    m_runtimeTaskSlot.stop();
    m_loopSleep.cancel();
    // Drops a pass that is waiting for device samples: its continuation never runs, so a late
    // refreshSettled has no effect here.
    disconnect(m_deviceWait);
}

void NotificationCoordinator::startRuntimeTask()
{
    if (m_runtimeTaskSlot.isActive())
        return;
    // Elapsed time is measured from the start of the loop, so a period in which it was stopped is
    // not counted as activity.
    m_lastRuntimeCheck = now();
    QPointer<NotificationCoordinator> self(this);
    m_runtimeTaskSlot.start([self](NotificationRuntimeTaskSlot::IsCurrent isCurrent,
                                   NotificationRuntimeTaskSlot::Finish finish) {
        // The slot may call this after the coordinator has been destroyed; the run must still be
        // finished.
        if (!self) {
            finish();
            return;
        }
        self->runLoopStep(std::move(isCurrent), std::move(finish));
    });
}

void NotificationCoordinator::runLoopStep(NotificationRuntimeTaskSlot::IsCurrent isCurrent,
                                          NotificationRuntimeTaskSlot::Finish finish)
{
    if (!isCurrent()) {
        finish();
        return;
    }
    // Read afresh for each pass, so changed switches take effect by the next pass at the latest,
    // and the loop ends itself when nothing needs it.
    const NotificationSettingsSnapshot s = notificationSettingsSnapshot();
    if (!s.loopWanted()) {
        finish();
        return;
    }
    runRuntimeChecks(s, isCurrent, [this, isCurrent, finish] {
        emit passFinished();
        // Asked again because the pass may have waited for samples, or a passFinished listener may
        // have stopped the loop.
        if (!isCurrent()) {
            finish();
            return;
        }
        // The interval runs from the end of a pass, so passes never overlap: one that takes 2 s is
        // followed by the next 32 s after it began.
        m_loopSleep.set(Scheduler::instance().after(loopInterval, this, [this, isCurrent, finish] {
            runLoopStep(isCurrent, finish);
        }));
    });
}

void NotificationCoordinator::runRuntimeChecks(const NotificationSettingsSnapshot &s,
                                               const NotificationRuntimeTaskSlot::IsCurrent &isCurrent,
                                               std::function<void()> done)
{
    // Done before the daily schedule is evaluated, so the water rule does not see the previous
    // day's progress.
    if (s.dailyCareEnabled && s.waterEnabled)
        resetWaterProgressIfNeeded();
    const QDateTime t = now();
    const double elapsed = m_lastRuntimeCheck.msecsTo(t) / 1000.0;
    m_lastRuntimeCheck = t;

    if (s.dailyCareWanted()) {
        evaluateDailySchedule(settings().dailyCare(), t);
        // The clamp limits what one pass can add: a gap of 600 s counts as 60, and a clock set
        // back gives 0 instead of a negative time.
        evaluateSittingReminder(settings().dailyCare(), t, std::clamp(elapsed, 0.0, 60.0));
    }

    // The first check samples at once. After that, passes a little over 30 s apart sample every
    // second time: at 0 s, not at 30 s, again at 60 s.
    if (s.deviceSamplingWanted()
        && (!m_lastDeviceCheck || m_lastDeviceCheck->msecsTo(t) >= qint64(deviceSampleInterval * 1000))) {
        m_lastDeviceCheck = t;
        m_batteryProvider->refresh();
        m_deviceInfoProvider->refresh(DeviceInfoMetric::cpu | DeviceInfoMetric::memory | DeviceInfoMetric::disk,
                                      true);
        // Still sampling means the results come later, and the pass is parked until
        // refreshSettled. The lambda copies the snapshot, time and callbacks, because the
        // references passed in do not outlive this call.
        if (m_deviceInfoProvider->isSampling()) {
            disconnect(m_deviceWait);
            m_deviceWait = connect(m_deviceInfoProvider.get(), &DeviceInfoProvider::refreshSettled, this,
                                   [this, s, t, isCurrent, done] {
                                       disconnect(m_deviceWait);
                                       finishDeviceStep(s, t, isCurrent, done);
                                   });
            // done is not called here; finishDeviceStep() does it, along with the weather step, so
            // the loop does not schedule its next pass early.
            return;
        }
        finishDeviceStep(s, t, isCurrent, done);
        return;
    }
    runWeatherStep(s, t);
    done();
}

void NotificationCoordinator::finishDeviceStep(const NotificationSettingsSnapshot &s, const QDateTime &t,
                                               const NotificationRuntimeTaskSlot::IsCurrent &isCurrent,
                                               const std::function<void()> &done)
{
    // The run was replaced or stopped during the wait, so the readings are ignored. done must
    // still be called, as it leads to finish.
    if (!isCurrent()) {
        done();
        return;
    }
    evaluateDeviceStatus(settings().device(), m_batteryProvider->snapshot(), m_deviceInfoProvider->snapshot());
    runWeatherStep(s, t);
    done();
}

void NotificationCoordinator::runWeatherStep(const NotificationSettingsSnapshot &s, const QDateTime &t)
{
    if (!s.weatherEnabled)
        return;
    // The interval is never below 30 minutes: a parsed 15 becomes 30, while 60 stays 60 and gives
    // 3600 s.
    const qint64 minutes = std::max<qint64>(NotificationRules::parseMinutes(settings().weather().checkFrequency), 30);
    if (m_lastWeatherRefresh && m_lastWeatherRefresh->secsTo(t) < minutes * 60)
        return;
    // Records the request, not its outcome, so a failed refresh also waits the full interval.
    // Results come back through snapshotAssigned.
    m_lastWeatherRefresh = t;
    m_weatherProvider->refreshNow();
}

// ---- network and weather engines -----------------------------------------------

void NotificationCoordinator::startNetworkMonitor()
{
    if (m_networkMonitor)
        return;
    m_networkMonitor = m_services.makeNetworkMonitor();
    // When the factory yields nothing the pointer stays null, so the next refreshRuntimeState()
    // tries again.
    if (!m_networkMonitor)
        return;
    // Direct: updates are handled one at a time, in the order they arrive.
    connect(m_networkMonitor.get(), &NetworkStatusMonitor::statusChanged, this,
            &NotificationCoordinator::handleNetworkStatus);
}

void NotificationCoordinator::stopNetworkMonitor()
{
    m_networkMonitor.reset();
    // Forgotten together with the monitor, so a status from before the stop is not compared with
    // the first one after a restart.
    m_lastNetworkStatus.reset();
}

void NotificationCoordinator::startWeatherSubscription()
{
    if (m_weatherSubscribed)
        return;
    m_weatherSubscribed = true;
    // Only later assignments count: the snapshot current now is skipped.
    m_weatherConnection = connect(m_weatherProvider.get(), &WeatherProvider::snapshotAssigned, this,
                                  &NotificationCoordinator::evaluateWeather);
    // Started after connecting, so an assignment made during the start already reaches
    // evaluateWeather().
    m_weatherProvider->start(std::nullopt, false);
}

void NotificationCoordinator::stopWeatherSubscription()
{
    if (m_weatherSubscribed) {
        disconnect(m_weatherConnection);
        m_weatherSubscribed = false;
    }
    m_weatherProvider->stop();
    // Without a recorded refresh, the next loop pass with weather enabled refreshes at once.
    m_lastWeatherRefresh.reset();
}

// ---- delivery ------------------------------------------------------------------------

bool NotificationCoordinator::deliver(const QString &identifier, const QString &title, const QString &body,
                                      double cooldown)
{
    const QDateTime t = now();
    if (m_isSystemSleeping)
        return false;
    if (m_deliverySuppressedUntil && t < *m_deliverySuppressedUntil)
        return false;
    const auto last = m_lastSentDates.constFind(identifier);
    // A cool-down of 0 or less switches this check off. With 600 s and a last alert at 10:00:00,
    // one at 10:09:59 is refused and one at 10:10:00 passes.
    if (cooldown > 0 && last != m_lastSentDates.constEnd() && last->msecsTo(t) / 1000.0 < cooldown)
        return false;
    // Stamped at this moment, since the presenter rejects payloads that are too old.
    presenter().show({title, body, notificationKind(identifier), Scheduler::instance().wallClock()});
    // Only alerts that got this far are recorded, so refused attempts do not prolong the
    // cool-down.
    m_lastSentDates.insert(identifier, t);
    emit alertDelivered(identifier, title, body);
    return true;
}

InAppNotificationKind NotificationCoordinator::notificationKind(const QString &identifier)
{
    static const std::pair<const char *, InAppNotificationKind> table[] = {
        {"weather", InAppNotificationKind::weather},
        {"battery", InAppNotificationKind::battery},
        {"charged", InAppNotificationKind::battery},
        {"high-usage", InAppNotificationKind::performance},
        {"storage", InAppNotificationKind::storage},
        {"network", InAppNotificationKind::network},
        {"water", InAppNotificationKind::water},
        {"sitting", InAppNotificationKind::movement},
        {"sleep", InAppNotificationKind::sleep},
    };
    // The first word found anywhere in the identifier wins, so the order of the table matters:
    // "network-storage" would give storage, because that row comes before network.
    for (const auto &[word, kind] : table) {
        if (identifier.contains(QLatin1String(word), Qt::CaseSensitive))
            return kind;
    }
    return InAppNotificationKind::general;
}
