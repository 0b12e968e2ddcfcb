#pragma once

#include "core/settings/SettingsEnums.h"

// The module cards of the expanded island, in declaration order. The card
// order is stored as a list of these raw texts.
enum class IslandPanelModule { weather, todo, media, quickApps, shortcuts, imageCard, deviceInfo, mirror };

TARROWIN_TEXT_ENUM_TRAITS(IslandPanelModule, {E::weather, "weather"}, {E::todo, "todo"}, {E::media, "media"},
                          {E::quickApps, "quickApps"}, {E::shortcuts, "shortcuts"}, {E::imageCard, "imageCard"},
                          {E::deviceInfo, "deviceInfo"}, {E::mirror, "mirror"})
