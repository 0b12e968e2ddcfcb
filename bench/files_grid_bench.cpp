#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "foundation/UserDefaults.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"

// The files page over a shelf folder of 5,000 entries (a tenth of them
// small PNG pictures with thumbnails): one frame of the grid while it
// scrolls, and the decoded artwork left after scrolling through the list.
namespace {
class NoSend final : public SendToDevice {
public:
    void send(const QList<QUrl> &) override {}
};

void waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDiagnosticStore> diagnostics;
    ThreadSafeImageCache images;
    std::unique_ptr<FileDataProvider> provider;
    NoSend sender;
    std::unique_ptr<FilesGridView> page;
    FileDataLocation location;

    Fixture()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        diagnostics = std::make_unique<AppDiagnosticStore>(*defaults);
        const QString picked = dir.filePath("shelf");
        QDir().mkpath(picked);
        location = *FileDataAccess::authorizedSelection(picked, false);
        const QString root = FileDataAccess::open(location)->root;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        for (int i = 0; i < 5000; ++i) {
            if (i % 10 == 0) {
                picture.save(QString("%1/picture-%2.png").arg(root).arg(i, 4, 10, QChar('0')));
            } else {
                QFile file(QString("%1/file-%2.txt").arg(root).arg(i, 4, 10, QChar('0')));
                file.open(QIODevice::WriteOnly);
                file.write("shelf");
            }
        }
        FileDataProvider::Services services{defaults.get(), diagnostics.get(), nullptr, &images};
        provider = std::make_unique<FileDataProvider>(services);
        FilesGridView::Hooks hooks;
        hooks.sendToDevice = &sender;
        page = std::make_unique<FilesGridView>(*provider, location, false, hooks);
        page->resize(900, 560);
        page->show();
        waitUntil([&] { return !provider->isLoading() && provider->filteredFiles().size() == 5000; });
        waitUntil([&] { return page->directoryContentOpacity() >= 1; }, 2000);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One frame of the grid area while it scrolls by 40 points a frame, drawn
// into an image at the device pixel ratio under test (artwork loading in
// the background as in real scrolling).
void BM_GridFrameWhileScrolling5000(benchmark::State &state)
{
    Fixture &f = fixture();
    const double dpr = double(state.range(0));
    FilesGridArea *area = f.page->gridArea();
    QWidget *viewport = area->viewport();
    QImage target((QSizeF(viewport->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    QScrollBar *bar = area->verticalScrollBar();
    int y = 0;
    for (auto _ : state) {
        y = (y + 40) % std::max(1, bar->maximum());
        bar->setValue(y);
        target.fill(Qt::transparent);
        viewport->render(&target);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["built_cells"] = double(area->builtCellIDs().size());
}
BENCHMARK(BM_GridFrameWhileScrolling5000)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Scrolls through all 5,000 entries, letting artwork load on the way, and
// reports how many entries still hold decoded artwork (bounded by the cells
// in view, not by the list).
void BM_ArtworkHeldAfterScrollingThrough5000(benchmark::State &state)
{
    Fixture &f = fixture();
    FilesGridArea *area = f.page->gridArea();
    QScrollBar *bar = area->verticalScrollBar();
    for (auto _ : state) {
        for (int y = 0; y <= bar->maximum(); y += 300) {
            bar->setValue(y);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        waitUntil([] { return false; }, 300);
    }
    state.counters["loaded_artwork"] = double(area->loadedArtworkCount());
    state.counters["built_cells"] = double(area->builtCellIDs().size());
    state.counters["entries"] = double(f.provider->filteredFiles().size());
}
BENCHMARK(BM_ArtworkHeldAfterScrollingThrough5000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
