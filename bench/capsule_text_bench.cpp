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
// at density 2, as a layout pass sets them again. Arguments: the title's
// length (1024: as cut where it enters; 3 MB: one that reached the view
// uncut, which the intake no longer lets through) and whether the title
// changes before every redraw (1) or only before the first (0). The names
// are compared loosely and elided once per change; with the cut a redraw
// costs about the same whether the title changed or not. The uncut figure
// shows what the cut spares: the view still builds and compares the whole
// text on every pass.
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
    const bool changes = state.range(1) != 0;
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    view.setSnapshot(snapshot);
    view.render(&image); // the first paint of the title, outside the figure
    int frame = 0;
    for (auto _ : state) {
        if (changes)
            snapshot.title[0] = QChar(0x4E00 + (++frame % 2));
        view.setSnapshot(snapshot);
        view.setLyrics(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(state.range(0) > ShownTextCap::maximumLength ? "3 MB, uncut" : "cut at 1024")
                   + (changes ? ", new title each paint" : ", same title"));
}
BENCHMARK(BM_PaintPillWithLongTitle)
    ->Args({ShownTextCap::maximumLength, 0})
    ->Args({ShownTextCap::maximumLength, 1})
    ->Args({3 * 1024 * 1024, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
