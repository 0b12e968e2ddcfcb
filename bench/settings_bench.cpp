#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// What one settings assignment costs while a slider drags at 60 Hz: every
// frame assigns once, and the store writes its file on the next turn.

namespace {

struct Store {
    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    IslandSettings settings{defaults, loginItems};
};

constexpr double kFrame = 1.0 / 60.0;

// One frame of a drag: a limited assignment (two publications when it
// settles), then the scheduled write of the whole file.
void BM_AssignmentPersistedPerFrame(benchmark::State &state)
{
    Store s;
    double width = 380;
    for (auto _ : state) {
        width = width >= 700 ? 380 : width + 7;
        s.settings.music().setCapsuleLyricsWidth(width);
        s.clock.advance(kFrame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignmentPersistedPerFrame);

// The assignment alone (publication and the in-memory store), the file being
// written once at the end.
void BM_AssignmentInMemory(benchmark::State &state)
{
    Store s;
    double position = 0;
    for (auto _ : state) {
        position = position >= 1 ? 0 : position + 0.01;
        s.settings.island().setFloatingHorizontalPosition(position);
    }
    s.defaults.flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignmentInMemory);

// A one-second burst at 60 Hz with an observer on every signal, persisted
// frame by frame.
void BM_SixtyHertzSecondWithObserver(benchmark::State &state)
{
    Store s;
    int seen = 0;
    QObject::connect(&s.settings, &IslandSettings::changed, &s.settings, [&seen] { ++seen; });
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            s.settings.island().setHoverExpansionDelay(0.2 + frame * 0.01);
            s.clock.advance(kFrame);
        }
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_SixtyHertzSecondWithObserver)->Unit(benchmark::kMillisecond);

// Reading every setting at start.
void BM_LoadAllSettings(benchmark::State &state)
{
    Store s;
    s.settings.home().setModuleOrder({"weather", "todo", "media", "quickApps", "shortcuts", "imageCard"});
    s.settings.music().setShowDesktopLyrics(true);
    for (auto _ : state) {
        IslandSettings loaded(s.defaults, s.loginItems);
        benchmark::DoNotOptimize(loaded.music().capsuleLyricsWidth());
    }
}
BENCHMARK(BM_LoadAllSettings);

} // namespace
