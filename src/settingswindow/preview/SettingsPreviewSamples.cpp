/*
 * Builds one complete status context from constants and returns it by const reference, so callers
 * share a single object that they can read but not change. A later call builds nothing.
 */
#include "settingswindow/preview/SettingsPreviewSamples.h"

namespace SettingsPreviewSamples {

const SideStatusContext &sideStatusContext()
{
    // The lambda runs at the first call. C++ lets exactly one thread initialise a local static
    // while others wait, and the object then lives until the program's statics are destroyed.
    static const SideStatusContext context = [] {
        SideStatusContext c;
        c.playback = PlaybackSnapshot::idle();
        c.weather.temperature = 23;
        c.weather.apparentTemperature = 22;
        c.weather.humidity = 90;
        c.weather.windSpeed = 11;
        c.weather.condition = QStringLiteral("小雨");
        c.weather.locationName = QStringLiteral("上海市");
        c.weather.symbolName = QStringLiteral("cloud.rain.fill");
        c.weather.detail = QStringLiteral("静态预览");
        c.weather.dailyForecasts = {{QStringLiteral("preview"), QStringLiteral("今天"),
                                     QStringLiteral("cloud.rain.fill"), QStringLiteral("22°/24°")}};
        c.weather.isLive = false;
        c.deviceInfo.cpuPercent = 42;
        c.deviceInfo.memoryPercent = 82;
        c.deviceInfo.diskPercent = 48;
        c.deviceInfo.usedDiskText = QStringLiteral("239G");
        c.deviceInfo.totalDiskText = QStringLiteral("494G");
        c.deviceInfo.uploadBytesPerSecond = 4000;
        c.deviceInfo.downloadBytesPerSecond = 9000;
        c.battery.percent = 90;
        c.battery.isCharging = false;
        c.isMuted = false;
        return c;
    }();
    return context;
}

} // namespace SettingsPreviewSamples
