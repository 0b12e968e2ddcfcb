// What the user pays on the home and music settings cards:
// - one pointer move while a row of the card order sheet is dragged (the
//   drag state, the rows' spring targets and the repaint request; goal at
//   most 50 µs before painting);
// - one write of the capsule lyrics width from its slider in a 60 Hz burst
//   while the real island runs on the same settings (the section, the
//   settings, the island's reaction and the events that follow; goal at
//   most 2 ms of main-thread time per write);
// - resolving the four players over 2,000 installed desktop entries (goal at
//   most 5 ms; the entry lookups are kept while the folders stay unchanged).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/window/IslandWindowController.h"
#include "core/settings/IslandSettings.h"
#include "kit/grid/ReorderDragState.h"
#include "kit/settings/SettingsSliderRow.h"
#include "notifications/testing/TestNotifications.h"
#include "nowplaying/MusicPlayers.h"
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
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/music/MusicLyricsDisplaySection.h"
#include "settingswindow/music/MusicPlayerSources.h"

namespace {

// Qt's convention for moves is that no button caused the event while the held ones are still
// listed, so the two arguments differ. The event is delivered synchronously, which puts the
// widget's whole handler inside the caller's timing.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void BM_OrderSheetPointerMove(benchmark::State &state)
{
    // Declared before the list so that it outlives it. It is not advanced in the loop, so the
    // moves are timed without virtual time passing.
    VirtualScheduler clock;
    using M = IslandPanelModule;
    HomeModuleOrderList list(52, 6);
    list.setModules({M::todo, M::weather, M::media, M::quickApps, M::shortcuts, M::imageCard, M::deviceInfo,
                     M::mirror});
    list.resize(440, list.sizeHint().height());
    const QPointF start = list.rowRect(3).center();
    // The press and a first move of 6 pixels start the drag before timing begins; y starts at the
    // same 6 so the path continues without a jump.
    sendMouse(&list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(&list, QEvent::MouseMove, start + QPointF(0, 6), Qt::LeftButton);
    double y = 6;
    double step = 1.3;
    for (auto _ : state) {
        y += step;
        // Turns the path round just past either end. Upwards y reaches 199.7, then 201, which
        // flips the step, and the next move is back at 199.7. One step always returns inside the
        // range, so the sign cannot flip twice in a row.
        if (y > 200 || y < -170)
            step = -step;
        sendMouse(&list, QEvent::MouseMove, start + QPointF(0, y), Qt::LeftButton);
        benchmark::DoNotOptimize(list.drag().target());
    }
    // Ends the drag, untimed, before the list is destroyed.
    sendMouse(&list, QEvent::MouseButtonRelease, start + QPointF(0, y), Qt::NoButton);
    list.drag().flush();
}
BENCHMARK(BM_OrderSheetPointerMove)->Unit(benchmark::kMicrosecond);

// The real island on the same settings as the section.
class IslandScene {
public:
    // The public pointers are declared ahead of the folder and the fakes, so they start out null
    // and are filled in this body, when every member they rely on exists. The constructor returns
    // only after the island has settled, so a benchmark does not start in the middle of its
    // opening animation.
    IslandScene() : m_space(QGuiApplication::primaryScreen()->geometry())
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults.json")));
        m_screens.setCoordinateSpace(m_space);
        // The fake source mirrors the real primary screen's geometry and pixel ratio, because the
        // panel made below is a real window.
        m_screens.setScreens(
            {FakeScreenSource::plainScreen(m_space.fromQt(QRectF(screen->geometry())), screen->devicePixelRatio())});
        notifications = std::make_unique<TestNotifications>(*defaults);
        // The environment carries plain pointers into this scene, so the scene has to outlive the
        // controller.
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
    }
    ~IslandScene()
    {
        // Must come first: the fakes are declared after the controller, so automatic destruction
        // would remove them while it still pointed at them. Events are then handled while the
        // fakes are still alive.
        controller.reset();
        QCoreApplication::processEvents();
    }
    void frame()
    {
        // Moves virtual time by exactly one ticker interval, then delivers the events that the
        // frame caused.
        clock.advance(FrameTicker::instance().frameInterval());
        QCoreApplication::processEvents();
    }
    void settle()
    {
        // Stops as soon as no animation runs. The limit of six virtual seconds keeps an animation
        // that repeats without end from holding the loop here.
        const double end = clock.now() + 6;
        while (FrameTicker::instance().isRunning() && clock.now() < end)
            frame();
        QCoreApplication::processEvents();
    }

    VirtualScheduler clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TestNotifications> notifications;
    std::unique_ptr<IslandWindowController> controller;

private:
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
};

void BM_CapsuleWidthSliderBurst(benchmark::State &state)
{
    IslandScene scene;
    IslandSettings &settings = scene.controller->settings();
    SettingsEditorModel model(settings);
    // Lyrics and capsule mode are switched on before the card is built, so that it is created in
    // the state where the width applies.
    model.setMirrored(&MirroredSettings::showDesktopLyrics, true);
    model.setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::capsule);
    MusicLyricsDisplayCard card(settings, model);
    card.resize(720, 640);
    card.show();
    QCoreApplication::processEvents();
    // Found by object name, so renaming the row turns this benchmark into an error rather than a
    // timing of nothing.
    auto *slider = card.findChild<SettingsSliderRow *>(QStringLiteral("capsuleWidthRow"));
    if (!slider) {
        state.SkipWithError("no capsule width row");
        return;
    }
    double width = 400;
    double step = 1;
    for (auto _ : state) {
        width += step;
        // Moves between 400 and 650 in whole steps: 250 writes up, then 250 down. Each write
        // therefore differs from the last and cannot be dismissed as unchanged.
        if (width >= 650 || width <= 400)
            step = -step;
        // Emits the row's signal directly, which leaves the slider's own mouse handling out of the
        // measurement.
        emit slider->valueEdited(width);
        // One 60 Hz interval: the island's frames and the repaints that follow.
        scene.clock.advance(1.0 / 60);
        QCoreApplication::processEvents();
    }
    // Reports the width the settings ended with, showing whether the edits got through: after
    // exactly 250 passes the last value sent was 650.
    state.counters["width"] = settings.music().capsuleLyricsWidth();
}
BENCHMARK(BM_CapsuleWidthSliderBurst)->Unit(benchmark::kMillisecond); // main-thread CPU time

