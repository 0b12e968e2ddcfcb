#include "foundation/WorkThreads.h"
#include "foundation/Scheduler.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "lyrics/LyricTimingEstimator.h"
#include "nowplaying/MusicArtworkCover.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>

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

// One frame of the floating pill while a song plays at density 2: the cover,
// the line sung from the left at a new time each frame, the three bars.
void BM_PaintLyricsPill(benchmark::State &state)
{
    VirtualScheduler clock;
    CompactLyricsPillView view;
    view.resize(314, 32);
    QImage cover(300, 300, QImage::Format_ARGB32);
    cover.fill(QColor(200, 80, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    PlaybackSnapshot snapshot = PlaybackSnapshot::idle();
    snapshot.state = PlaybackState::playing;
    snapshot.isLive = true;
    snapshot.title = QStringLiteral("晚风");
    snapshot.artist = QStringLiteral("歌手");
    snapshot.artworkSource = PlaybackArtworkSource::imageData(png, QStringLiteral("bench-cover"));
    view.setSnapshot(snapshot);
    for (int i = 0; i < 50 && view.artwork().image().isNull(); ++i) {
        QThreadPool::globalInstance()->waitForDone(100);
        WorkThreads::pool().waitForDone(100);
        QCoreApplication::processEvents();
        clock.runPending();
    }
    LyricLine line;
    line.words = QStringLiteral("那年夏天的风还记得吗");
    const auto timing = LyricTimingEstimator().estimate({line}, 6.0).value(0);
    view.setLyrics(line.words, std::nullopt, timing, std::nullopt, 0);
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int frame = 0;
    for (auto _ : state) {
        PlaybackTimeAnchor anchor;
        anchor.mediaTime = (frame++ % 60) * 0.05;
        view.setPlaybackAnchor(anchor);
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(view.artwork().image().isNull() ? "no cover" : "with cover");
}
BENCHMARK(BM_PaintLyricsPill)->Unit(benchmark::kMicrosecond);

} // namespace
