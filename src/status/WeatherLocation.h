#pragma once

#include "platform/LocationSource.h"

#include <QString>

#include <optional>

class UserDefaults;

// Where the weather may come from besides a fresh fix: the fix stored from
// an earlier run, and a place the user set by hand. Plain rules over the
// defaults; main thread only.
namespace WeatherLocation {

inline constexpr const char *latitudeKey = "weather.lastLocation.latitude";
inline constexpr const char *longitudeKey = "weather.lastLocation.longitude";
inline constexpr const char *accuracyKey = "weather.lastLocation.horizontalAccuracy";
inline constexpr const char *timestampKey = "weather.lastLocation.timestamp";
inline constexpr const char *manualPlaceKey = "location.manual";

// A stored fix older than this (seconds) is not used.
inline constexpr double storedFixLifetime = 2'592'000;
// The source's own last fix is used up to this age (seconds).
inline constexpr double lastFixLifetime = 86'400;
// Coarsest accuracy a fix may have to be used, in metres.
inline constexpr double maximumAccuracy = 50'000;

// A valid coordinate and an accuracy between 0 and 50 km.
bool isUsable(const LocationFix &fix);
// Great-circle distance in metres.
double distance(const LocationFix &a, const LocationFix &b);

// The stored fix when all of latitude, longitude and time stamp are there,
// it is at most 30 days older than `now` (seconds since 1970; a time in the
// future passes) and it is usable. A missing or negative accuracy is 0.
std::optional<LocationFix> storedFix(const UserDefaults &defaults, double now);
void storeFix(UserDefaults &defaults, const LocationFix &fix);

// A place the user chose: used when the system cannot locate.
struct ManualPlace {
    QString name;
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const ManualPlace &, const ManualPlace &) = default;
};

// The place under "location.manual" (a dictionary of "name", "latitude",
// "longitude"), when it holds a valid coordinate.
std::optional<ManualPlace> manualPlace(const UserDefaults &defaults);
// Stores the place, or removes it when absent.
void setManualPlace(UserDefaults &defaults, const std::optional<ManualPlace> &place);

} // namespace WeatherLocation
