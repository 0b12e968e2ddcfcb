#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "foundation/Scheduler.h"
#include "foundation/ShownTextCap.h"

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

// One redraw of the floating lyrics pill showing a track's names (no lyrics)
// as a layout pass sets them again, at density 2: the title as cut where it
// enters (1024 characters) and one of 3 MB that reached the view uncut. The
// names are compared loosely and elided once per change, so neither pays per
// paint for its length.
void BM_PaintPillWithLongTitle(benchmark::State &state)
{
    VirtualScheduler clock;
    CompactLyricsPillView view;
    view.resize(314, 32);
    PlaybackSnapshot snapshot = PlaybackSnapshot::idle();
    snapshot.state = PlaybackState::paused;
    snapshot.isLive = true;
    snapshot.title = QString(qsizetype(state.range(0)), QChar(0x6B4C));
    snapshot.artist = QStringLiteral("歌手");
    view.setSnapshot(snapshot);
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        view.setSnapshot(snapshot);
        view.setLyrics(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(state.range(0) > ShownTextCap::maximumLength ? "3 MB, uncut" : "cut at 1024");
}
BENCHMARK(BM_PaintPillWithLongTitle)->Arg(ShownTextCap::maximumLength)->Arg(3 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

} // namespace
