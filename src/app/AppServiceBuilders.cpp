/*
 * Fills each service slot the caller left empty in the island's environment and records the result
 * in the platform struct. Pointer services are made on the spot and owned by `platform`, which
 * leaves raw pointers in `island`; factories are only stored and run later. The stored factories
 * hold `platform` by reference, so it must stay in place and outlive them. Order matters: the
 * front application and the panels read what the desktop step set, and the panels also copy
 * pointers set by the readings.
 */
#include "app/AppServiceBuilders.h"

#include "app/AppPlatformServices.h"
#include "camera/QtCameraBackend.h"
#include "core/settings/IslandSettings.h"
#include "core/update/AppUpdateController.h"
#include "findermenu/FinderMenuStore.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandViewModel.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "lyrics/tray/MenuBarLyricsController.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/IslandPanelWindow.h"
#include "platform/linux/QtScreenSource.h"

#include <QDBusConnection>

namespace AppServiceBuilders {

void buildDesktop(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    // The assignments run right to left, so both structs end with the same pointer. If the caller
    // gave a source, `ownScreens` stays null and both point to the caller's; if not, `ownScreens`
    // holds a new `QtScreenSource` and both point to that.
    platform.screens = island.screens =
        givenOrMade(island.screens, platform.ownScreens, [] { return std::make_unique<QtScreenSource>(); });
    platform.windowManager = island.windowManager =
        givenOrMade(island.windowManager, platform.ownWindowManager, &WindowManagerObserver::create);
    island.fullScreenDetector =
        givenOrMade(island.fullScreenDetector, platform.ownFullScreenDetector, &FullScreenDetector::create);
    // The two-argument form fills an empty factory in place and doesn't call it: no panel window
    // is made here.
    givenOrMade(island.makePanel, [] { return IslandPanelWindow::create(); });
    island.pointerMonitor = givenOrMade(island.pointerMonitor, platform.ownPointerMonitor, &PointerMonitor::create);
    // The lambda runs inside this call and dereferences the pointer monitor, so the line above
    // must come first. A monitor the caller gave is the one the drags use too.
    island.dragSessions = givenOrMade(island.dragSessions, platform.ownDragSessions,
                                      [&island] { return DragSessionMonitor::create(*island.pointerMonitor); });
    island.loginItems = givenOrMade(island.loginItems, platform.ownLoginItems, &LoginItemService::create);
}

void buildMedia(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    island.media.players = givenOrMade(island.media.players, platform.ownMediaPlayers, &MediaPlayerBus::create);
    // `ownMediaBridge` stays null when the caller gave a bridge, so `platform.mediaBridge` is the
    // pointer that is right in both cases.
    platform.mediaBridge = island.media.mediaBridge = givenOrMade(
        island.media.mediaBridge, platform.ownMediaBridge, [] { return std::make_unique<MediaRemoteStreamBridge>(); });
}

void buildFrontApplication(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    IslandRootViewSources &sources = island.rootSources;
    // A window manager chosen just for this source is kept. Otherwise it shares the island's,
    // which `buildDesktop` must have set already; `platform` needs no second owner for it.
    if (!sources.foregroundApp.windowManager)
        sources.foregroundApp.windowManager = island.windowManager;
    sources.foregroundApp.frontApplications = givenOrMade(
        sources.foregroundApp.frontApplications, platform.ownFrontApplications, &FrontApplicationSource::create);
}

void buildAlerts(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    platform.alerts = island.alerts = givenOrMade(island.alerts, platform.ownAlerts, &AlertPresenter::create);
    // The process's stores outlive the delegate: they use its services
    // while it lives.
    FinderMenuStore::shared().environment().alerts = platform.alerts;
    // `platform.urls` is made together with the struct itself, so it needs no build step before
    // this one.
    AppUpdateController::shared().setServices({platform.alerts, platform.urls.get()});
}

void buildPages(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    IslandRootViewSources &sources = island.rootSources;
    island.fileDrops.sendToDevice =
        givenOrMade(island.fileDrops.sendToDevice, platform.ownSendToDevice, &SendToDevice::create);
    sources.pages.applications =
        givenOrMade(sources.pages.applications, platform.ownApplications, &ApplicationOpener::create);
    sources.pages.files = givenOrMade(sources.pages.files, platform.ownFiles, &FileOpener::create);
    // The island's pages and the settings preview get the same store, so the two don't hold
    // separate copies of the quick apps.
    sources.pages.quickApps = platform.preview.pages.quickApps = platform.quickApps =
        givenOrMade(sources.pages.quickApps, platform.ownQuickApps,
                    [] { return std::make_unique<QuickAppsStore>(UserDefaults::standard()); });
    sources.pages.shortcuts = platform.preview.pages.shortcuts = platform.shortcuts =
        givenOrMade(sources.pages.shortcuts, platform.ownShortcuts, [] {
            return std::make_unique<ShortcutsStore>(UserDefaults::standard(),
                                                    std::make_shared<ShortcutsCommandRunner>());
        });
    sources.pages.applicationsProvider = platform.applicationsProvider =
        givenOrMade(sources.pages.applicationsProvider, platform.ownApplicationsProvider,
                    [] { return std::make_unique<ApplicationsProvider>(); });
    // Each mirror card runs Qt Multimedia's camera of its own.
    givenOrMade(sources.pages.mirrorCamera, [&platform] {
        // Runs when a card asks for its camera, not while the pages are built. The access and the
        // sleep monitor are made together on the first call, so testing one covers both; later
        // calls reuse them.
        if (!platform.cameraAccess) {
            platform.cameraAccess = std::make_unique<DeviceNodeCameraAccess>();
            platform.cameraSleep = SleepMonitor::create(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        }
        MirrorCameraController::Services services;
        // The backend is new on each call and handed over to the caller, while the two pointers
        // below stay owned by `platform`.
        services.backend = std::make_unique<QtCameraBackend>();
        services.access = platform.cameraAccess.get();
        services.sleepMonitor = platform.cameraSleep.get();
        return services;
    });
    // Copied only after the fallback is in place; earlier, the preview would get an empty factory
    // when the caller gave none.
    platform.preview.pages.mirrorCamera = sources.pages.mirrorCamera;
    platform.trayHost = sources.trayHost = givenOrMade(sources.trayHost, platform.ownTrayHost, &TrayHost::create);
}

void buildReadings(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    IslandRootViewSources &sources = island.rootSources;
    sources.location = platform.location =
        givenOrMade(sources.location, platform.ownLocation, &LocationSource::create);
    // The base URL is read from the defaults once, when the client is made.
    sources.forecast = platform.forecast = givenOrMade(sources.forecast, platform.ownForecast, [] {
        return std::make_unique<WeatherForecastClient>(
            WeatherForecastClient::configuredBaseUrl(UserDefaults::standard()));
    });
    sources.placeNames = platform.placeNames =
        givenOrMade(sources.placeNames, platform.ownPlaceNames, &PlaceNameResolver::create);
    // The preview shares the reminders, Trash and mute switch, but it isn't given the weather,
    // battery or counter sources set here.
    sources.reminderStore = platform.preview.reminderStore = platform.reminders =
        givenOrMade(sources.reminderStore, platform.ownReminders, &ReminderStore::create);
    sources.powerSource = platform.powerSource =
        givenOrMade(sources.powerSource, platform.ownPowerSource, &PowerSource::create);
    sources.systemCounters = platform.counters =
        givenOrMade(sources.systemCounters, platform.ownCounters, &SystemCounters::create);
    sources.trash = platform.preview.trash = givenOrMade(sources.trash, platform.ownTrash, &Trash::create);
    sources.outputMute = platform.preview.outputMute =
        givenOrMade(sources.outputMute, platform.ownOutputMute, &AudioOutputMute::create);
}

void buildPanels(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    IslandRootViewSources &sources = island.rootSources;
    // The data server is made only along with the platform's own drags, and before them, because
    // they take a raw pointer to it.
    sources.pages.fileDrags = givenOrMade(sources.pages.fileDrags, platform.ownFileDrags, [&platform] {
        platform.ownDragData = DragDataServer::create();
        return FileDragStarter::create(platform.ownDragData.get());
    });
    sources.pages.todoPanel = platform.preview.pages.todoPanel =
        givenOrMade(sources.pages.todoPanel, platform.ownTodoPanel, [&island] {
            TodoFloatingPanelPresenter::Services services;
            services.screens = island.screens;
            services.makeWindow = island.makePanel;
            return std::make_unique<TodoFloatingPanelPresenter>(std::move(services));
        });
    sources.pages.newReminderPanel = platform.preview.pages.newReminderPanel =
        givenOrMade(sources.pages.newReminderPanel, platform.ownNewReminderPanel, [&island, &platform] {
            NewReminderPanelPresenter::Services services;
            services.screens = island.screens;
            // Under the island, on the screen the user chose for it.
            services.islandScreen = [&platform]() -> std::optional<ScreenDescription> {
                return platform.island ? platform.island->preferredScreen() : std::nullopt;
            };
            // These pointers are copied now, so `buildReadings` must have run or the panel would
            // keep nulls.
            services.location = platform.location;
            services.resolver = platform.placeNames;
            return std::make_unique<NewReminderPanelPresenter>(std::move(services));
        });
}

void buildDesktopLyrics(IslandWindowController::Environment &island, AppPlatformServices &platform)
{
    // Only stored here; the body runs once a controller exists, since the playback, lyrics and
    // settings come from it. A set-up the caller gave replaces all of it.
    givenOrMade(island.setUpDesktopLyrics, [&platform](IslandWindowController &controller) {
        IslandViewModel &vm = controller.viewModel();
        PlaybackProvider *playback = &vm.playbackProvider();
        LyricsProvider *lyrics = &vm.lyricsProvider();
        IslandSettings *settings = &controller.settings();
        DesktopLyricsWindowController::Environment env;
        env.makePanel = [] { return IslandPanelWindow::create(); };
        env.screens = platform.screens;
        // Made on the first set-up and kept in `platform`, so another set-up would reuse the same
        // monitor.
        if (!platform.lyricsPointer)
            platform.lyricsPointer = PointerMonitor::create();
        env.pointer = platform.lyricsPointer.get();
        // Captures the pointers by value because the tray may be made after this function's locals
        // are gone; what they point to must still be alive then.
        env.makeTray = [playback, lyrics, settings]() -> std::unique_ptr<LyricsTrayPresenter> {
            return std::make_unique<MenuBarLyricsController>(*playback, *lyrics, *settings);
        };
        auto *desktop = new DesktopLyricsWindowController(*playback, *lyrics, *settings, std::move(env), &controller);
        desktop->setup();
    });
}

} // namespace AppServiceBuilders
