// The settings window's island preview: one frame of the miniature display
// while the preview island opens, and the desktop picture's decode.
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandRootView.h"
#include "platform/testing/FakeDesktopBackgroundLocator.h"
#include "platform/testing/FakeLoginItemService.h"
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"
#include "settingswindow/preview/HomeIslandSimulationCanvas.h"
#include "settingswindow/preview/PreviewDisplayStage.h"
#include "settingswindow/preview/SettingsIslandPreviewDriver.h"
#include "settingswindow/preview/SettingsPreviewSamples.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// Holds everything one preview needs, built in dependency order: settings on a temporary store, a
// session on those settings, a canvas on the session's view model and a stage around the canvas.
// When the constructor returns, the island stands halfway through its opening.
struct PreviewWorld {
    explicit PreviewWorld(QSize offered)
    {
        QFile file(dir.filePath(QStringLiteral("defaults.json")));
        file.open(QIODevice::WriteOnly);
        file.write("{}");
        file.close();
        // The fake locator has to be in place before the stage is built, so that it is the one
        // registered while the preview is set up.
        DesktopWallpaperPreviewCache::setBackgroundLocator(&locator);
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
        session = std::make_unique<HomeIslandPreviewSession>(*settings);
        canvas = new HomeIslandSimulationCanvas(session->viewModel(), *settings,
                                                SettingsPreviewSamples::sideStatusContext(),
                                                SettingsIslandPreviewDriver::previewOverride(SettingsPreviewMode::normal));
        stage = std::make_unique<PreviewDisplayStage>(*session, canvas, SettingsPreviewSamples::sideStatusContext());
        stage->resize(offered);
        stage->setAttribute(Qt::WA_DontShowOnScreen);
        stage->show();
        // Handles the events queued by resize() and show(), so the opening below starts from a
        // stage that is already shown.
        QApplication::processEvents();
        // Mid-opening: half of the opening time on the virtual clock.
        session->viewModel().expand();
        const double opening = IslandMotionTiming::openingDuration(settings->island().openSpeed());
        // The animation is held at this moment however long the measuring takes, because nothing
        // advances the clock afterwards. An opening of 0.4 s would stay at 0.2 s.
        clock.advance(opening / 2);
        QApplication::processEvents();
    }
    ~PreviewWorld()
    {
        // The stage goes first because it was built on the session. The locator is unregistered
        // last, while the member it points to still exists.
        stage.reset();
        session.reset();
        DesktopWallpaperPreviewCache::setBackgroundLocator(nullptr);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    FakeDesktopBackgroundLocator locator;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;
    std::unique_ptr<HomeIslandPreviewSession> session;
    HomeIslandSimulationCanvas *canvas = nullptr;
    std::unique_ptr<PreviewDisplayStage> stage;
};

// One whole stage frame (bezel, screen layers and the proxied island through
// the scale) mid-opening. Arguments: offered width (700 → scale ≈ 0.73,
// 400 → 0.46) and device pixel ratio. Goal: ≤ 8 ms, and ≤ 2 × the
// unproxied root view's frame (BM_RootViewFrame).
void BM_PreviewStageFrame(benchmark::State &state)
{
    PreviewWorld world(QSize(int(state.range(0)), 296));
    const int dpr = int(state.range(1));
    // The image is sized in device pixels while the painter works in logical ones: a 700 × 296
    // stage at ratio 2 needs 1400 × 592 pixels.
    QImage target(world.stage->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        // This only schedules a repaint, and no events are processed inside the loop; the drawing
        // that is timed happens synchronously in render() below.
        world.canvas->viewport()->update();
        // DrawChildren leaves out the window background, so without this fill translucent parts
        // would pile up over the previous frame.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        world.stage->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["scale"] = world.stage->layoutNow().scale;
}
BENCHMARK(BM_PreviewStageFrame)
    ->Args({700, 1})
    ->Args({700, 2})
    ->Args({400, 1})
    ->Args({400, 2})
    ->Unit(benchmark::kMillisecond);

// The same island drawn by the root view itself at scale 1 (no proxy, no stage).
void BM_RootViewFrame(benchmark::State &state)
{
    PreviewWorld world(QSize(700, 296));
    IslandRootView *root = world.canvas->rootView();
    const int dpr = int(state.range(0));
    // Dividing by the scale turns the miniature screen's size back into the island's own units. A
    // screen 400 wide at scale 0.5 gives 800, so both benchmarks cover the same part of the
    // island.
    const QSize visible(int(world.stage->layoutNow().screenWidth / world.stage->layoutNow().scale),
                        int(world.stage->layoutNow().screenHeight / world.stage->layoutNow().scale));
    QImage target(visible * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    // Centres the cut horizontally and keeps it at the top edge: a canvas 1000 wide with 800
    // visible starts at x = 100.
    const QPoint offset(int((world.canvas->canvasWidth() - visible.width()) / 2), 0);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        // Only the visible region is drawn, and render() places that region's top left corner at
        // the target's origin, so the offset needs no second correction.
        root->render(&painter, QPoint(), QRegion(QRect(offset, visible)), QWidget::DrawChildren);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RootViewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Writes the picture on the first call and returns the existing file afterwards, so both decode
// benchmarks read identical bytes and the encoding is paid once, before any timed loop.
QString largeJpeg(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("wallpaper.jpg"));
    if (QFile::exists(path))
        return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 80, 150));
    gradient.setColorAt(0.5, QColor(200, 160, 90));
    gradient.setColorAt(1, QColor(60, 30, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.save(path, "JPEG", 90);
    return path;
}

// The function-local static keeps the directory, and the JPEG in it, until the process ends, so it
// outlives each benchmark run.
QTemporaryDir &pictureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A 4000 × 3000 JPEG scaled while decoding (the preview's decode). Goal:
// ≤ 80 ms, and ≤ 0.5 × a full decode then scale (BM_DecodeFullThenScale).
void BM_DecodeScaledWhileDecoding(benchmark::State &state)
{
    const QString path = largeJpeg(pictureDir());
    for (auto _ : state) {
        std::optional<QImage> image = DesktopWallpaperPreviewCache::loadDownsampledImage(path, 1080);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeScaledWhileDecoding)->Unit(benchmark::kMillisecond);

// The baseline for the scaled decode: all 12 million pixels are decoded first, then smoothly
// reduced to fit 1080 × 1080. With the aspect ratio kept, 4000 × 3000 becomes 1080 × 810.
void BM_DecodeFullThenScale(benchmark::State &state)
{
    const QString path = largeJpeg(pictureDir());
    for (auto _ : state) {
        // A new reader is needed for each pass, since the previous one has already read its image.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage full = reader.read();
        QImage scaled = full.scaled(1080, 1080, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK(BM_DecodeFullThenScale)->Unit(benchmark::kMillisecond);

} // namespace
