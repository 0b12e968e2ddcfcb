// Cost of the island geometry that runs on every pointer move and on every
// animation frame.

#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShapes.h"
#include "island/geometry/IslandShellLayout.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

namespace P = IslandPointerGeometry;

const QRectF panel(0, 500, 1000, 500);

P::ShellState collapsedState()
{
    P::ShellState s;
    s.presentationPhase = IslandPresentationPhase::collapsed;
    s.compactCapsuleSize = QSizeF(300, 24);
    s.selectedTabContentSize = QSizeF(900, 170.8);
    return s;
}

// Pointer positions around and on the capsule: inside its rectangle (the
// outline decides), in a transparent corner, and well away from it.
const std::array<QPointF, 8> pointers = {QPointF(500, 988), QPointF(352, 978), QPointF(648, 977),
                                         QPointF(360, 990), QPointF(100, 700), QPointF(500, 960),
                                         QPointF(640, 999), QPointF(900, 990)};

// One pointer move while the capsule is collapsed: rectangle test plus the
// cached outline's containment.
void BM_PointerHitTestCollapsed(benchmark::State &state)
{
    const P::ShellState s = collapsedState();
    CompactCapsuleOutline outline;
    const bool floatingPill = state.range(0) != 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool inside = P::isPointerInsidePanel(pointers[i++ % pointers.size()], panel, s, outline, floatingPill);
        benchmark::DoNotOptimize(inside);
    }
    state.SetLabel(floatingPill ? "floating pill" : "notch outline");
}
BENCHMARK(BM_PointerHitTestCollapsed)->Arg(0)->Arg(1);

// One pointer move over the open island: rectangles only.
void BM_PointerHitTestOpen(benchmark::State &state)
{
    P::ShellState s = collapsedState();
    s.presentationPhase = IslandPresentationPhase::expanded;
    s.externalInteractiveFrame = QRectF(1100, 700, 200, 300);
    CompactCapsuleOutline outline;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool inside = P::isPointerInsidePanel(pointers[i++ % pointers.size()], panel, s, outline, false);
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_PointerHitTestOpen);

// The tab-transition corridor test that runs on each move during a switch.
void BM_TabTransitionCorridor(benchmark::State &state)
{
    const QRectF oldShell = P::topCentredRect(panel, {900, 400});
    const QRectF newShell = P::topCentredRect(panel, {500, 400});
    const auto hold = P::beginTabTransitionPointerOwnership({60, 900}, oldShell, newShell);
    double x = 60;
    for (auto _ : state) {
        benchmark::DoNotOptimize(P::tabTransitionHolds({x, 900}, *hold));
        x = x > 240 ? 60 : x + 1;
    }
}
BENCHMARK(BM_TabTransitionCorridor);

// Rebuilding the capsule outline (only when its size or kind changes).
void BM_CompactOutlineBuild(benchmark::State &state)
{
    const bool floatingPill = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompactCapsuleOutline::buildPath({300, 24}, floatingPill));
    state.SetLabel(floatingPill ? "floating pill" : "notch outline");
}
BENCHMARK(BM_CompactOutlineBuild)->Arg(0)->Arg(1);

// One animation frame of the morphing notch shell: outline metrics and path.
void BM_NotchOutlinePerFrame(benchmark::State &state)
{
    const QSizeF capsule(300, 24);
    double morph = 0;
    for (auto _ : state) {
        const QSizeF shell(300 + 600 * morph, 24 + 146.8 * morph);
        const auto metrics = IslandShellLayout::shellShapeMetrics(shell, capsule, morph);
        const QPainterPath path =
            DynamicIslandShape::fromMetrics(metrics, shell).path(QRectF(QPointF(0, 0), QSizeF(989.5, 456)));
        benchmark::DoNotOptimize(path);
        morph = morph >= 1 ? 0 : morph + 1.0 / 60;
    }
}
BENCHMARK(BM_NotchOutlinePerFrame);

// One animation frame of the morphing floating pill.
void BM_FloatingPillOutlinePerFrame(benchmark::State &state)
{
    double morph = 0;
    for (auto _ : state) {
        const QSizeF shell(300 + 600 * morph, 24 + 146.8 * morph);
        const FloatingPillIslandShape pill{12 + 16 * morph, shell, 0};
        const QPainterPath path = pill.path(QRectF(QPointF(0, 0), QSizeF(989.5, 456)));
        benchmark::DoNotOptimize(path);
        morph = morph >= 1 ? 0 : morph + 1.0 / 60;
    }
}
BENCHMARK(BM_FloatingPillOutlinePerFrame);

} // namespace
