#pragma once

#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/WeatherSnapshot.h"

#include <QString>

// What the side icons read of the current playback: the player's name, the
// track title and whether a player reported it. The island fills it from the
// published playback snapshot.
struct SideStatusPlayback {
    QString appName = QStringLiteral("Media");
    QString title = QStringLiteral("暂无播放");
    bool isLive = false;

    // The value while nothing plays.
    static SideStatusPlayback idle() { return {}; }
    // The title of the idle value.
    static QString idleTitle() { return QStringLiteral("暂无播放"); }

    friend bool operator==(const SideStatusPlayback &, const SideStatusPlayback &) = default;
};

// The live data that a side icon renders.
struct SideStatusContext {
    SideStatusPlayback playback;
    WeatherSnapshot weather;
    DeviceInfoSnapshot deviceInfo;
    BatterySnapshot battery;
    bool isMuted = false;

    friend bool operator==(const SideStatusContext &, const SideStatusContext &) = default;
};
