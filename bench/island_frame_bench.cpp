#include <benchmark/benchmark.h>

#include "OffscreenScreens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "foundation/FrameStats.h"
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandViewModel.h"
#include "kit/AppFonts.h"
#include "island/views/IslandShellPainter.h"
#include "island/window/IslandWindowController.h"
#include "notifications/testing/TestNotifications.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/IslandPanelWindow.h"
#include "platform/MediaPlayerBus.h"
#include "platform/testing/FakeDragSessionMonitor.h"
#include "platform/testing/FakeFullScreenDetector.h"
#include "platform/testing/FakeLoginItemService.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeWindowManagerObserver.h"
#include "platform/testing/RecordingAlertPresenter.h"

// Whole frames of the island's motion as the user pays them: the island's
// real panel window and views on the virtual clock, the pointer resting on
// the capsule until the island is open and leaving until it has collapsed.
// Every iteration is one presented frame, counted as bench/motion.sh counts
// them (the application's frame statistics): the clock moves on one frame
// interval at a time, and the events that follow run (timers, the frame
// tick, the layout), until the panel has repainted its backing store and
// flushed it. Steps that present nothing (the hover delay, a spring's last
// still steps) are paid by the frame after them, as in the running
// application. Process CPU time is reported, so work Qt hands to other
// threads counts too.
//
// In the running application a frame comes every 16 ms, and in between the
// core runs the X server and everything else: each frame starts with its
// code and data out of the core's own caches. So before every step of the
// clock (untimed) the benchmark writes over a buffer four times the size of
// a core's second-level cache. Without that, frames run back to back with a
// warm cache and cost about a third less than the user pays.
//
// On the virtual clock every motion samples its springs at the same times,
// so the shell of one motion would find every frame's template made by the
// one before. In the running application frames land a little earlier or
// later each time and a motion meets new outlines; so each motion here
// starts without the shell's templates.
//
// The offscreen platform gets two screens: one at device pixel ratio 1 and,
// beside it, one at 2. Argument: the device pixel ratio of the panel's screen.

namespace {

// Before QApplication exists (static initialisation of this executable).
const bool screensConfigured = [] {
    // The offscreen platform says on every raise that it cannot raise.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("does not support raise()")) && previous)
                previous(type, context, message);
        });
    // Frames are counted by the application's own frame statistics.
    if (qEnvironmentVariableIsEmpty("TARROWIN_FRAME_STATS"))
        qputenv("TARROWIN_FRAME_STATS", "/dev/null");
    FrameStats::initializeFromEnvironment();
    return configureOffscreenScreensAtRatios1And2("island-frame-bench");
}();

int framesPresented()
{
    return FrameStats::active() ? FrameStats::active()->framesPresented() : 0;
}

// Pushes the core's first- and second-level caches out, as other work
// between two frames does.
class CacheEvictor {
public:
    CacheEvictor()
    {
        long level2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
        if (level2 <= 0)
            level2 = 2 << 20;
        m_buffer.resize(std::size_t(level2) * 4);
    }
    void evict()
    {
        for (std::size_t i = 0; i < m_buffer.size(); i += 64)
            ++m_buffer[i];
        benchmark::DoNotOptimize(m_buffer.data());
    }

private:
    std::vector<char> m_buffer;
};

class IslandScene {
public:
    explicit IslandScene(QScreen *screen)
        : m_space(QGuiApplication::primaryScreen()->geometry())
    {
        defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults.json")));
        ScreenDescription description =
            FakeScreenSource::plainScreen(m_space.fromQt(QRectF(screen->geometry())), screen->devicePixelRatio());
        m_screens.setCoordinateSpace(m_space);
        m_screens.setScreens({description});
        notifications = std::make_unique<TestNotifications>(*defaults);
        IslandWindowController::Environment env;
        env.loginItems = &loginItems;
        env.defaults = defaults.get();
        env.screens = &m_screens;
        env.makePanel = [] { return IslandPanelWindow::create(); };
        env.windowManager = &m_windowManager;
        env.fullScreenDetector = &m_detector;
        env.pointerMonitor = &m_pointer;
        env.dragSessions = &m_drags;
        env.alerts = &m_alerts;
        env.notificationCoordinator = &notifications->coordinator;
        env.notificationBanners = &notifications->banners;
        env.media = {m_mediaPlayers.get(), &m_mediaBridge};
        controller = std::make_unique<IslandWindowController>(env);
        controller->setup();
        settle();
        m_away = QPointF(screen->geometry().center());
        m_pointer.moveTo(m_away);
        settle();
    }

