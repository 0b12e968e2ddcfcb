#include "foundation/Scheduler.h"
#include "platform/linux/ProcSystemCounters.h"
#include "status/DeviceInfoProvider.h"
#include "status/SideStatusIcons.h"

#include <benchmark/benchmark.h>

namespace {

// One sample pass over the real system with every metric and a baseline from
// the previous pass, as the 3-second timer runs it (the disk is read only
// when forced, once a minute).
void BM_DeviceSamplePass(benchmark::State &state)
{
    const ProcSystemCounters counters;
    const DeviceInfoMetrics all = DeviceInfoMetric::cpu | DeviceInfoMetric::memory | DeviceInfoMetric::disk
        | DeviceInfoMetric::network;
    const bool forceDisk = state.range(0) != 0;
    DeviceInfoSampleResult previous = DeviceInfoProvider::samplePass(counters, {}, {}, all, 0, true);
    double now = 3;
    for (auto _ : state) {
        DeviceInfoSampleResult result =
            DeviceInfoProvider::samplePass(counters, previous.snapshot, previous.state, all, now, forceDisk);
        benchmark::DoNotOptimize(result.snapshot.cpuPercent);
        previous = std::move(result);
        now += 3;
    }
}
BENCHMARK(BM_DeviceSamplePass)->Arg(0)->Arg(1)->ArgName("disk");

// Every side icon's status text once, as the capsule and the settings page
// ask for them on a redraw.
void BM_EverySideIconText(benchmark::State &state)
{
    SideStatusContext context;
    context.playback.appName = QStringLiteral("Music");
    context.playback.title = QStringLiteral("Song");
    context.playback.isLive = true;
    context.weather.temperature = 23.4;
    context.weather.windSpeed = 11;
    context.weather.humidity = 90;
    context.weather.symbolName = QStringLiteral("cloud.rain.fill");
    context.weather.dailyForecasts = {{"2026-03-02", "今天", "cloud.rain.fill", "12/20°"}};
    context.deviceInfo.cpuPercent = 42;
    context.deviceInfo.uploadBytesPerSecond = 4000;
    context.deviceInfo.downloadBytesPerSecond = 1'500'000;
    context.battery.percent = 90;
    const QList<SettingsHomeSideIcon> icons = allCases<SettingsHomeSideIcon>();
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        const StatusCalendar calendar = StatusCalendar::current();
        for (SettingsHomeSideIcon icon : icons) {
            QString text = SideIcons::statusText(icon, now, context, calendar);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * icons.size());
}
BENCHMARK(BM_EverySideIconText);

} // namespace