void BM_ResolvePlayersOver2000Entries(benchmark::State &state)
{
    QTemporaryDir home;
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Points the XDG lookups at the temporary folder. The "none" folder is never created, so
    // entries installed on the machine do not add to the 2,000.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    QDir().mkpath(applications);
    for (int i = 0; i < 2000; ++i) {
        // The number is padded to four digits, so entry 7 becomes app0007.desktop.
        QFile file(applications + QStringLiteral("/app%1.desktop").arg(i, 4, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=true\nCategories=%2\n")
                           .arg(i)
                           .arg(i % 50 == 7 ? QStringLiteral("Audio;Player;") : QStringLiteral("Utility;"))
                           .toUtf8());
    }
    // One entry for a supported player among the filler, so that the resolution has something to
    // find.
    QFile spotify(applications + QStringLiteral("/spotify.desktop"));
    if (spotify.open(QIODevice::WriteOnly))
        spotify.write("[Desktop Entry]\nType=Application\nName=Spotify\nExec=true\nIcon=spotify\n");
    // The object lives until the end of the function, so it is closed by hand; otherwise the text
    // could still sit in its buffer during the scan.
    spotify.close();
    // Both caches are emptied, since another benchmark in the same process may have filled them
    // from other folders.
    MusicPlayers::forgetResolvedEntries();
    SettingsMusicAppMetadataCache::clearForTesting();
    benchmark::DoNotOptimize(SettingsMusicAppMetadataCache::resolveAll()); // the first scan: not counted
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsMusicAppMetadataCache::resolveAll());
    // Reads 1 when the Spotify entry written above was found and 0 when it was not.
    state.counters["installed"] =
        double(SettingsMusicAppMetadataCache::resolveAll().value(SettingsMusicSupportedApp::spotify).isInstalled);
    // Drops what was learned from the temporary folder, which is deleted on return, before the old
    // search paths come back.
    MusicPlayers::forgetResolvedEntries();
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}
BENCHMARK(BM_ResolvePlayersOver2000Entries)->Unit(benchmark::kMillisecond);

// The first resolution after the folders changed: every entry is read.
void BM_ResolvePlayersFirstScan(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    QDir().mkpath(applications);
    for (int i = 0; i < 2000; ++i) {
        QFile file(applications + QStringLiteral("/app%1.desktop").arg(i, 4, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=true\n").arg(i).toUtf8());
    }
    for (auto _ : state) {
        // Forgetting happens inside the timed loop, so its own cost is part of each pass.
        MusicPlayers::forgetResolvedEntries();
        benchmark::DoNotOptimize(SettingsMusicAppMetadataCache::resolveAll());
    }
    MusicPlayers::forgetResolvedEntries();
}
BENCHMARK(BM_ResolvePlayersFirstScan)->Unit(benchmark::kMillisecond);

} // namespace
