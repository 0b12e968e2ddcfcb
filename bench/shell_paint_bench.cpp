#include <benchmark/benchmark.h>

#include "island/views/IslandShellGeometry.h"
#include "island/views/IslandShellPainter.h"

#include <QImage>
#include <QPainter>

// One frame of the island shell (outline path, fill, shadow, chrome) at the
// open size of 900 × 170.8 under a floating pill (range 0) or a notch
// (range 1), at device pixel ratio 1 and 2. "Still" frames reuse the shell's
// template; "moving" frames change the width every frame (as while the
// opening spring settles), which stretches the same template; "morphing"
// frames change the corners too, so a new template is made every frame.

namespace {

struct Scene {
    IslandShellGeometry::FrameInputs inputs;
    IslandShellPainter::Chrome chrome;
    QImage target;
};

Scene makeScene(bool pill, double dpr)
{
    Scene s;
    s.inputs.style = pill ? IslandShellGeometry::floatingPillStyle() : IslandShellGeometry::attachedNotchStyle();
    s.inputs.state = IslandShellAnimationState::open();
    s.inputs.canvas.phase = IslandPresentationPhase::expanded;
    s.inputs.canvas.shellState = IslandShellAnimationState::open();
    s.inputs.canvas.compact = QSizeF(180, 36);
    s.inputs.canvas.expanded = QSizeF(900, 170.8);
    s.inputs.hostWidth = 1000;
    s.chrome.style = s.inputs.style;
    s.chrome.phase = IslandPresentationPhase::expanded;
    s.chrome.morphProgress = 1;
    s.chrome.compactSize = s.inputs.canvas.compact;
    s.target = QImage(QSize(int(1000 * dpr), int(260 * dpr)), QImage::Format_ARGB32_Premultiplied);
    s.target.setDevicePixelRatio(dpr);
    return s;
}

void paintFrame(Scene &s)
{
    s.target.fill(Qt::transparent);
    QPainter painter(&s.target);
    const IslandShellGeometry::Frame frame = IslandShellGeometry::frame(s.inputs);
    IslandShellPainter::paint(painter, frame, s.chrome);
}

} // namespace

static void BM_ShellFrameStill(benchmark::State &state)
{
    Scene s = makeScene(state.range(0) == 0, double(state.range(1)));
    IslandShellPainter::clearShadowCache();
    paintFrame(s); // the shadow is made once
    for (auto _ : state)
        paintFrame(s);
    state.SetLabel(state.range(0) == 0 ? "pill" : "notch");
}
BENCHMARK(BM_ShellFrameStill)->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMicrosecond);

static void BM_ShellFrameMoving(benchmark::State &state)
{
    Scene s = makeScene(state.range(0) == 0, double(state.range(1)));
    double wobble = 0;
    for (auto _ : state) {
        // A slightly different width every frame, as while the spring settles.
        wobble = wobble > 0.02 ? 0 : wobble + 0.0005;
        s.inputs.state.widthProgress = 1 + wobble;
        paintFrame(s);
    }
    state.SetLabel(state.range(0) == 0 ? "pill" : "notch");
}
BENCHMARK(BM_ShellFrameMoving)->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMicrosecond);

static void BM_ShellFrameMorphing(benchmark::State &state)
{
    Scene s = makeScene(state.range(0) == 0, double(state.range(1)));
    double t = 0.3;
    for (auto _ : state) {
        // Size and corners between the capsule and the open island.
        t = t > 0.9 ? 0.3 : t + 0.001;
        s.inputs.state = {t, t, t};
        s.chrome.morphProgress = t;
        paintFrame(s);
    }
    state.SetLabel(state.range(0) == 0 ? "pill" : "notch");
}
BENCHMARK(BM_ShellFrameMorphing)->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMicrosecond);

// The geometry alone: sizes, canvas and outline path of one frame.
static void BM_ShellGeometry(benchmark::State &state)
{
    Scene s = makeScene(state.range(0) == 0, 1);
    double t = 0;
    for (auto _ : state) {
        t = t > 1 ? 0 : t + 0.01;
        s.inputs.state = {t, t, t};
        benchmark::DoNotOptimize(IslandShellGeometry::frame(s.inputs));
    }
}
BENCHMARK(BM_ShellGeometry)->Arg(0)->Arg(1);