    ~IslandScene()
    {
        controller.reset();
        QCoreApplication::processEvents();
    }

    // One frame: the clock moves on and the window repaints and flushes.
    void frame()
    {
        if (timing) {
            timing->PauseTiming();
            m_caches.evict();
            timing->ResumeTiming();
        }
        m_clock.advance(FrameTicker::instance().frameInterval());
        QCoreApplication::processEvents();
    }
    // Steps of the clock until the panel has presented a frame or `done`
    // holds; whether a frame was presented.
    bool presentFrame(const std::function<bool()> &done)
    {
        const int before = framesPresented();
        const double end = m_clock.now() + 1;
        while (framesPresented() == before && !done() && m_clock.now() < end)
            frame();
        return framesPresented() != before;
    }
    bool moving() const { return FrameTicker::instance().isRunning(); }
    IslandPresentationPhase phase() { return controller->viewModel().presentationPhase(); }

    void pointAtCapsule()
    {
        const QRect panel = controller->panel()->frame();
        m_pointer.moveTo(QPointF(panel.center().x(), panel.top() + 12));
    }
    void pointAway() { m_pointer.moveTo(m_away); }
    bool isOpenAndStill() { return phase() == IslandPresentationPhase::expanded && !moving(); }
    bool isClosedAndStill() { return phase() == IslandPresentationPhase::collapsed && !moving(); }

    // Frames until `done`, at most `limit` seconds of them; how many it took.
    int runUntil(const std::function<bool()> &done, double limit = 6)
    {
        int frames = 0;
        const double end = m_clock.now() + limit;
        while (!done() && m_clock.now() < end) {
            frame();
            ++frames;
        }
        return frames;
    }
    void settle() { runUntil([this] { return !moving(); }); }

    std::unique_ptr<IslandWindowController> controller;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TestNotifications> notifications;
    // The benchmark's state while its timing runs: the caches are emptied
    // before each step of the clock, untimed.
    benchmark::State *timing = nullptr;

private:
    CacheEvictor m_caches;
    VirtualScheduler m_clock;
    QTemporaryDir m_folder;
    ScreenCoordinateSpace m_space;
    FakeScreenSource m_screens;
    FakeLoginItemService loginItems;
    FakeWindowManagerObserver m_windowManager;
    FakeFullScreenDetector m_detector;
    RecordingAlertPresenter m_alerts;
    std::unique_ptr<MediaPlayerBus> m_mediaPlayers = MediaPlayerBus::create();
    MediaRemoteStreamBridge m_mediaBridge;
    FakePointerMonitor m_pointer;
    FakeDragSessionMonitor m_drags;
    QPointF m_away;
};

