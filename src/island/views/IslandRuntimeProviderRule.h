#pragma once

#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "status/DeviceInfoProvider.h"

#include <QList>
#include <QSet>

#include <optional>

// The one rule that decides which live services run for the island: the
// weather, the device readings (with the exact set of metrics), the battery,
// the output device's mute state, the foreground application and now
// playing. It is a pure decision over the settings, the two chosen side
// icons, whether the open island is active and which home cards are visible
// in its row; the island's root view carries the decision out.
namespace IslandRuntimeProviderRule {

struct Inputs {
    bool liveServicesEnabled = true;
    bool isIslandEnabled = true;
    bool showCustomCompactIcons = false;
    // The chosen side icons as stored (the rule resolves them itself).
    SettingsHomeSideIcon leftSideIcon = SettingsHomeSideIcon::none;
    SettingsHomeSideIcon rightSideIcon = SettingsHomeSideIcon::none;
    bool isExpandedRuntimeActive = false;
    bool showWeatherModule = false;
    bool showDeviceInfoModule = false;
    bool showMediaModule = false;
    bool showMusicLyrics = false;
    bool showDesktopLyrics = false;
    bool foregroundAppLinkEnabled = false;
    // The weather and device cards inside view in the row.
    QSet<IslandPanelModule> visibleHomeModules;
};

// How the weather service is started.
struct WeatherStart {
    double autoRefreshInterval = 900;
    bool reuseRecentSnapshot = false;
    friend bool operator==(const WeatherStart &, const WeatherStart &) = default;
};

enum class Action {
    nothing,        // live services are off: nothing is started or stopped
    stopEverything, // the island is off
    apply,          // bring every service in line with the plan below
};

struct Plan {
    Action action = Action::nothing;
    std::optional<WeatherStart> weather; // absent: stop
    DeviceInfoMetrics deviceMetrics;     // empty: stop
    bool battery = false;
    bool mute = false;
    bool foregroundApp = false;
    bool nowPlaying = false;

    friend bool operator==(const Plan &, const Plan &) = default;
};

// The resolved side icon: `none` while custom side icons are off.
SettingsHomeSideIcon resolvedSideIcon(SettingsHomeSideIcon icon, bool showCustomCompactIcons);

// The side-icon list: empty while custom side icons are off, else the
// resolved left and right icons (duplicates kept).
QList<SettingsHomeSideIcon> sideIconList(const Inputs &inputs);

// What a side icon needs.
bool needsWeather(SettingsHomeSideIcon icon);
std::optional<DeviceInfoMetric> deviceMetric(SettingsHomeSideIcon icon);

// The metrics the device card asks for: processor, memory and disk.
inline constexpr quint8 deviceCardMetrics = 7;

Plan decide(const Inputs &inputs);

} // namespace IslandRuntimeProviderRule
