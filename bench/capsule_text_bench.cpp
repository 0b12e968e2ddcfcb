#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleContentView.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using Icon = SettingsHomeSideIcon;

// Finding when a clock text next turns over, as the side status does after
// every change of a clock text (the clock each minute, the rest rarely).
void BM_NextClockTextChange(benchmark::State &state)
{
    const Icon icon = static_cast<Icon>(state.range(0));
    const SideStatusContext context;
    const StatusCalendar calendar = StatusCalendar::current();
    QDateTime date = QDateTime::currentDateTime();
    for (auto _ : state) {
        auto change = CapsuleSideStatus::nextTextChange(icon, context, date, calendar,
                                                        CapsuleSideStatus::catchUpInterval);
        benchmark::DoNotOptimize(change);
        date = date.addSecs(7);
    }
    state.SetLabel(toRaw(icon).toStdString());
}
BENCHMARK(BM_NextClockTextChange)
    ->Arg(int(Icon::clock))
    ->Arg(int(Icon::dayProgress))
    ->Arg(int(Icon::lunar))
    ->Arg(int(Icon::yearProgress));

// One redraw of the collapsed capsule with two side icons, beside a camera
// (0) and on the floating pill (1), at density 2.
void BM_PaintStatusCapsule(benchmark::State &state)
{
    const bool pill = state.range(0) != 0;
    NotchGeometry geometry;
    geometry.hasNotch = !pill;
    geometry.cameraZoneWidth = pill ? 0 : 185;
    geometry.sideWidth = pill ? 92 : 44;
    geometry.totalWidth = pill ? 184 : 273;
    geometry.height = pill ? 22 : 32;
    geometry.usesFloatingPillShell = pill;

    CapsuleSideStatus status;
    status.setSideIcons(Icon::cpu, Icon::clock);
    DeviceInfoSnapshot device;
    device.cpuPercent = 42;
    status.setDeviceInfo(device);
    CompactCapsuleContentView view(&status);
    view.setNotchGeometry(geometry);
    view.setMode(CompactCapsuleContentMode::status);
    view.resize(int(geometry.totalWidth), int(geometry.height));
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(pill ? "pill" : "side zones");
}
BENCHMARK(BM_PaintStatusCapsule)->Arg(0)->Arg(1);

} // namespace
