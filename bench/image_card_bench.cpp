// The image card's frames: one whole frame of the card while a new picture
// dissolves in (both pictures drawn, each blurred at its own radius), and
// one frame at rest. Drawn at device pixel ratio 2 into an image, as the
// island's window would. Goal: a dissolving frame well inside 4 ms.
//
// And a phone's photo or a scan read for the card (320 × 320 points) by the
// shared image cache, with the process's peak resident memory while it is
// read (peak_MiB; run one at a time with --benchmark_filter): the picture is
// never held whole. Goal: under a second and 64 MiB.

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "core/image/ImageDecodeBound.h"
#include "island/views/ImageCardModuleContent.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "support/PhonePictures.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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

// The process's peak resident memory in KiB since it was last reset.
long residentPeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

void resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void readPhonePicture(benchmark::State &state, const PhonePictures::Picture &picture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(picture.name));
    if (!PhonePictures::write(path, picture)) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    ImageDecodeBound::applyToImageReader();
    resetResidentPeak();
    for (auto _ : state) {
        std::optional<QImage> image = ThreadSafeImageCache::shared().preview(path, QSizeF(320, 320));
        if (!image) {
            state.SkipWithError("not read");
            return;
        }
        benchmark::DoNotOptimize(image->constBits());
    }
    state.counters["peak_MiB"] = double(residentPeakKiB()) / 1024;
}

void BM_ImageCardPhonePng100Mpx(benchmark::State &state)
{
    readPhonePicture(state, PhonePictures::pictures[0]);
}
BENCHMARK(BM_ImageCardPhonePng100Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImageCardScanPng70Mpx(benchmark::State &state)
{
    readPhonePicture(state, PhonePictures::pictures[1]);
}
BENCHMARK(BM_ImageCardScanPng70Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImageCardPhoneJpeg108Mpx(benchmark::State &state)
{
    readPhonePicture(state, PhonePictures::pictures[2]);
}
BENCHMARK(BM_ImageCardPhoneJpeg108Mpx)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
