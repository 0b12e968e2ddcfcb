// One pointer move while a home-row card is dragged: the controller works
// out the card's centre and target, the floating copy moves (only its
// position changes; the cards are not touched while the target stays).
// Goal: at most 20 µs before painting.

#include "island/views/ModuleDragController.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_ModuleDragPointerMove(benchmark::State &state)
{
    ModuleDragController drag;
    QWidget copy;
    copy.resize(200, 140);
    QObject::connect(&drag, &ModuleDragController::previewMoved, &copy,
                     [&copy](double x) { copy.move(int(std::lround(x)) - 100, -20); });
    const QList<double> midXs{60, 200, 340, 480, 620, 760};
    drag.begin(2, {340, 50}, midXs, {900, 120}, false);
    double x = 300;
    double step = 0.7;
    for (auto _ : state) {
        x += step;
        if (x > 700 || x < 100)
            step = -step;
        drag.move({x, 50});
        benchmark::DoNotOptimize(drag.previewCenterX());
    }
    drag.reset();
}
BENCHMARK(BM_ModuleDragPointerMove);

} // namespace

#include "island/views/ImageCardSourceAccess.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Listing and sorting the image card's folder of 10,000 files (half of them
// pictures); goal at most 150 ms, off the main thread.
void BM_ImageCardListFolder(benchmark::State &state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i) {
        QFile file(dir.filePath(QStringLiteral("photo %1.%2").arg(i).arg(i % 2 ? QStringLiteral("jpg")
                                                                             : QStringLiteral("txt"))));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCardSourceAccess::imagePaths(dir.path()));
}
BENCHMARK(BM_ImageCardListFolder)->Unit(benchmark::kMillisecond);

} // namespace
