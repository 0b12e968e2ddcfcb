#pragma once

#include <QString>

// The application's identity and its per-user folders.
namespace AppIdentity {
inline constexpr const char *applicationId = "com.personal.Tarrowin";
inline constexpr const char *displayName = "Tarrowin";

// $XDG_CONFIG_HOME/com.personal.Tarrowin (the user defaults live here).
QString configDirectory();
// $XDG_DATA_HOME/com.personal.Tarrowin (the application's support folder).
QString dataDirectory();
// $XDG_CONFIG_HOME (~/.config when unset or relative).
QString xdgConfigHome();
// $XDG_DATA_HOME (~/.local/share when unset or relative).
QString xdgDataHome();
} // namespace AppIdentity
