#pragma once

#include "status/SideStatusContext.h"

// The fixed sample readings of the settings window's home page: light rain
// in Shanghai at 23°, a busy machine, a battery at 90 % and not charging.
namespace SettingsPreviewSamples {
const SideStatusContext &sideStatusContext();
}
