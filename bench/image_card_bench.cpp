// The image card's frames: one whole frame of the card while a new picture
// dissolves in (both pictures drawn, each blurred at its own radius), and
// one frame at rest. Drawn at device pixel ratio 2 into an image, as the
// island's window would. Goal: a dissolving frame well inside 4 ms.

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "island/views/ImageCardModuleContent.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QImage photo(QColor a, QColor b)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 240);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    return image;
}

void drawFrames(benchmark::State &state, bool dissolving)
{
    VirtualScheduler clock;
    ImageCardModuleContent card;
    card.resize(124, 104);
    card.setImage(photo(Qt::darkBlue, Qt::yellow), QStringLiteral("/a.png"), Animation::none());
    QImage canvas(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    const QImage second = photo(Qt::darkGreen, Qt::white);
    for (auto _ : state) {
        if (dissolving) {
            // A fresh dissolve each time it ends, sampled at a new moment each frame.
            if (!card.isDissolving())
                card.setImage(second, QStringLiteral("/b.png"), Animation::easeInOut(0.72));
            clock.advance(1.0 / 60);
        }
        canvas.fill(Qt::transparent);
        card.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_ImageCardDissolvingFrame(benchmark::State &state)
{
    drawFrames(state, true);
}
BENCHMARK(BM_ImageCardDissolvingFrame)->Unit(benchmark::kMicrosecond);

void BM_ImageCardRestingFrame(benchmark::State &state)
{
    drawFrames(state, false);
}
BENCHMARK(BM_ImageCardRestingFrame)->Unit(benchmark::kMicrosecond);

} // namespace
