#pragma once

#include "foundation/Scheduler.h"
#include "notifications/NotificationPreferences.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <optional>

class AppDiagnosticStore;
class InAppNotificationWindowController;
class NotificationCoordinator;
class UserDefaults;

// The one live owner of the notification preferences. Every write of a
// record (page edits, the water counter, the coordinator's daily reset) is
// saved at once under "notifications.preferences.v1" and reported to the
// coordinator. A stored document that cannot be read loads as the defaults
// and is copied aside into the data folder before the first save replaces
// it. Main thread only.
class NotificationSettingsViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char *storageKey = "notifications.preferences.v1";
    static constexpr double previewFeedbackDuration = 1.8;

    // `presenter` (not owned; it outlives the model) shows the preview.
    NotificationSettingsViewModel(UserDefaults &defaults, InAppNotificationWindowController &presenter,
                                  QObject *parent = nullptr);
    ~NotificationSettingsViewModel() override;

    // Where changes are reported (not owned). The coordinator reads this
    // model, so its owner hands it over once both are made; until then a
    // change is only saved.
    void setCoordinator(NotificationCoordinator *coordinator) { m_coordinator = coordinator; }
    // Where a change that cannot be saved is reported; by default the
    // shared diagnostics store.
    void setDiagnostics(AppDiagnosticStore *diagnostics) { m_diagnostics = diagnostics; }

    const WeatherNotificationSettings &weather() const { return m_weather; }
    const DeviceNotificationSettings &device() const { return m_device; }
    const DailyCareNotificationSettings &dailyCare() const { return m_dailyCare; }
    // Each write saves and notifies, also when the value did not change.
    void setWeather(const WeatherNotificationSettings &weather);
    void setDevice(const DeviceNotificationSettings &device);
    void setDailyCare(const DailyCareNotificationSettings &dailyCare);

    bool didSendPreview() const { return m_didSendPreview; }
    // The daily cup goal; 8 when the goal text is not "<n> 杯".
    qint64 waterGoalCount() const;

    // All three records back to their defaults, with one save.
    void reset();
    // Shows the sample weather banner; the sent state lasts 1.8 s after the
    // last press.
    void previewNotification();
    // Ends the sent state at once (the page went away).
    void cancelTransientTasks();
    void toggleSevereWeather(const QString &option);
    void toggleRainTrigger(const QString &option);
    void incrementWaterProgress();
    void decrementWaterProgress();
    void resetWaterProgress();
    // Starts the coordinator when needed and has it re-read the preferences.
    void activateCoordinator();

    // Where an unreadable stored document was copied, once it was.
    QString damagedDocumentCopyPath() const { return m_damagedCopyPath; }

signals:
    void weatherChanged();
    void deviceChanged();
    void dailyCareChanged();
    void didSendPreviewChanged(bool sent);
    // After reset(): the page animates the change.
    void didReset();

private:
    void changed();
    void persistAndApply();
    void setDidSendPreview(bool sent);

    UserDefaults &m_defaults;
    InAppNotificationWindowController &m_presenter;
    WeatherNotificationSettings m_weather;
    DeviceNotificationSettings m_device;
    DailyCareNotificationSettings m_dailyCare;
    bool m_didSendPreview = false;
    bool m_isLoading = true;
    TaskSlot m_previewFeedback;
    std::optional<QByteArray> m_damagedDocument;
    QString m_damagedCopyPath;
    bool m_toldNotSaved = false;
    AppDiagnosticStore *m_diagnostics = nullptr;
    NotificationCoordinator *m_coordinator = nullptr;
};
