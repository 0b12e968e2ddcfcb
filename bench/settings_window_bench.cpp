#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

#include "core/settings/IslandSettings.h"
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/QtScreenSource.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsSidebar.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

struct Store {
    Store() : defaults(dir.filePath(QStringLiteral("defaults.json"))), settings(defaults, loginItems) {}
    QTemporaryDir dir;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    QtScreenSource screens;
};

void renderFrame(QWidget &widget, QImage &image)
{
    QPainter painter(&image);
    widget.render(&painter);
}

} // namespace

// Opening the settings on the general page: the model, the window content
// with the sidebar and the page, laid out and drawn once.
static void BM_SettingsFirstShowGeneralPage(benchmark::State &state)
{
    VirtualScheduler clock;
    Store store;
    QImage image(980, 680, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        SettingsEditorModel model(store.settings);
        model.setSelectedSettingsPage(SettingsPage::general);
        SettingsRootView root(store.settings, model, nullptr, nullptr, store.screens, [] {});
        root.resize(980, 680);
        root.show();
        QApplication::processEvents();
        renderFrame(root, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_SettingsFirstShowGeneralPage)->Unit(benchmark::kMillisecond);

// Choosing another page in the sidebar: the old page goes, the new one is
// built, laid out and drawn.
static void BM_SettingsPageSwitch(benchmark::State &state)
{
    VirtualScheduler clock;
    Store store;
    SettingsEditorModel model(store.settings);
    SettingsRootView root(store.settings, model, nullptr, nullptr, store.screens, [] {});
    root.resize(980, 680);
    root.show();
    QApplication::processEvents();
    QImage image(980, 680, QImage::Format_ARGB32_Premultiplied);
    bool general = false;
    for (auto _ : state) {
        general = !general;
        model.setSelectedSettingsPage(general ? SettingsPage::general : SettingsPage::music);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        renderFrame(root, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_SettingsPageSwitch)->Unit(benchmark::kMillisecond);

namespace {

// A settings window on the general page, as the maximise benchmarks use it.
struct ZoomingWindow {
    ZoomingWindow() : controller(store.settings, nullptr, nullptr, store.screens)
    {
        SettingsWindowController::Screens screens;
        screens.preferredVisibleFrame = [] { return std::optional<QRect>(QRect(0, 30, 1920, 1050)); };
        screens.visibleFrameOf = [](const QWidget &) { return std::optional<QRect>(QRect(0, 30, 1920, 1050)); };
        controller.setScreens(screens);
        controller.show(SettingsPage::general, false);
        clock.advance(1);
        // On a display server: until the window is on screen (it paints only then).
        QElapsedTimer waited;
        waited.start();
        do
            QApplication::processEvents();
        while (!controller.window()->windowHandle()->isExposed() && waited.elapsed() < 5000);
    }
    // One display frame: the controller's step, then what the window does
    // with it (resize, layout, paint and flush) and the display server's
    // answers.
    void frame()
    {
        clock.advance(FrameTicker::instance().frameInterval());
        QApplication::processEvents();
    }
    // Whether the next frame is the animation's last.
    bool nextFrameIsLast() const
    {
        return clock.now() + FrameTicker::instance().frameInterval() - zoomStart >=
               SettingsWindowGeometry::zoomDuration;
    }
    void toggle()
    {
        controller.toggleMaximizeRestore();
        zoomStart = clock.now();
        QApplication::processEvents();
    }

    VirtualScheduler clock;
    Store store;
    SettingsWindowController controller;
    double zoomStart = 0;
};

} // namespace

// One frame in the middle of the maximise (or restore) animation, as the
// user pays it: the new frame, the window's resize, layout, paint and flush.
// The animation's first frame (the content laid out and drawn once at the
// larger size) and its last (the content laid out and drawn live) are not
// part of it; BM_SettingsMaximiseWhole has them.
static void BM_SettingsMaximiseStep(benchmark::State &state)
{
    ZoomingWindow window;
    for (auto _ : state) {
        if (!window.controller.isZoomAnimating() || window.nextFrameIsLast()) {
            state.PauseTiming();
            while (window.controller.isZoomAnimating())
                window.frame();
            window.toggle();
            state.ResumeTiming();
        }
        window.frame();
    }
}
BENCHMARK(BM_SettingsMaximiseStep)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A whole maximise or restore, from the toggle to the last frame drawn.
static void BM_SettingsMaximiseWhole(benchmark::State &state)
{
    ZoomingWindow window;
    int frames = 0;
    for (auto _ : state) {
        window.toggle();
        while (window.controller.isZoomAnimating()) {
            window.frame();
            ++frames;
        }
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SettingsMaximiseWhole)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One keystroke in the sidebar's search field: matching and the result list.
static void BM_SettingsSearchKeystroke(benchmark::State &state)
{
    VirtualScheduler clock;
    SettingsSidebar sidebar(SettingsPage::home);
    sidebar.resize(192, 680);
    sidebar.show();
    const QStringList queries{QStringLiteral("a"), QStringLiteral("ap"), QStringLiteral("app")};
    int i = 0;
    for (auto _ : state) {
        sidebar.setSearchText(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(sidebar.resultRows().size());
    }
}
BENCHMARK(BM_SettingsSearchKeystroke)->Unit(benchmark::kMicrosecond);