// Frames of one motion (opening or closing), one per iteration; bringing
// the island back in between is not timed.
void motionFrames(benchmark::State &state, bool opening)
{
    QScreen *screen = screenWithRatio(double(state.range(0)));
    if (!screen) {
        state.SkipWithError("no screen with that device pixel ratio");
        return;
    }
    IslandScene scene(screen);
    // The first opening builds the pages: not counted.
    scene.pointAtCapsule();
    scene.runUntil([&] { return scene.isOpenAndStill(); });
    scene.pointAway();
    scene.runUntil([&] { return scene.isClosedAndStill(); });
    if (!opening) {
        scene.pointAtCapsule();
        scene.runUntil([&] { return scene.isOpenAndStill(); });
    }
    const auto begin = [&] {
        IslandShellPainter::clearShadowCache();
        opening ? scene.pointAtCapsule() : scene.pointAway();
    };
    const auto done = [&] { return opening ? scene.isOpenAndStill() : scene.isClosedAndStill(); };
    begin();
    int motions = 0;
    for (auto _ : state) {
        scene.timing = &state;
        scene.presentFrame(done);
        scene.timing = nullptr;
        if (done()) {
            state.PauseTiming();
            ++motions;
            if (opening) {
                scene.pointAway();
                scene.runUntil([&] { return scene.isClosedAndStill(); });
            } else {
                scene.pointAtCapsule();
                scene.runUntil([&] { return scene.isOpenAndStill(); });
            }
            begin();
            state.ResumeTiming();
        }
    }
    state.counters["motions"] = motions;
}

} // namespace

static void BM_IslandOpeningFrame(benchmark::State &state)
{
    motionFrames(state, true);
}
BENCHMARK(BM_IslandOpeningFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_IslandClosingFrame(benchmark::State &state)
{
    motionFrames(state, false);
}
BENCHMARK(BM_IslandClosingFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A whole hover-open and leave-collapse cycle: what bench/motion.sh measures
// in the running application, without X.
static void BM_IslandOpenCloseCycle(benchmark::State &state)
{
    QScreen *screen = screenWithRatio(double(state.range(0)));
    if (!screen) {
        state.SkipWithError("no screen with that device pixel ratio");
        return;
    }
    IslandScene scene(screen);
    scene.pointAtCapsule();
    scene.runUntil([&] { return scene.isOpenAndStill(); });
    scene.pointAway();
    scene.runUntil([&] { return scene.isClosedAndStill(); });
    const int presentedBefore = framesPresented();
    for (auto _ : state) {
        state.PauseTiming();
        IslandShellPainter::clearShadowCache();
        state.ResumeTiming();
        scene.timing = &state;
        scene.pointAtCapsule();
        scene.runUntil([&] { return scene.isOpenAndStill(); });
        scene.timing = nullptr;
        state.PauseTiming();
        IslandShellPainter::clearShadowCache();
        state.ResumeTiming();
        scene.timing = &state;
        scene.pointAway();
        scene.runUntil([&] { return scene.isClosedAndStill(); });
        scene.timing = nullptr;
    }
    // Presented frames, as bench/motion.sh counts them.
    state.counters["frames"] =
        benchmark::Counter(framesPresented() - presentedBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IslandOpenCloseCycle)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A whole opening from the collapsed island, with its slowest frame: with
// the font faces kept (0) or let go before it (1), as after the settings
// window has been closed a while; then the opening's first frames load the
// faces of the island's texts again.
static void BM_IslandOpeningAfterFacesReleased(benchmark::State &state)
{
    QScreen *screen = screenWithRatio(1);
    if (!screen) {
        state.SkipWithError("no screen with that device pixel ratio");
        return;
    }
    const bool released = state.range(0) != 0;
    IslandScene scene(screen);
    scene.pointAtCapsule();
    scene.runUntil([&] { return scene.isOpenAndStill(); });
    double slowestSum = 0;
    int openings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.pointAway();
        scene.runUntil([&] { return scene.isClosedAndStill(); });
        IslandShellPainter::clearShadowCache();
        if (released)
            AppFonts::releaseUnusedFaces();
        scene.pointAtCapsule();
        state.ResumeTiming();
        double slowest = 0;
        for (int frames = 0; !scene.isOpenAndStill() && frames < 400; ++frames) {
            const auto start = std::chrono::steady_clock::now();
            scene.frame();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        slowestSum += slowest;
        ++openings;
    }
    state.counters["slowest frame ms"] = openings ? slowestSum / openings : 0;
}
BENCHMARK(BM_IslandOpeningAfterFacesReleased)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
