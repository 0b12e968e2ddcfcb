/*
 * Turns the settings, the two side icons and the open island's state into a plan of services to
 * run, and touches no service itself. The action is settled first, and only an enabled island with
 * live services gets its demands worked out. The icon list is empty while custom icons are off, so
 * demands from icons vanish together, leaving those of cards and settings.
 */
#include "island/views/IslandRuntimeProviderRule.h"

#include <algorithm>

namespace IslandRuntimeProviderRule {

SettingsHomeSideIcon resolvedSideIcon(SettingsHomeSideIcon icon, bool showCustomCompactIcons)
{
    return showCustomCompactIcons ? icon : SettingsHomeSideIcon::none;
}

QList<SettingsHomeSideIcon> sideIconList(const Inputs &in)
{
    if (!in.showCustomCompactIcons)
        return {};
    // The same icon on both sides is harmless: the list is only searched for a match or merged
    // into a set of metrics.
    return {resolvedSideIcon(in.leftSideIcon, true), resolvedSideIcon(in.rightSideIcon, true)};
}

bool needsWeather(SettingsHomeSideIcon icon)
{
    switch (icon) {
    case SettingsHomeSideIcon::weather:
    case SettingsHomeSideIcon::wind:
    case SettingsHomeSideIcon::temperatureRange:
    case SettingsHomeSideIcon::humidity:
        return true;
    default:
        return false;
    }
}

std::optional<DeviceInfoMetric> deviceMetric(SettingsHomeSideIcon icon)
{
    switch (icon) {
    case SettingsHomeSideIcon::cpu: return DeviceInfoMetric::cpu;
    case SettingsHomeSideIcon::memory: return DeviceInfoMetric::memory;
    case SettingsHomeSideIcon::disk: return DeviceInfoMetric::disk;
    case SettingsHomeSideIcon::network: return DeviceInfoMetric::network;
    default: return std::nullopt;
    }
}

Plan decide(const Inputs &in)
{
    Plan plan;
    // Tested before the island's own switch, so an island that is off without live services still
    // yields `nothing`, not `stopEverything`.
    if (!in.liveServicesEnabled)
        return plan;
    if (!in.isIslandEnabled) {
        plan.action = Action::stopEverything;
        return plan;
    }
    plan.action = Action::apply;

    const QList<SettingsHomeSideIcon> icons = sideIconList(in);
    const bool active = in.isExpandedRuntimeActive;
    auto anyIcon = [&icons](auto predicate) {
        return std::any_of(icons.begin(), icons.end(), predicate);
    };

    // An icon outranks the card: with both wanting weather the plan is {900, false}, and the card
    // alone gives {900, true}.
    if (anyIcon(needsWeather))
        plan.weather = WeatherStart{900, false};
    else if (active && in.showWeatherModule && in.visibleHomeModules.contains(IslandPanelModule::weather))
        plan.weather = WeatherStart{900, true};

    if (active && in.showDeviceInfoModule && in.visibleHomeModules.contains(IslandPanelModule::deviceInfo))
        plan.deviceMetrics = DeviceInfoMetrics(DeviceInfoMetric::cpu) | DeviceInfoMetric::memory | DeviceInfoMetric::disk;
    // Icon metrics add to the card's, so a visible card plus a network icon gives cpu, memory,
    // disk and network.
    for (SettingsHomeSideIcon icon : icons) {
        if (const std::optional<DeviceInfoMetric> metric = deviceMetric(icon))
            plan.deviceMetrics |= *metric;
    }

    plan.battery = anyIcon([](SettingsHomeSideIcon i) { return i == SettingsHomeSideIcon::battery; });
    plan.mute = anyIcon([](SettingsHomeSideIcon i) { return i == SettingsHomeSideIcon::mute; });
    plan.foregroundApp = in.foregroundAppLinkEnabled;
    // The media card's place in the row is not consulted; being switched on in an active island is
    // enough.
    plan.nowPlaying = (active && in.showMediaModule) || in.showMusicLyrics || in.showDesktopLyrics
                      || anyIcon([](SettingsHomeSideIcon i) { return i == SettingsHomeSideIcon::music; });
    return plan;
}

} // namespace IslandRuntimeProviderRule
