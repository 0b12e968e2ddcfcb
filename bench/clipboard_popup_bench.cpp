#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>

#include <algorithm>
#include <utility>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardPopupList.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardThumbnailSlot.h"
#include "clipboard/ClipboardThumbnails.h"
#include "foundation/UserDefaults.h"
#include "foundation/WorkThreads.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeSystemClipboard.h"

// What the user pays for the hot-key popup: from show() to its first
// painted frame with a full history (50 records, image thumbnails already
// cached), the first time (the panel is built) and later; the very first
// time in the process beside it (first_ms: fonts, glyphs and formatters
// loaded; run the benchmark alone to see it, or with --benchmark_filter
// =BM_PopupFirstShow/1 for records of 100,000 characters); after the first
// frame, untimed, how long the list takes to build the cards out of view
// and the longest pass of the event loop meanwhile; and one stored image
// decoded to a card's thumbnail on the pool thread.
namespace {

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(220, 180, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 200; ++i)
        painter.fillRect((i * 97) % width, (i * 61) % height, 60, 40, QColor::fromHsv((i * 37) % 360, 160, 200));
    return image;
}

struct History {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeSystemClipboard clipboard;
    FakeScreenSource screens;
    FakePointerMonitor pointer;
    FakeAutoPasteService desktop;
    ClipboardAutoPaster autoPaster{desktop};
    std::unique_ptr<ClipboardStore> store;

    // `longTexts`: every text record as long as the history keeps (100,000
    // characters).
    explicit History(bool longTexts = false)
    {
        screens.setCoordinateSpace(ScreenCoordinateSpace(QRectF(0, 0, 1440, 900)));
        screens.setScreens({FakeScreenSource::plainScreen()});
        store = std::make_unique<ClipboardStore>(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                                                 ClipboardStore::Services{&clipboard});
        QDir().mkpath(store->imagesDirectory());
        // What the store's start prepares when the application starts.
        ClipboardRelativeAge::prepare();
        WorkThreads::pool().waitForDone();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 50; ++i) {
            if (i % 10 == 3) {
                ClipboardItem image;
                image.id = QUuid::createUuid();
                image.kind = ClipboardItemKind::image;
                image.createdAt = now.addSecs(-i * 60);
                image.imageFileName = image.id.toString(QUuid::WithoutBraces) + QStringLiteral(".png");
                image.imagePixelWidth = 1280;
                image.imagePixelHeight = 800;
                image.contentHash = image.id.toString();
                photo(1280, 800).save(store->imagesDirectory() + QLatin1Char('/') + *image.imageFileName);
                store->upsertItem(image);
                // Cached, as after an earlier show.
                bool done = false;
                QObject context;
                const int shown = ClipboardThumbnailSlot::pixelSizeFor(
                    image, QSizeF(340 - 20 - 6, 108), ClipboardThumbnailSlot::Fit::within, qApp->devicePixelRatio());
                store->loadThumbnail(image, shown, &context, [&](const std::optional<QImage> &) { done = true; });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else if (i % 10 == 7) {
                store->recordFiles({QStringLiteral("/home/u/Documents/report-%1.pdf").arg(i)}, QStringLiteral("文件管理器"),
                                   std::nullopt, now.addSecs(-i * 60));
            } else {
                const QString line = QStringLiteral("第 %1 条记录：复制的一段文字，可能很长，会在卡片里折成三行显示。").arg(i);
                store->recordText(longTexts ? line.repeated(100000 / line.size() + 1).left(100000)
                                            : line.repeated(1 + i % 3),
                                  i % 4 == 0 ? QByteArray("{\\rtf1 x}") : QByteArray(), {}, QStringLiteral("文本编辑器"),
                                  std::nullopt, now.addSecs(-i * 60));
            }
        }
    }

    std::unique_ptr<ClipboardPopupWindowController> controller()
    {
        return std::make_unique<ClipboardPopupWindowController>(
            *store, defaults, ClipboardPopupWindowController::Services{&screens, &pointer, {}, &autoPaster});
    }
};

// show() and the panel painted once (what reaches the screen first).
double showAndPaint(ClipboardPopupWindowController &popup)
{
    QElapsedTimer timer;
    timer.start();
    popup.show();
    QImage frame(popup.panel()->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    popup.panel()->render(&frame);
    return timer.nsecsElapsed() / 1e9;
}

// The frames after the first until every card is built: how long that
// took, and the longest pass of the event loop meanwhile (each pass runs
// what is due, without waiting).
void buildTheRest(ClipboardPopupWindowController &popup, double &builtMs, double &longestMs)
{
    QElapsedTimer all;
    all.start();
    while (popup.view()->list()->isBuildingCards()) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        longestMs = std::max(longestMs, pass.nsecsElapsed() / 1e6);
        QThread::usleep(500);
    }
    builtMs = std::max(builtMs, all.nsecsElapsed() / 1e6);
}

void BM_PopupFirstShow(benchmark::State &state)
{
    History history(state.range(0) != 0);
    double builtMs = 0, longestMs = 0;
    static bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto popup = history.controller();
        state.ResumeTiming();
        const double seconds = showAndPaint(*popup);
        if (std::exchange(first, false))
            state.counters["first_ms"] = seconds * 1000;
        state.PauseTiming();
        buildTheRest(*popup, builtMs, longestMs);
        popup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rest_built_ms"] = builtMs;
    state.counters["longest_pass_ms"] = longestMs;
}
BENCHMARK(BM_PopupFirstShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PopupLaterShow(benchmark::State &state)
{
    History history;
    auto popup = history.controller();
    showAndPaint(*popup);
    popup->hide();
    for (auto _ : state) {
        benchmark::DoNotOptimize(showAndPaint(*popup));
        state.PauseTiming();
        popup->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopupLaterShow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ThumbnailDecode2560To420(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    photo(2560, 1600).save(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardThumbnails::decodeDownsampledImage(path, 420));
}
BENCHMARK(BM_ThumbnailDecode2560To420)->Unit(benchmark::kMillisecond);

// The same with an alpha channel (a screenshot of a window with its
// shadow): every row is premultiplied before it is averaged.
void BM_ThumbnailDecode2560To420Translucent(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("window.png"));
    QImage image = photo(2560, 1600).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] & 0x00ffffff) | (quint32(std::min({x, y, 2559 - x, 1599 - y, 255})) << 24);
    }
    image.save(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardThumbnails::decodeDownsampledImage(path, 420));
}
BENCHMARK(BM_ThumbnailDecode2560To420Translucent)->Unit(benchmark::kMillisecond);

} // namespace
