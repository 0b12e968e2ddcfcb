#pragma once

#include <QString>

// The object paths and interfaces of the GeoClue2 location service, for its
// client and the test service.
namespace GeoClueNames {
inline const QString rootPath = QStringLiteral("/org/freedesktop/GeoClue2");
inline const QString managerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
inline const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
inline const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
inline const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
} // namespace GeoClueNames
