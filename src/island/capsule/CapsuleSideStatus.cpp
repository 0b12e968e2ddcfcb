/*
 * Turns the two chosen side icons and the latest status snapshots into the two contents that a
 * painter reads. Snapshot setters drop a value equal to the stored one and otherwise go through
 * contextChanged(); changed icons, a calendar and activation go through refresh(), which also sets
 * the clock timer anew. Both paths reach recompute(), which rebuilds left and right for one
 * reading of the scheduler's wall clock and signals only when a side differs. The static functions
 * at the end hold the rules per icon and depend only on their arguments.
 */
#include "island/capsule/CapsuleSideStatus.h"

#include "core/settings/IslandSettings.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/SystemStatusProvider.h"

#include <algorithm>

namespace {

using Icon = SettingsHomeSideIcon;
namespace Layout = CompactCapsuleContentLayout;

} // namespace

CapsuleSideStatus::CapsuleSideStatus(QObject *parent) : QObject(parent)
{
    recompute();
}

CapsuleSideStatus::~CapsuleSideStatus() = default;

// ---------------------------------------------------------------- inputs

void CapsuleSideStatus::setSettings(IslandSettings *settings)
{
    // The old connections go first, so that a former settings object can no longer trigger an
    // update. With nullptr the function ends before reading anything, and the last applied icons
    // stay.
    for (const QMetaObject::Connection &connection : std::as_const(m_settingsConnections))
        disconnect(connection);
    m_settingsConnections.clear();
    m_settings = settings;
    if (!settings)
        return;
    const auto update = [this] { updateFromSettings(); };
    // Each of the three signals leads to reading all three values again, because the switch
    // decides whether the icons count at all.
    m_settingsConnections = {
        connect(&settings->general(), &GeneralSettings::showCustomCompactIconsChanged, this, update),
        connect(&settings->home(), &HomeSettings::compactLeftSideIconChanged, this, update),
        connect(&settings->home(), &HomeSettings::compactRightSideIconChanged, this, update),
    };
    updateFromSettings();
}

void CapsuleSideStatus::updateFromSettings()
{
    // The QPointer turns null when the settings object is destroyed; the icons then keep their
    // last values.
    if (!m_settings)
        return;
    // Every reader of the chosen icons sees `none` while custom icons are off.
    const bool shown = m_settings->general().showCustomCompactIcons();
    applyIcons(shown ? m_settings->home().compactLeftSideIcon() : Icon::none,
               shown ? m_settings->home().compactRightSideIcon() : Icon::none);
}

void CapsuleSideStatus::setSideIcons(SettingsHomeSideIcon left, SettingsHomeSideIcon right)
{
    // With settings attached, this pair lasts only until their next signal, which applies the
    // icons of the settings again.
    applyIcons(left, right);
}

void CapsuleSideStatus::applyIcons(SettingsHomeSideIcon left, SettingsHomeSideIcon right)
{
    if (left == m_leftIcon && right == m_rightIcon)
        return;
    m_leftIcon = left;
    m_rightIcon = right;
    // refresh() rather than contextChanged(): a pending timer was set for the old icons and may be
    // too late, or not needed, for the new ones.
    refresh();
}

void CapsuleSideStatus::setBatteryProvider(BatteryProvider *provider)
{
    // Disconnecting an empty connection does nothing, so the first call needs no special case.
    disconnect(m_batteryConnection);
    m_battery = provider;
    if (!provider)
        return;
    m_batteryConnection = connect(provider, &BatteryProvider::snapshotChanged, this,
                                  [this](const BatterySnapshot &snapshot) { setBattery(snapshot); });
    // The signal reports only later changes, so the present snapshot is fetched once by hand.
    setBattery(provider->snapshot());
}

void CapsuleSideStatus::setSystemStatusProvider(SystemStatusProvider *provider)
{
    disconnect(m_systemStatusConnection);
    m_systemStatus = provider;
    if (!provider)
        return;
    m_systemStatusConnection = connect(provider, &SystemStatusProvider::snapshotChanged, this,
                                       [this](const SystemStatusSnapshot &snapshot) { setMuted(snapshot.isMuted); });
    // Only the mute flag is taken over; snapshots that differ in other fields end at the
    // comparison in setMuted().
    setMuted(provider->snapshot().isMuted);
}

void CapsuleSideStatus::setDeviceInfoProvider(DeviceInfoProvider *provider)
{
    disconnect(m_deviceInfoConnection);
    m_deviceInfo = provider;
    if (!provider)
        return;
    m_deviceInfoConnection = connect(provider, &DeviceInfoProvider::snapshotChanged, this,
                                     [this](const DeviceInfoSnapshot &snapshot) { setDeviceInfo(snapshot); });
    setDeviceInfo(provider->snapshot());
}

