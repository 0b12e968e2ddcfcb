#include "camera/MirrorPreviewView.h"
#include "camera/testing/VideoFrames.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVideoFrame>

namespace {

QVideoFrame cameraFrame()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, QColor(200, 150, 120));
    gradient.setColorAt(1, QColor(40, 60, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return videoFrameFromImage(image);
}

// One camera frame as the mirror card pays for it: converted from the video
// frame, mirrored, and painted filling a 16:9 card (the home row's mirror
// slot, 176 × 99 points) at device pixel ratio 2. Goal: ≤ 2 ms, and at most
// 1.3 × the same frame shown unmirrored (argument 0).
void BM_MirrorPreviewFrame(benchmark::State &state)
{
    const bool mirrored = state.range(0) != 0;
    const QVideoFrame frame = cameraFrame();
    QImage target(352, 198, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const QRectF card(0, 0, 176, 99);
    for (auto _ : state) {
        const QImage picture = MirrorPreviewView::pictureFromFrame(frame);
        QPainter painter(&target);
        MirrorPreviewView::paintFilled(painter, picture, card, mirrored);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_MirrorPreviewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
