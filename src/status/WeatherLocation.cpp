/*
 * Judges whether a position can be used, measures the distance between two, and keeps two of them
 * in the user defaults: the last located fix as four separate numbers, and the hand-set place as
 * one dictionary. Both readers check the coordinate again on the way out, so a damaged entry comes
 * back as nothing rather than as a position. The writers store what they are given, so a caller
 * that wants only usable fixes kept must test them first.
 */
#include "status/WeatherLocation.h"

#include "foundation/UserDefaults.h"

#include <QVariantMap>

#include <cmath>
#include <numbers>

namespace WeatherLocation {

namespace {
bool validCoordinate(double latitude, double longitude)
{
    // The limits themselves count as valid, so a pole or the 180° meridian passes.
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90
        && std::abs(longitude) <= 180;
}
} // namespace

bool isUsable(const LocationFix &fix)
{
    return validCoordinate(fix.latitude, fix.longitude) && fix.horizontalAccuracy >= 0
        && fix.horizontalAccuracy <= maximumAccuracy;
}

double distance(const LocationFix &a, const LocationFix &b)
{
    constexpr double earthRadius = 6'371'008.8;
    constexpr double radians = std::numbers::pi / 180.0;
    const double dLat = (b.latitude - a.latitude) * radians;
    const double dLon = (b.longitude - a.longitude) * radians;
    // Haversine formula. For two points one degree of latitude apart on one meridian the second
    // term is 0, and the result is about 111,195 m.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(a.latitude * radians) * std::cos(b.latitude * radians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // For nearly opposite points rounding can lift the root just above 1, where asin would give
    // NaN; hence the cap.
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::optional<LocationFix> storedFix(const UserDefaults &defaults, double now)
{
    const auto latitude = defaults.doubleValue(QString::fromLatin1(latitudeKey));
    const auto longitude = defaults.doubleValue(QString::fromLatin1(longitudeKey));
    const auto timestamp = defaults.doubleValue(QString::fromLatin1(timestampKey));
    if (!latitude || !longitude || !timestamp || !std::isfinite(*timestamp))
        return std::nullopt;
    if (now - *timestamp > storedFixLifetime)
        return std::nullopt;
    LocationFix fix{*latitude, *longitude};
    const auto accuracy = defaults.doubleValue(QString::fromLatin1(accuracyKey));
    fix.horizontalAccuracy = accuracy && *accuracy >= 0 ? *accuracy : 0;
    fix.timestamp = *timestamp;
    // Checked after the accuracy has its default: a missing accuracy passes as 0, a stored 60,000
    // m drops the fix.
    if (!isUsable(fix))
        return std::nullopt;
    return fix;
}

void storeFix(UserDefaults &defaults, const LocationFix &fix)
{
    defaults.setDouble(QString::fromLatin1(latitudeKey), fix.latitude);
    defaults.setDouble(QString::fromLatin1(longitudeKey), fix.longitude);
    defaults.setDouble(QString::fromLatin1(accuracyKey), fix.horizontalAccuracy);
    // A fix without a time is written as 1970, which storedFix() then finds too old under any
    // present-day clock.
    defaults.setDouble(QString::fromLatin1(timestampKey), fix.timestamp.value_or(0));
}

std::optional<ManualPlace> manualPlace(const UserDefaults &defaults)
{
    const auto stored = defaults.dictionaryValue(QString::fromLatin1(manualPlaceKey));
    if (!stored)
        return std::nullopt;
    // The flags tell a missing or non-numeric entry from a real 0; without them it would read as
    // the valid coordinate 0, 0.
    bool latOk = false;
    bool lonOk = false;
    ManualPlace place;
    place.name = stored->value(QStringLiteral("name")).toString();
    place.latitude = stored->value(QStringLiteral("latitude")).toDouble(&latOk);
    place.longitude = stored->value(QStringLiteral("longitude")).toDouble(&lonOk);
    if (!latOk || !lonOk || !validCoordinate(place.latitude, place.longitude))
        return std::nullopt;
    return place;
}

void setManualPlace(UserDefaults &defaults, const std::optional<ManualPlace> &place)
{
    if (!place) {
        defaults.remove(QString::fromLatin1(manualPlaceKey));
        return;
    }
    defaults.setDictionary(QString::fromLatin1(manualPlaceKey),
                           QVariantMap{{QStringLiteral("name"), place->name},
                                       {QStringLiteral("latitude"), place->latitude},
                                       {QStringLiteral("longitude"), place->longitude}});
}

} // namespace WeatherLocation