void CapsuleSideStatus::setWeather(const WeatherSnapshot &weather)
{
    if (weather == m_context.weather)
        return;
    m_context.weather = weather;
    contextChanged();
}

void CapsuleSideStatus::setPlayback(const PlaybackSnapshot &playback)
{
    if (playback == m_context.playback)
        return;
    m_context.playback = playback;
    contextChanged();
}

void CapsuleSideStatus::setMuted(bool muted)
{
    if (muted == m_context.isMuted)
        return;
    m_context.isMuted = muted;
    contextChanged();
}

void CapsuleSideStatus::setBattery(const BatterySnapshot &battery)
{
    if (battery == m_context.battery)
        return;
    m_context.battery = battery;
    contextChanged();
}

void CapsuleSideStatus::setDeviceInfo(const DeviceInfoSnapshot &deviceInfo)
{
    if (deviceInfo == m_context.deviceInfo)
        return;
    m_context.deviceInfo = deviceInfo;
    contextChanged();
}

void CapsuleSideStatus::setCalendar(std::optional<StatusCalendar> calendar)
{
    m_calendar = std::move(calendar);
    // Another time zone moves the moments at which texts turn over, so the timer is set anew along
    // with the contents.
    refresh();
}

void CapsuleSideStatus::setActive(bool active)
{
    if (active == m_active)
        return;
    // Being inactive stops only the timer. Snapshots still recompute both sides, while a clock
    // text may grow stale until activation refreshes it.
    m_active = active;
    if (active)
        refresh();
    else
        m_clockRefresh.cancel();
}

StatusCalendar CapsuleSideStatus::calendar() const
{
    return m_calendar ? *m_calendar : StatusCalendar::current();
}

// ---------------------------------------------------------------- outputs

const CapsuleSideContent &CapsuleSideStatus::side(CompactCapsuleContentLayout::SideZone zone) const
{
    return zone == Layout::SideZone::left ? m_left : m_right;
}

CompactCapsuleContentLayout::PillStatusContent CapsuleSideStatus::pillContent() const
{
    // The icons pass through shownIcon() here as well, so a battery without a charge counts as
    // `none` on the pill just as it does in content().
    return Layout::pillStatusContent(shownIcon(m_leftIcon, m_context), shownIcon(m_rightIcon, m_context),
                                     m_context.isMuted);
}

void CapsuleSideStatus::refresh()
{
    // The order matters: scheduleClockRefresh() measures its wait from the m_referenceDate that
    // recompute() sets.
    recompute();
    scheduleClockRefresh();
}

void CapsuleSideStatus::contextChanged()
{
    // The snapshots never move the moment a clock text turns over, so a
    // pending clock refresh stays as it is.
    recompute();
    if (!m_clockRefresh.isPending())
        scheduleClockRefresh();
}

void CapsuleSideStatus::recompute()
{
    const StatusCalendar cal = calendar();
    // Both sides use this one moment, so their texts cannot straddle a minute or midnight. It is
    // stored even when no content changes.
    m_referenceDate = Scheduler::instance().wallClock();
    CapsuleSideContent left = content(m_leftIcon, m_context, m_referenceDate, cal);
    CapsuleSideContent right = content(m_rightIcon, m_context, m_referenceDate, cal);
    if (left == m_left && right == m_right)
        return;
    // Both sides are stored before the signal, so a slot that reads them sees the new pair.
    m_left = std::move(left);
    m_right = std::move(right);
    emit contentChanged();
}

void CapsuleSideStatus::scheduleClockRefresh()
{
    if (!m_active || (!followsClock(m_leftIcon) && !followsClock(m_rightIcon))) {
        m_clockRefresh.cancel();
        return;
    }
    const StatusCalendar cal = calendar();
    // Starts at the longest wait, 900 s, and drops to the nearest change. At 10:07:30 a clock
    // showing minutes gives 30 s, while a date at noon leaves 900 s.
    double wait = catchUpInterval;
    for (Icon icon : {m_leftIcon, m_rightIcon}) {
        if (!followsClock(icon))
            continue;
        if (const auto change = nextTextChange(icon, m_context, m_referenceDate, cal, catchUpInterval))
            wait = std::min(wait, double(m_referenceDate.msecsTo(*change)) / 1000.0);
    }
    // The task runs refresh(), which ends here again, so each run arms the next one.
    m_clockRefresh.set(Scheduler::instance().after(wait, this, [this] { refresh(); }));
}

// ---------------------------------------------------------------- rules

