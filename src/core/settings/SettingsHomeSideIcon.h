#pragma once

#include "core/settings/SettingsEnums.h"

// The side-status icons of the capsule, in this order. The raw value is the
// case name; IslandSettings stores it for the left and the right side. `none`
// means no icon on that side.
enum class SettingsHomeSideIcon {
    weather,
    battery,
    wind,
    windDirection,
    sunrise,
    sunset,
    date,
    lunar,
    calendar,
    clock,
    weekday,
    temperatureRange,
    humidity,
    music,
    network,
    dayProgress,
    weekProgress,
    monthProgress,
    quarterProgress,
    yearProgress,
    cpu,
    memory,
    disk,
    mute,
    none,
};

TARROWIN_TEXT_ENUM_TRAITS(SettingsHomeSideIcon, {E::weather, "weather"}, {E::battery, "battery"}, {E::wind, "wind"},
                          {E::windDirection, "windDirection"}, {E::sunrise, "sunrise"}, {E::sunset, "sunset"},
                          {E::date, "date"}, {E::lunar, "lunar"}, {E::calendar, "calendar"}, {E::clock, "clock"},
                          {E::weekday, "weekday"}, {E::temperatureRange, "temperatureRange"},
                          {E::humidity, "humidity"}, {E::music, "music"}, {E::network, "network"},
                          {E::dayProgress, "dayProgress"}, {E::weekProgress, "weekProgress"},
                          {E::monthProgress, "monthProgress"}, {E::quarterProgress, "quarterProgress"},
                          {E::yearProgress, "yearProgress"}, {E::cpu, "cpu"}, {E::memory, "memory"},
                          {E::disk, "disk"}, {E::mute, "mute"}, {E::none, "none"})

namespace SideIcons {
// The fallbacks of the two sides.
inline constexpr SettingsHomeSideIcon leftFallback = SettingsHomeSideIcon::weather;
inline constexpr SettingsHomeSideIcon rightFallback = SettingsHomeSideIcon::battery;

// Whether the island accepts the icon on a side: every icon except
// `calendar` and `mute`.
constexpr bool isIslandSupported(SettingsHomeSideIcon icon)
{
    return icon != SettingsHomeSideIcon::calendar && icon != SettingsHomeSideIcon::mute;
}

// The icon itself when the island accepts it, else `fallback`.
constexpr SettingsHomeSideIcon accepted(SettingsHomeSideIcon icon, SettingsHomeSideIcon fallback)
{
    return isIslandSupported(icon) ? icon : fallback;
}

// The icon a stored text gives: an unknown text or an icon the island does
// not accept gives `fallback`.
inline SettingsHomeSideIcon fromStored(QStringView raw, SettingsHomeSideIcon fallback)
{
    return accepted(fromRaw<SettingsHomeSideIcon>(raw).value_or(fallback), fallback);
}
} // namespace SideIcons
