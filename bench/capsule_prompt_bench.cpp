#include "foundation/Scheduler.h"
#include "island/capsule/CompactCapsuleContentView.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// One redraw of the collapsed capsule showing the foreground-application
// prompt at density 2, beside a camera (0) and on the floating pill (1).
// `blurred`: every frame a new reveal progress (blur radius up to 6, so the
// blurred layer is rendered afresh each time, as while the prompt fades in);
// otherwise fully revealed (drawn directly).
void paintPrompt(benchmark::State &state, bool blurred)
{
    VirtualScheduler clock;
    const bool pill = state.range(0) != 0;
    NotchGeometry geometry;
    geometry.hasNotch = !pill;
    geometry.cameraZoneWidth = pill ? 0 : 185;
    geometry.sideWidth = pill ? 92 : 44;
    geometry.totalWidth = pill ? 184 : 273;
    geometry.height = pill ? 25 : 32;
    geometry.usesFloatingPillShell = pill;

    CompactCapsuleContentView view;
    view.setNotchGeometry(geometry);
    view.setMode(CompactCapsuleContentMode::status);
    view.resize(int(geometry.totalWidth), int(geometry.height));
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(255, 140, 0));
    view.setForegroundPrompt(ForegroundAppPrompt{QStringLiteral("文本编辑器"), QStringLiteral("312 MB"), icon});
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int frame = 0;
    for (auto _ : state) {
        // Progress 0 … 0.96: radius 6 … 0.24, a different one every frame.
        view.setForegroundPromptRevealProgress(blurred ? (frame++ % 25) * 0.04 : 1.0);
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(pill ? "pill" : "beside camera");
}

void BM_PaintPromptRevealing(benchmark::State &state)
{
    paintPrompt(state, true);
}
BENCHMARK(BM_PaintPromptRevealing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaintPromptShown(benchmark::State &state)
{
    paintPrompt(state, false);
}
BENCHMARK(BM_PaintPromptShown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
