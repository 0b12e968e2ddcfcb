/*
 * Holds three settings records in memory and sends each write down one path: the setter stores the
 * record and emits its signal, changed() limits the water count to its goal, and persistAndApply()
 * saves all three as one document before telling the coordinator. The toggles and the water
 * counter edit a copy and enter through the same setters. m_isLoading closes the path at changed()
 * while reset() or the limiting of the count emits signals. The sent state of the preview stays
 * apart from this: it is not saved and a timer ends it.
 */
#include "notifications/NotificationSettingsViewModel.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "foundation/UserDefaults.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationRules.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>


NotificationSettingsViewModel::NotificationSettingsViewModel(UserDefaults &defaults,
                                                             InAppNotificationWindowController &presenter,
                                                             QObject *parent)
    : QObject(parent), m_defaults(defaults), m_presenter(presenter)
{
    m_isLoading = true;
    const QString key = QString::fromLatin1(storageKey);
    if (m_defaults.contains(key)) {
        // Two failures end in the same branch below: a value that dataValue does not give as
        // bytes, and bytes that decode rejects. The first is wrapped in a small JSON object under
        // its key, the second is kept byte for byte.
        const std::optional<QByteArray> data = m_defaults.dataValue(key);
        const std::optional<PersistedNotificationSettings> stored =
            data ? PersistedNotificationSettings::decode(*data) : std::nullopt;
        if (stored) {
            m_weather = stored->weather;
            m_device = stored->device;
            m_dailyCare = stored->dailyCare;
        } else {
            // Kept as it was stored, so nothing of it is lost.
            m_damagedDocument = data ? *data
                                     : QJsonDocument(QJsonObject::fromVariantMap({{key, m_defaults.object(key)}}))
                                           .toJson(QJsonDocument::Compact);
        }
    }
    m_isLoading = false;
}

NotificationSettingsViewModel::~NotificationSettingsViewModel() = default;

void NotificationSettingsViewModel::setWeather(const WeatherNotificationSettings &weather)
{
    m_weather = weather;
    emit weatherChanged();
    changed();
}

void NotificationSettingsViewModel::setDevice(const DeviceNotificationSettings &device)
{
    m_device = device;
    emit deviceChanged();
    changed();
}

void NotificationSettingsViewModel::setDailyCare(const DailyCareNotificationSettings &dailyCare)
{
    m_dailyCare = dailyCare;
    emit dailyCareChanged();
    changed();
}

qint64 NotificationSettingsViewModel::waterGoalCount() const
{
    return NotificationRules::waterGoalCount(m_dailyCare.waterGoal);
}

void NotificationSettingsViewModel::changed()
{
    if (m_isLoading)
        return;
    // A lowered goal pulls the count down with it: progress 8 under a goal changed to "6 杯"
    // becomes 6. The flag is up during the extra signal, so a listener that calls a setter in
    // response returns early from changed() and the save below covers its write too.
    if (m_dailyCare.waterProgress > waterGoalCount()) {
        m_isLoading = true;
        m_dailyCare.waterProgress = waterGoalCount();
        emit dailyCareChanged();
        m_isLoading = false;
    }
    persistAndApply();
}

void NotificationSettingsViewModel::persistAndApply()
{
    const QString key = QString::fromLatin1(storageKey);
    if (m_damagedDocument) {
        m_damagedCopyPath = SafeDataFile::keepCopyAside(AppIdentity::dataDirectory(), QString::fromLatin1(storageKey),
                                                        *m_damagedDocument);
        // Without a copy the stored document stays as it is, and the user
        // is told (once a run).
        if (!m_damagedCopyPath.isEmpty()) {
            m_damagedDocument.reset();
        } else if (!m_toldNotSaved) {
            m_toldNotSaved = true;
            AppDiagnosticStore &store = m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared();
            store.record(QStringLiteral("通知"), QStringLiteral("通知设置未保存"),
                         QStringLiteral("已存的通知设置无法读取，也未能另存一份副本；为免丢失，原设置保持不变。"),
                         Scheduler::instance().wallClock());
        }
    }
    // Skipped as long as the unreadable document has no copy, because this write would replace it.
    // Each later change tries the copy again, and the coordinator is told in either case.
    if (!m_damagedDocument)
        m_defaults.setData(key, PersistedNotificationSettings{m_weather, m_device, m_dailyCare}.encode());
    if (m_coordinator)
        m_coordinator->preferencesDidChange(false);
}

void NotificationSettingsViewModel::reset()
{
    // All three records are replaced before the first signal, so a listener to any of them already
    // reads defaults everywhere. With the flag up, setters called from those listeners do not save
    // on their own.
    m_isLoading = true;
    m_weather = WeatherNotificationSettings();
    m_device = DeviceNotificationSettings();
    m_dailyCare = DailyCareNotificationSettings();
    emit weatherChanged();
    emit deviceChanged();
    emit dailyCareChanged();
    m_isLoading = false;
    emit didReset();
    persistAndApply();
}

void NotificationSettingsViewModel::setDidSendPreview(bool sent)
{
    if (sent == m_didSendPreview)
        return;
    m_didSendPreview = sent;
    emit didSendPreviewChanged(sent);
}

void NotificationSettingsViewModel::previewNotification()
{
    // The timer of an earlier press must go first, or it would end the new sent state too soon:
    // presses at 0 s and 1 s keep the state until 2.8 s, not 1.8 s.
    m_previewFeedback.cancel();
    setDidSendPreview(true);
    m_presenter.show({QStringLiteral("天气提醒"), QStringLiteral("一小时内可能下雨，出门记得带伞。"),
                      InAppNotificationKind::weather, Scheduler::instance().wallClock()});
    m_previewFeedback.set(
        Scheduler::instance().after(previewFeedbackDuration, this, [this] { setDidSendPreview(false); }));
}

void NotificationSettingsViewModel::cancelTransientTasks()
{
    m_previewFeedback.cancel();
    setDidSendPreview(false);
}

void NotificationSettingsViewModel::toggleSevereWeather(const QString &option)
{
    WeatherNotificationSettings w = m_weather;
    // remove() answers false when the option was not in the set, which is the case where it has to
    // be added.
    if (!w.severeWeatherTypes.remove(option))
        w.severeWeatherTypes.insert(option);
    setWeather(w);
}

void NotificationSettingsViewModel::toggleRainTrigger(const QString &option)
{
    WeatherNotificationSettings w = m_weather;
    if (!w.rainTriggers.remove(option))
        w.rainTriggers.insert(option);
    setWeather(w);
}

void NotificationSettingsViewModel::incrementWaterProgress()
{
    DailyCareNotificationSettings c = m_dailyCare;
    // At the goal the count stays put: with goal 8, progress 8 gives min(9, 8) = 8. The record is
    // still written and reported.
    c.waterProgress = std::min(c.waterProgress + 1, waterGoalCount());
    setDailyCare(c);
}

void NotificationSettingsViewModel::decrementWaterProgress()
{
    DailyCareNotificationSettings c = m_dailyCare;
    c.waterProgress = std::max<qint64>(c.waterProgress - 1, 0);
    setDailyCare(c);
}

void NotificationSettingsViewModel::resetWaterProgress()
{
    DailyCareNotificationSettings c = m_dailyCare;
    c.waterProgress = 0;
    setDailyCare(c);
}

void NotificationSettingsViewModel::activateCoordinator()
{
    if (!m_coordinator)
        return;
    m_coordinator->start();
    m_coordinator->preferencesDidChange(false);
}