CapsuleSideContent CapsuleSideStatus::content(SettingsHomeSideIcon icon, const SideStatusContext &context,
                                              const QDateTime &date, const StatusCalendar &calendar)
{
    // The recursion is one step deep: only the battery is ever replaced, and by `none`, which
    // shownIcon() returns unchanged.
    if (shownIcon(icon, context) != icon) {
        // Shown as an empty side, still standing for the chosen icon.
        CapsuleSideContent hidden = content(shownIcon(icon, context), context, date, calendar);
        hidden.icon = icon;
        hidden.accentColor = SideIcons::accentColor(icon);
        return hidden;
    }
    CapsuleSideContent c;
    c.icon = icon;
    c.zoneContent = Layout::sideStatusContent(icon, context.isMuted);
    c.showsOnPill = Layout::isShownOnPill(icon, context.isMuted);
    c.symbolName = SideIcons::icon(icon, context);
    c.accentColor = SideIcons::accentColor(icon);
    c.statusText = SideIcons::statusText(icon, date, context, calendar);
    c.meterLabel = Layout::meterLabel(icon);
    if (icon == Icon::weather && context.weather.hasNoPlace && !context.weather.isLive) {
        // No place yet: say so, and how to set one, rather than "?" and "--°".
        // The advice is the weather card's for this state: without a location
        // service on this system it names only the place set by hand.
        c.symbolName = QStringLiteral("location.slash.fill");
        c.statusText = QStringLiteral("无地点");
        c.toolTip = context.weather.detail.isEmpty() ? QString::fromUtf8(WeatherSnapshot::noPlaceAdvice)
                                                     : context.weather.detail;
    }
    if (icon == Icon::network) {
        const quint64 up = context.deviceInfo.uploadBytesPerSecond;
        const quint64 down = context.deviceInfo.downloadBytesPerSecond;
        // Only the formatted texts are kept, not the rates, so a change too small to alter a text
        // leaves the content equal and sends no signal.
        c.uploadText = Layout::compactShortSpeedText(up, Layout::SpeedTextStyle::sideZone);
        c.downloadText = Layout::compactShortSpeedText(down, Layout::SpeedTextStyle::sideZone);
        c.pillUploadText = Layout::compactShortSpeedText(up, Layout::SpeedTextStyle::pill);
        c.pillDownloadText = Layout::compactShortSpeedText(down, Layout::SpeedTextStyle::pill);
    }
    return c;
}

SettingsHomeSideIcon CapsuleSideStatus::shownIcon(SettingsHomeSideIcon icon, const SideStatusContext &context)
{
    if (icon == Icon::battery && !context.battery.percent)
        return Icon::none; // no power source reports a charge: no battery to show
    return icon;
}

bool CapsuleSideStatus::followsClock(SettingsHomeSideIcon icon)
{
    // An icon whose text depends on the date must be listed here; otherwise no timer runs for it
    // and its text moves on only when something else recomputes.
    switch (icon) {
    case Icon::date:
    case Icon::lunar:
    case Icon::calendar:
    case Icon::clock:
    case Icon::weekday:
    case Icon::dayProgress:
    case Icon::weekProgress:
    case Icon::monthProgress:
    case Icon::quarterProgress:
    case Icon::yearProgress:
        return true;
    default:
        return false;
    }
}

std::optional<QDateTime> CapsuleSideStatus::nextTextChange(SettingsHomeSideIcon icon,
                                                           const SideStatusContext &context,
                                                           const QDateTime &date, const StatusCalendar &calendar,
                                                           double horizon)
{
    // Written as a negation so that a NaN horizon is turned away too.
    if (!date.isValid() || !(horizon > 0))
        return std::nullopt;
    const auto textAt = [&](qint64 offsetMs) {
        return SideIcons::statusText(icon, date.addMSecs(offsetMs), context, calendar);
    };
    const QString current = textAt(0);
    qint64 unchanged = 0;
    // The cap of 400 days keeps the conversion to whole milliseconds in range, even for an
    // infinite horizon.
    qint64 changed = qint64(std::min(horizon, 400.0 * 86400.0) * 1000.0);
    if (textAt(changed) == current)
        return std::nullopt;
    // A clock text never comes back to an earlier value within the horizon
    // (at most a quarter hour), so the first change is found by halving.
    while (changed - unchanged > 1) {
        // Throughout, the text at `unchanged` equals the current one and the text at `changed`
        // differs. From 10:07:30.000 with 900000 ms, the first middle is 450000 (10:15), which
        // differs and becomes `changed`; the search ends at 29999 and 30000, which gives
        // 10:08:00.000.
        const qint64 middle = unchanged + (changed - unchanged) / 2;
        if (textAt(middle) == current)
            unchanged = middle;
        else
            changed = middle;
    }
    return date.addMSecs(changed);
}
