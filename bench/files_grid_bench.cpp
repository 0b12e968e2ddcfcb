#include <benchmark/benchmark.h>

#include "OffscreenScreens.h"
#include "PaintCounter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "foundation/UserDefaults.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "kit/grid/GridRevealScheduler.h"
#include "shelf/page/FilesGridView.h"

// The files page over a shelf folder of 5,000 entries (a tenth of them
// small PNG pictures with thumbnails): one frame of the grid while it
// scrolls, and the decoded artwork left after scrolling through the list.
// The offscreen platform gets two screens, one at device pixel ratio 1 and
// one at 2; the page's window moves to the screen of the ratio under test.
namespace {

// Before QApplication exists (static initialisation of this executable).
const bool screensConfigured = [] {
    return configureOffscreenScreensAtRatios1And2("files-grid-bench");
}();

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
        // Scrolling starts once the first reveal has played out.
        waitUntil([&] { return !page->revealScheduler().isRevealing(); }, 5000);
        waitUntil([] { return false; }, 800);
    }
    ~Fixture()
    {
        // A static fixture ends after the application object: a widget
        // deleted then crashes, so the page and the model it watches are
        // let go at exit; the folder of 5,000 entries is still removed.
        if (!QCoreApplication::instance()) {
            (void)page.release();
            (void)provider.release();
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One scroll step and the frame it asks for (out of line, so profilers can
// single it out).
[[gnu::noinline]] void scrollFrame(QScrollBar *bar, int y)
{
    bar->setValue(y);
    QCoreApplication::processEvents();
    // What the event loop does after the wheel event that scrolled: objects
    // the scroll let go of are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One frame of the page's window while the grid scrolls by 40 points a
// frame, as the window system asks for it: the scroll, then the repaint of
// what changed into the window's backing store at the screen's device pixel
// ratio (artwork loading in the background as in real scrolling).
void BM_GridFrameWhileScrolling5000(benchmark::State &state)
{
    Fixture &f = fixture();
    const double dpr = double(state.range(0));
    QScreen *screen = screenWithRatio(dpr);
    if (!screen) {
        state.SkipWithError("no offscreen screen at this device pixel ratio (QT_QPA_PLATFORM set?)");
        return;
    }
    f.page->setScreen(screen);
    f.page->move(screen->geometry().topLeft() + QPoint(40, 40));
    FilesGridArea *area = f.page->gridArea();
    QWidget *viewport = area->viewport();
    waitUntil([&] { return qFuzzyCompare(viewport->devicePixelRatioF(), dpr); }, 2000);
    QCoreApplication::processEvents();
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    QScrollBar *bar = area->verticalScrollBar();
    int y = 0;
    for (auto _ : state) {
        y = (y + 40) % std::max(1, bar->maximum());
        scrollFrame(bar, y);
    }
    viewport->removeEventFilter(&counter);
    state.counters["built_cells"] = double(area->builtCellIDs().size());
    state.counters["paints_per_frame"] = double(counter.paints) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["dpr"] = viewport->devicePixelRatioF();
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
