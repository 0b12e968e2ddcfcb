#pragma once

#include "core/settings/SettingsHomeSideIcon.h"
#include "foundation/Scheduler.h"
#include "status/CompactCapsuleContentLayout.h"
#include "status/SideStatusContext.h"
#include "status/SideStatusIcons.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class BatteryProvider;
class DeviceInfoProvider;
class IslandSettings;
class SystemStatusProvider;

// What one side of the collapsed capsule shows, ready to paint: the icon's
// symbol, colour and status text, and the extras of the meter and network
// variants. Compared field by field.
struct CapsuleSideContent {
    SettingsHomeSideIcon icon = SettingsHomeSideIcon::none;
    // The variant drawn in a side zone beside the camera (`clear` for `none`,
    // and for `mute` while the sound is on).
    CompactCapsuleContentLayout::SideStatusContent zoneContent = CompactCapsuleContentLayout::SideStatusContent::clear;
    // Whether the side takes part in the floating pill.
    bool showsOnPill = false;
    QString symbolName;
    QColor accentColor;
    QString statusText;
    // "CPU", "MEM" or "DSK" for the meter variant.
    QString meterLabel;
    // The capsule's own network figures: "1K/s" beside the camera, "1K" on
    // the pill.
    QString uploadText;
    QString downloadText;
    QString pillUploadText;
    QString pillDownloadText;
    // What hovering the side explains (the weather without a place).
    QString toolTip;

    friend bool operator==(const CapsuleSideContent &, const CapsuleSideContent &) = default;
};

// The side-status state of the collapsed capsule: from the two chosen icons
// (the island settings, through the custom-icon switch), the snapshots of the
// status providers it is given and the scheduler's wall clock, it publishes
// what the left and the right side show.
//
// It never starts or stops a provider; it only follows the snapshots they
// publish. Texts that follow the clock are refreshed exactly when their text
// can change (the clock at each minute boundary, dates at midnight, progress
// texts when their percentage turns over), and at least every quarter hour
// while such a text is shown, so a machine that slept or a clock that was set
// catches up. Without such a text nothing is scheduled. While inactive (the
// capsule shows something else) nothing is scheduled either; becoming active
// refreshes at once. Main thread only.
class CapsuleSideStatus : public QObject {
    Q_OBJECT
public:
    explicit CapsuleSideStatus(QObject *parent = nullptr);
    ~CapsuleSideStatus() override;

    // Follows the chosen side icons of `settings` (not owned; nullptr
    // detaches): both are `none` while custom side icons are off.
    void setSettings(IslandSettings *settings);
    // The two icons, for a state without settings (already resolved).
    void setSideIcons(SettingsHomeSideIcon left, SettingsHomeSideIcon right);

    // The providers whose snapshots are shown (not owned; nullptr detaches
    // and keeps the last snapshot).
    void setBatteryProvider(BatteryProvider *provider);
    void setSystemStatusProvider(SystemStatusProvider *provider);
    void setDeviceInfoProvider(DeviceInfoProvider *provider);
    // Values without a provider here.
    void setWeather(const WeatherSnapshot &weather);
    void setPlayback(const PlaybackSnapshot &playback);
    void setMuted(bool muted);
    void setBattery(const BatterySnapshot &battery);
    void setDeviceInfo(const DeviceInfoSnapshot &deviceInfo);

    // A fixed calendar (time zone and first weekday) instead of the user's
    // current one; absent follows the system.
    void setCalendar(std::optional<StatusCalendar> calendar);

    // Whether the side icons are on screen; only then are clock texts kept
    // current. Starts active.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    SettingsHomeSideIcon leftIcon() const { return m_leftIcon; }
    SettingsHomeSideIcon rightIcon() const { return m_rightIcon; }
    const SideStatusContext &context() const { return m_context; }
    const CapsuleSideContent &left() const { return m_left; }
    const CapsuleSideContent &right() const { return m_right; }
    const CapsuleSideContent &side(CompactCapsuleContentLayout::SideZone zone) const;
    // What the floating pill shows for the two sides.
    CompactCapsuleContentLayout::PillStatusContent pillContent() const;
    // The wall-clock time the texts were computed for.
    QDateTime referenceDate() const { return m_referenceDate; }

    // Recomputes both sides for the current wall clock.
    void refresh();

    // The content of `icon` for `context` at `date`.
    static CapsuleSideContent content(SettingsHomeSideIcon icon, const SideStatusContext &context,
                                      const QDateTime &date, const StatusCalendar &calendar);
    // The icon a side shows for `context`: none for the battery on a
    // machine without one.
    static SettingsHomeSideIcon shownIcon(SettingsHomeSideIcon icon, const SideStatusContext &context);
    // Whether the status text of `icon` follows the clock.
    static bool followsClock(SettingsHomeSideIcon icon);
    // The first moment after `date`, to the millisecond, at which the text
    // of `icon` differs from its text at `date`, looked for up to `horizon`
    // seconds ahead; absent when it does not change within that time. The
    // horizon must be shorter than the time a text takes to come back to an
    // earlier value (an hour for the clock, a day for the others).
    static std::optional<QDateTime> nextTextChange(SettingsHomeSideIcon icon, const SideStatusContext &context,
                                                   const QDateTime &date, const StatusCalendar &calendar,
                                                   double horizon);

    // The longest wait between two refreshes while a clock text is shown.
    static constexpr double catchUpInterval = 15 * 60;

signals:
    // Either side's content changed.
    void contentChanged();

private:
    void applyIcons(SettingsHomeSideIcon left, SettingsHomeSideIcon right);
    void updateFromSettings();
    void contextChanged();
    void recompute();
    void scheduleClockRefresh();
    StatusCalendar calendar() const;

    QPointer<IslandSettings> m_settings;
    QPointer<BatteryProvider> m_battery;
    QPointer<SystemStatusProvider> m_systemStatus;
    QPointer<DeviceInfoProvider> m_deviceInfo;
    QMetaObject::Connection m_batteryConnection;
    QMetaObject::Connection m_systemStatusConnection;
    QMetaObject::Connection m_deviceInfoConnection;
    QList<QMetaObject::Connection> m_settingsConnections;

    SettingsHomeSideIcon m_leftIcon = SettingsHomeSideIcon::none;
    SettingsHomeSideIcon m_rightIcon = SettingsHomeSideIcon::none;
    SideStatusContext m_context;
    std::optional<StatusCalendar> m_calendar;
    bool m_active = true;

    QDateTime m_referenceDate;
    CapsuleSideContent m_left;
    CapsuleSideContent m_right;
    TaskSlot m_clockRefresh;
};
