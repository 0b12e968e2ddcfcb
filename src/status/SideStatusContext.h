/*
 * Gathers the playback, weather, device, battery and mute readings into one value whose default
 * equality compares member by member, so a change in one reading makes two contexts differ.
 */
#pragma once

#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/WeatherSnapshot.h"

#include "core/playback/PlaybackSnapshot.h"

#include <QString>

// The live data that a side icon renders.
struct SideStatusContext {
    PlaybackSnapshot playback = PlaybackSnapshot::idle();
    WeatherSnapshot weather;
    DeviceInfoSnapshot deviceInfo;
    BatterySnapshot battery;
    bool isMuted = false;

    friend bool operator==(const SideStatusContext &, const SideStatusContext &) = default;
};
