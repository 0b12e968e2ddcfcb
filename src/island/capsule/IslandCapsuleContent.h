#pragma once

#include "island/capsule/CompactCapsuleContentView.h"

class BatteryProvider;
class DeviceInfoProvider;
class IslandSettings;
class IslandViewModel;
class SystemStatusProvider;

// The island's capsule content, wired: a content view that follows the view
// model's capsule mode and notch geometry, with a side status (owned by the
// view) that follows the settings' side icons and the snapshots of the given
// providers. The playback and the weather are handed to
// `view->sideStatus()` by the caller (`setPlayback`, `setWeather`).
namespace IslandCapsuleContent {

struct Providers {
    BatteryProvider *battery = nullptr;
    SystemStatusProvider *systemStatus = nullptr;
    DeviceInfoProvider *deviceInfo = nullptr;
};

// Everything given must outlive the view.
CompactCapsuleContentView *make(IslandViewModel &viewModel, IslandSettings &settings, const Providers &providers,
                                QWidget *parent = nullptr);

} // namespace IslandCapsuleContent
