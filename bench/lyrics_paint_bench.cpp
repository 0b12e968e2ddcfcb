/*
 * Measures painting one frame of a partly sung lyric line, once as a row of the desktop lyrics
 * view and once as the compact capsule text. Both benchmarks estimate timings for the same five
 * short lines and use the third, then paint into an image whose device pixel ratio comes from the
 * benchmark argument. Views, timings and images are set up before the timed loop, so only the
 * frame itself is counted.
 */
#include "foundation/Scheduler.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "lyrics/views/SyncedCompactLyricText.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QList<LyricLine> lines()
{
    const QStringList words = {QStringLiteral("窗外的雨下个不停"), QStringLiteral("我把旧照片翻了又翻"),
                               QStringLiteral("那年夏天的风还记得吗 Summer wind"),
                               QStringLiteral("我们在路口说了再见"), QStringLiteral("灯火一盏一盏熄灭")};
    QList<LyricLine> out;
    for (int i = 0; i < words.size(); ++i) {
        LyricLine l;
        l.startTimeMS = i * 4000;
        l.words = words.at(i);
        out.append(l);
    }
    return out;
}

// One frame of the sung desktop row, as the frame ticker asks for it: the
// view repaints the current row's rectangle (DPR 1 and 2).
void BM_DesktopSungRowFrame(benchmark::State &state)
{
    VirtualScheduler clock;
    const qreal dpr = state.range(0);
    const auto estimated = LyricTimingEstimator().estimate(lines(), 20.0);
    LyricsTimelineController timeline(nullptr, nullptr);
    // Captures the timings by reference, so they must be declared before the timeline to outlive
    // it. An index out of range yields a default-constructed line, not an empty optional.
    timeline.timingLookup = [&](int i) -> std::optional<EstimatedLyricLine> { return estimated.value(i); };
    timeline.rebuildLyrics(lines());
    PlaybackSnapshot playing;
    playing.isLive = true;
    playing.state = PlaybackState::playing;
    playing.elapsed = estimated.at(2).lineStartTime + 1.2; // part of the line sung
    timeline.handlePlayback(playing);
    timeline.updateCurrentIndex(2);
    DesktopLyricsAppearanceController appearance;
    DesktopLyricsView view(timeline, appearance);
    view.resize(420, 260);
    QImage target(QSize(420, 260) * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    // Rounded outwards to whole units, so the row's fractional edges are painted too.
    const QRect row = view.rowRect(2).toAlignedRect();
    for (auto _ : state) {
        QPainter p(&target);
        // Passing the row's own corner as the target offset puts it at the same place in the image
        // as in the view.
        view.render(&p, row.topLeft(), QRegion(row), QWidget::RenderFlags());
    }
    state.SetLabel("dpr " + std::to_string(int(dpr)));
}
BENCHMARK(BM_DesktopSungRowFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One frame of the capsule's sung line with overflow (scrolling, faded edges).
void BM_CapsuleLineFrame(benchmark::State &state)
{
    VirtualScheduler clock;
    const qreal dpr = state.range(0);
    const auto estimated = LyricTimingEstimator().estimate(lines(), 20.0);
    SyncedCompactLyricText view;
    view.setText(estimated.at(2).text);
    view.setTiming(estimated.at(2));
    view.setFontSize(13);
    const QSizeF size(120, 22);
    QImage target((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    double t = estimated.at(2).lineStartTime;
    for (auto _ : state) {
        // Wipes the previous frame, which would otherwise show through under the moved text; the
        // fill is part of the measured time.
        target.fill(Qt::black);
        QPainter p(&target);
        view.paintContent(p, size, t);
        // Moves on by one frame at 30 Hz and wraps at the vocal end, so the average covers the
        // whole line and not one scroll position.
        t += 1.0 / 30;
        if (t > estimated.at(2).vocalEndTime)
            t = estimated.at(2).lineStartTime;
    }
    state.SetLabel("dpr " + std::to_string(int(dpr)));
}
BENCHMARK(BM_CapsuleLineFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
