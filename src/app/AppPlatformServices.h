#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "camera/CameraAccess.h"
#include "island/window/IslandWindowController.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/AccessibilityBusStatus.h"
#include "platform/AlertPresenter.h"
#include "platform/AutoPasteService.h"
#include "platform/ApplicationOpener.h"
#include "platform/AudioOutputMute.h"
#include "platform/DragDataServer.h"
#include "platform/DragSessionMonitor.h"
#include "platform/FileOpener.h"
#include "platform/FrontApplicationSource.h"
#include "platform/FullScreenDetector.h"
#include "platform/GlobalHotKeyGrabber.h"
#include "platform/InputIdleSource.h"
#include "platform/LocationSource.h"
#include "platform/LoginItemService.h"
#include "platform/MediaPlayerBus.h"
#include "platform/PlaceNameResolver.h"
#include "platform/PointerMonitor.h"
#include "platform/PowerSource.h"
#include "platform/ReminderStore.h"
#include "platform/ScreenDescription.h"
#include "platform/SendToDevice.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemClipboard.h"
#include "platform/SystemCounters.h"
#include "platform/Trash.h"
#include "platform/TrayHost.h"
#include "platform/UrlOpener.h"
#include "platform/WindowManagerObserver.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shortcuts/ShortcutsStore.h"
#include "status/WeatherForecastClient.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"

// The platform services the application uses: the ones a caller gave, else
// the platform's own, made here (and owned) once for the whole application.
struct AppPlatformServices {
    ScreenSource *screens = nullptr;
    std::unique_ptr<ScreenSource> ownScreens;
    std::unique_ptr<WindowManagerObserver> ownWindowManager;
    // The application in front (the island's prompt and the clipboard).
    std::unique_ptr<FrontApplicationSource> ownFrontApplications;
    WindowManagerObserver *windowManager = nullptr;
    // The clipboard history's clipboard, sleep and hot-key services.
    std::unique_ptr<SystemClipboard> clipboard;
    std::unique_ptr<SleepMonitor> clipboardSleep;
    std::unique_ptr<GlobalHotKeyGrabber> hotKeyGrabber;
    std::unique_ptr<AutoPasteService> autoPaste;
    std::unique_ptr<FullScreenDetector> ownFullScreenDetector;
    std::unique_ptr<PointerMonitor> ownPointerMonitor;
    std::unique_ptr<DragSessionMonitor> ownDragSessions;
    std::unique_ptr<LoginItemService> ownLoginItems;
    // The desktop lyrics follow the pointer with a monitor of their own.
    std::unique_ptr<PointerMonitor> lyricsPointer;
    // The desktop's assistive-technology switch (the clipboard page; shared
    // with the page factory, which the process keeps).
    std::shared_ptr<AccessibilityBusStatus> accessibilityBus = AccessibilityBusStatus::create();
    // The weather's services, one each for the island and the alerts.
    LocationSource *location = nullptr;
    WeatherForecastClient *forecast = nullptr;
    PlaceNameResolver *placeNames = nullptr;
    std::unique_ptr<LocationSource> ownLocation;
    std::unique_ptr<WeatherForecastClient> ownForecast;
    std::unique_ptr<PlaceNameResolver> ownPlaceNames;
    // The user's reminders (the island, the to-do page, the preview, the
    // alarms) and the alarms' notifier, which owns the alarms.
    ReminderStore *reminders = nullptr;
    std::unique_ptr<ReminderStore> ownReminders;
    std::unique_ptr<FreedesktopNotifier> reminderAlarms;
    // The machine's battery and counters, read by the island and the alerts.
    std::unique_ptr<PowerSource> ownPowerSource;
    std::unique_ptr<SystemCounters> ownCounters;
    PowerSource *powerSource = nullptr;
    const SystemCounters *counters = nullptr;
    // The desktop's Trash (the files page) and the output's mute switch
    // (the capsule's mute icon).
    std::unique_ptr<Trash> ownTrash;
    std::unique_ptr<AudioOutputMute> ownOutputMute;
    // What the settings window's island preview reaches (its providers never
    // start): the same services as the island's.
    IslandRootViewSources preview;
    // The alerts of the island, its pages, the settings pages and the
    // process's stores.
    AlertPresenter *alerts = nullptr;
    std::unique_ptr<AlertPresenter> ownAlerts;
    // The desktop's openers and tray: links and mail, applications, files.
    std::unique_ptr<UrlOpener> urls = UrlOpener::create();
    std::unique_ptr<ApplicationOpener> ownApplications;
    std::unique_ptr<FileOpener> ownFiles;
    std::unique_ptr<TrayHost> ownTrayHost;
    // Where files dropped on the send target (island or files page) go.
    std::unique_ptr<SendToDevice> ownSendToDevice;
    TrayHost *trayHost = nullptr;
    // The alerts' sleep monitor (made when they first start) and idle time.
    std::unique_ptr<SleepMonitor> notificationSleep;
    std::unique_ptr<InputIdleSource> notificationIdle;
    // The desktop's media players and the media adapter's bridge (the
    // island's now playing and lyrics); the bridge stops on quitting.
    std::unique_ptr<MediaPlayerBus> ownMediaPlayers;
    std::unique_ptr<MediaRemoteStreamBridge> ownMediaBridge;
    MediaRemoteStreamBridge *mediaBridge = nullptr;
    // The files page's drags out of the island, and the to-do card's
    // panels (shared by the island's card and the preview's).
    // Serves the drags' data to receivers Qt's drag leaves unanswered;
    // declared first, so it outlives the drags that use it.
    std::unique_ptr<DragDataServer> ownDragData;
    std::unique_ptr<FileDragStarter> ownFileDrags;
    std::unique_ptr<TodoFloatingPanelPresenter> ownTodoPanel;
    std::unique_ptr<NewReminderPanelPresenter> ownNewReminderPanel;
    // The island's controller, once made: the new-reminder panel opens on
    // its screen.
    IslandWindowController *island = nullptr;
    // The quick apps and shortcuts the island's cards show and the settings
    // pages edit: one store each, shared by both windows.
    QuickAppsStore *quickApps = nullptr;
    std::unique_ptr<QuickAppsStore> ownQuickApps;
    ShortcutsStore *shortcuts = nullptr;
    std::unique_ptr<ShortcutsStore> ownShortcuts;
    // The launcher model the island's applications page and the settings
    // window's "应用" page both list: one scan and one set of folder
    // watchers.
    ApplicationsProvider *applicationsProvider = nullptr;
    std::unique_ptr<ApplicationsProvider> ownApplicationsProvider;
    // The mirror cards' camera access and sleep signals (made with the
    // first card, kept for every later one).
    std::unique_ptr<CameraAccess> cameraAccess;
    std::unique_ptr<SleepMonitor> cameraSleep;
};

// `given` when the caller chose one, else the platform's own, made by
// `make` and kept in `own`.
template <typename Given, typename Own, typename Make>
Given *givenOrMade(Given *given, std::unique_ptr<Own> &own, Make make)
{
    if (given)
        return given;
    own = make();
    return own.get();
}

// The same for a factory: `given` when the caller chose one, else `made`.
template <typename Factory>
void givenOrMade(Factory &given, std::type_identity_t<Factory> made)
{
    if (!given)
        given = std::move(made);
}
