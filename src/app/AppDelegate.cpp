#include "app/AppDelegate.h"

#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "lyrics/tray/MenuBarLyricsController.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "core/settings/IslandSettings.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QPointer>

#include <cstdlib>

#include "camera/CameraAccess.h"
#include "camera/QtCameraBackend.h"
#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardSettingsView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/UserDefaults.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/FinderMenuSettingsView.h"
#include "findermenu/FinderMenuStore.h"
#include "island/model/IslandViewModel.h"
#include "island/views/ExpandedIslandView.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "status/WeatherProvider.h"
#include "status/WeatherForecastClient.h"
#include "platform/PlaceNameResolver.h"
#include "platform/LocationSource.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/AccessibilityBusStatus.h"
#include "platform/AudioOutputMute.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationOpener.h"
#include "platform/FileOpener.h"
#include "platform/SendToDevice.h"
#include "platform/TrayHost.h"
#include "platform/UrlOpener.h"
#include "platform/ApplicationBus.h"
#include "platform/DragSessionMonitor.h"
#include "platform/FrontApplicationSource.h"
#include "platform/FullScreenDetector.h"
#include "platform/GlobalHotKeyGrabber.h"
#include "platform/InputIdleSource.h"
#include "platform/IslandPanelWindow.h"
#include "platform/LoginItemService.h"
#include "platform/MediaPlayerBus.h"
#include "platform/PointerMonitor.h"
#include "platform/PowerSource.h"
#include "platform/ReminderStore.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemClipboard.h"
#include "platform/SystemCounters.h"
#include "platform/Trash.h"
#include "platform/WindowManagerObserver.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/linux/X11Connection.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"
#include "settingswindow/preview/SettingsIslandPreviewCard.h"
#include "settingswindow/preview/SettingsPreviewSamples.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shortcuts/ShortcutsStore.h"
#include "todo/ReminderAlarms.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"
#include "todo/reminderpanel/NewReminderPanelView.h"

namespace {
// The alarms of the reminders in `store`: they ring while the returned
// notifier, which owns them, lives.
std::unique_ptr<FreedesktopNotifier> startReminderAlarms(ReminderStore &store)
{
    auto notifier = std::make_unique<FreedesktopNotifier>();
    SleepMonitor *sleepMonitor = SleepMonitor::create().release();
    sleepMonitor->setParent(notifier.get());
    auto *alarms = new ReminderAlarms(store, *notifier, Calendar::current(), {}, notifier.get());
    QObject::connect(sleepMonitor, &SleepMonitor::didWake, alarms, &ReminderAlarms::replan);
    alarms->start();
    return notifier;
}

// The clipboard tab of the expanded island and the clipboard page of the
// settings window show the application's clipboard history; their popup
// buttons call `openPopup`, and the page asks `accessibilityBus` about the
// assistive-technology switch automatic pasting needs.
void registerClipboardPages(ClipboardStore &store, ClipboardHotKeyManager &hotKeys, ClipboardAutoPaster &autoPaster,
                            const std::function<void()> &openPopup,
                            std::shared_ptr<AccessibilityBusStatus> accessibilityBus)
{
    ExpandedIslandView::setPageFactory(IslandTopTab::clipboard,
                                       ExpandedIslandView::clipboardPageFactory(store, autoPaster, openPopup));
    SettingsRootView::setPageFactory(SettingsPage::clipboard,
                                     [&store, &hotKeys, &autoPaster, openPopup,
                                      accessibilityBus](const SettingsPageContext &) -> QWidget * {
                                         auto *page = new ClipboardSettingsView(store, hotKeys, *accessibilityBus,
                                                                                autoPaster.service());
                                         page->onOpenPopup = openPopup;
                                         return page;
                                     });
}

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

} // namespace

// The platform services the application uses: the ones a caller gave, else
// the platform's own, made here (and owned) once for the whole application.
struct AppDelegate::PlatformServices {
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
    std::unique_ptr<FileDragStarter> ownFileDrags;
    std::unique_ptr<TodoFloatingPanelPresenter> ownTodoPanel;
    std::unique_ptr<NewReminderPanelPresenter> ownNewReminderPanel;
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

AppDelegate::AppDelegate(ApplicationBus *bus, IslandWindowController::Environment island, QObject *parent)
    : QObject(parent), m_bus(bus), m_platform(std::make_unique<PlatformServices>())
{
    PlatformServices &platform = *m_platform;
    if (!island.screens) {
        platform.ownScreens = std::make_unique<QtScreenSource>();
        island.screens = platform.ownScreens.get();
    }
    platform.screens = island.screens;
    if (!island.windowManager) {
        platform.ownWindowManager = WindowManagerObserver::create();
        island.windowManager = platform.ownWindowManager.get();
    }
    platform.windowManager = island.windowManager;
    if (!island.fullScreenDetector) {
        platform.ownFullScreenDetector = FullScreenDetector::create();
        island.fullScreenDetector = platform.ownFullScreenDetector.get();
    }
    if (!island.makePanel)
        island.makePanel = [] { return IslandPanelWindow::create(); };
    if (!island.pointerMonitor) {
        platform.ownPointerMonitor = PointerMonitor::create();
        island.pointerMonitor = platform.ownPointerMonitor.get();
    }
    if (!island.dragSessions) {
        platform.ownDragSessions = DragSessionMonitor::create(*island.pointerMonitor);
        island.dragSessions = platform.ownDragSessions.get();
    }
    island.loginItems = givenOrMade(island.loginItems, platform.ownLoginItems, &LoginItemService::create);
    island.media.players = givenOrMade(island.media.players, platform.ownMediaPlayers, &MediaPlayerBus::create);
    platform.mediaBridge = island.media.mediaBridge = givenOrMade(
        island.media.mediaBridge, platform.ownMediaBridge, [] { return std::make_unique<MediaRemoteStreamBridge>(); });
    IslandRootViewSources &sources = island.rootSources;
    if (!sources.foregroundApp.windowManager)
        sources.foregroundApp.windowManager = island.windowManager;
    if (!sources.foregroundApp.frontApplications) {
        platform.ownFrontApplications = FrontApplicationSource::create();
        sources.foregroundApp.frontApplications = platform.ownFrontApplications.get();
    }
    platform.alerts = island.alerts = givenOrMade(island.alerts, platform.ownAlerts, &AlertPresenter::create);
    // The process's stores outlive this delegate: they use its services
    // while it lives.
    FinderMenuStore::shared().environment().alerts = platform.alerts;
    AppUpdateController::shared().setServices({platform.alerts, platform.urls.get()});
    island.fileDrops.sendToDevice =
        givenOrMade(island.fileDrops.sendToDevice, platform.ownSendToDevice, &SendToDevice::create);
    sources.pages.applications =
        givenOrMade(sources.pages.applications, platform.ownApplications, &ApplicationOpener::create);
    sources.pages.files = givenOrMade(sources.pages.files, platform.ownFiles, &FileOpener::create);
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
    if (!sources.pages.mirrorCamera) {
        // Each mirror card runs Qt Multimedia's camera of its own.
        sources.pages.mirrorCamera = [&platform] {
            if (!platform.cameraAccess) {
                platform.cameraAccess = std::make_unique<DeviceNodeCameraAccess>();
                platform.cameraSleep =
                    SleepMonitor::create(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
            }
            MirrorCameraController::Services services;
            services.backend = std::make_unique<QtCameraBackend>();
            services.access = platform.cameraAccess.get();
            services.sleepMonitor = platform.cameraSleep.get();
            return services;
        };
    }
    platform.preview.pages.mirrorCamera = sources.pages.mirrorCamera;
    platform.trayHost = sources.trayHost = givenOrMade(sources.trayHost, platform.ownTrayHost, &TrayHost::create);
    platform.location = givenOrMade(sources.location, platform.ownLocation, &LocationSource::create);
    platform.forecast = givenOrMade(sources.forecast, platform.ownForecast, [] {
        return std::make_unique<WeatherForecastClient>(
            WeatherForecastClient::configuredBaseUrl(UserDefaults::standard()));
    });
    platform.placeNames = givenOrMade(sources.placeNames, platform.ownPlaceNames, &PlaceNameResolver::create);
    sources.location = platform.location;
    sources.forecast = platform.forecast;
    sources.placeNames = platform.placeNames;
    sources.reminderStore = platform.preview.reminderStore = platform.reminders =
        givenOrMade(sources.reminderStore, platform.ownReminders, &ReminderStore::create);
    sources.powerSource = platform.powerSource =
        givenOrMade(sources.powerSource, platform.ownPowerSource, &PowerSource::create);
    sources.systemCounters = platform.counters =
        givenOrMade(sources.systemCounters, platform.ownCounters, &SystemCounters::create);
    sources.trash = platform.preview.trash = givenOrMade(sources.trash, platform.ownTrash, &Trash::create);
    sources.outputMute = platform.preview.outputMute =
        givenOrMade(sources.outputMute, platform.ownOutputMute, &AudioOutputMute::create);
    // The alerts: one banner presenter, one model of their preferences and
    // one engine for the application.
    m_notificationBanners = std::make_unique<InAppNotificationWindowController>();
    UserDefaults &defaults = island.defaults ? *island.defaults : UserDefaults::standard();
    m_notificationSettings = std::make_unique<NotificationSettingsViewModel>(defaults, *m_notificationBanners);
    NotificationCoordinator::Services alerts;
    alerts.settings = m_notificationSettings.get();
    alerts.presenter = m_notificationBanners.get();
    alerts.defaults = &defaults;
    alerts.counters = platform.counters;
    alerts.powerSource = platform.powerSource;
    // The system bus and the screen saver are first asked once the
    // coordinator starts, after the island's first frame.
    alerts.makeSleepMonitor = [&platform] {
        platform.notificationSleep = SleepMonitor::createFollowingXScreenSaver(QDBusConnection::systemBus(),
                                                                               QDBusConnection::sessionBus());
        return platform.notificationSleep.get();
    };
    platform.notificationIdle = InputIdleSource::create();
    alerts.inputIdle = platform.notificationIdle.get();
    m_notifications = std::make_unique<NotificationCoordinator>(std::move(alerts));
    m_notificationSettings->setCoordinator(m_notifications.get());
    island.notificationCoordinator = m_notifications.get();
    island.notificationBanners = m_notificationBanners.get();
    // A release page that cannot open is told in a banner.
    AppUpdateController::shared().onOpenFailed = [banners = m_notificationBanners.get()](const QString &message) {
        banners->show({QStringLiteral("检查更新"), message, InAppNotificationKind::general,
                       Scheduler::instance().wallClock()});
    };
    sources.pages.fileDrags = givenOrMade(sources.pages.fileDrags, platform.ownFileDrags, &FileDragStarter::create);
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
            services.location = platform.location;
            services.resolver = platform.placeNames;
            return std::make_unique<NewReminderPanelPresenter>(std::move(services));
        });
    if (!island.makeSettingsPresenter) {
        island.makeSettingsPresenter = [this, &platform](IslandWindowController &controller)
            -> std::unique_ptr<SettingsPresenter> {
            IslandViewModel &vm = controller.viewModel();
            return std::make_unique<SettingsWindowController>(controller.settings(), &vm.playbackProvider(),
                                                              &vm.lyricsProvider(), *platform.screens,
                                                              settingsWindowServices());
        };
    }
    if (!island.setUpDesktopLyrics) {
        // The desktop panel and the tray lyrics follow the island's providers.
        island.setUpDesktopLyrics = [&platform](IslandWindowController &controller) {
            IslandViewModel &vm = controller.viewModel();
            PlaybackProvider *playback = &vm.playbackProvider();
            LyricsProvider *lyrics = &vm.lyricsProvider();
            IslandSettings *settings = &controller.settings();
            DesktopLyricsWindowController::Environment env;
            env.makePanel = [] { return IslandPanelWindow::create(); };
            env.screens = platform.screens;
            if (!platform.lyricsPointer)
                platform.lyricsPointer = PointerMonitor::create();
            env.pointer = platform.lyricsPointer.get();
            env.makeTray = [playback, lyrics, settings]() -> std::unique_ptr<LyricsTrayPresenter> {
                return std::make_unique<MenuBarLyricsController>(*playback, *lyrics, *settings);
            };
            auto *desktop = new DesktopLyricsWindowController(*playback, *lyrics, *settings, std::move(env), &controller);
            desktop->setup();
        };
    }
    m_islandWindowController = std::make_unique<IslandWindowController>(std::move(island));
}

SettingsWindowServices AppDelegate::settingsWindowServices() const
{
    const PlatformServices &platform = *m_platform;
    SettingsWindowServices services{platform.urls.get(), platform.trayHost};
    services.banners = m_notificationBanners.get();
    services.notificationSettings = m_notificationSettings.get();
    services.reminders = platform.reminders;
    services.quickApps = platform.quickApps;
    services.shortcuts = platform.shortcuts;
    services.applications = platform.applicationsProvider;
    return services;
}

AppDelegate::~AppDelegate()
{
    // The preview's services go with this delegate.
    SettingsRootView::setSlotFactory(SettingsHomeSlot::previewCard, {});
    // The clipboard pages this delegate registered show its store: they go
    // with it.
    if (m_clipboardStore) {
        ExpandedIslandView::setPageFactory(IslandTopTab::clipboard, {});
        SettingsRootView::setPageFactory(SettingsPage::clipboard, {});
    }
    FinderMenuStore::shared().environment().alerts = nullptr;
    AppUpdateController::shared().setServices({});
    AppUpdateController::shared().onOpenFailed = nullptr;
}

ClipboardStore &AppDelegate::clipboardStore()
{
    if (!m_clipboardStore) {
        PlatformServices &platform = *m_platform;
        platform.clipboard = SystemClipboard::create();
        if (!platform.ownFrontApplications)
            platform.ownFrontApplications = FrontApplicationSource::create();
        platform.clipboardSleep = SleepMonitor::create();
        m_clipboardStore = std::make_unique<ClipboardStore>(
            ClipboardHistoryFiles::defaultStorageDirectory(), UserDefaults::standard(),
            ClipboardStore::Services{platform.clipboard.get(), platform.ownFrontApplications.get(),
                                     platform.windowManager, platform.clipboardSleep.get()});
    }
    return *m_clipboardStore;
}

ClipboardHotKeyManager &AppDelegate::clipboardHotKeys()
{
    if (!m_clipboardHotKeys) {
        if (!clipboardHotKeyGrabber) {
            m_platform->hotKeyGrabber = GlobalHotKeyGrabber::create();
            clipboardHotKeyGrabber = m_platform->hotKeyGrabber.get();
        }
        m_clipboardHotKeys = std::make_unique<ClipboardHotKeyManager>(clipboardHotKeyGrabber);
    }
    return *m_clipboardHotKeys;
}

ClipboardAutoPaster &AppDelegate::clipboardAutoPaster()
{
    if (!m_clipboardAutoPaster) {
        m_platform->autoPaste = AutoPasteService::create();
        m_clipboardAutoPaster = std::make_unique<ClipboardAutoPaster>(*m_platform->autoPaste);
    }
    return *m_clipboardAutoPaster;
}

ClipboardPopupWindowController &AppDelegate::clipboardPopup()
{
    if (!m_clipboardPopup) {
        m_clipboardPopup = std::make_unique<ClipboardPopupWindowController>(
            clipboardStore(), UserDefaults::standard(),
            ClipboardPopupWindowController::Services{m_platform->screens, nullptr,
                                                     [] { return PointerMonitor::create(); },
                                                     &clipboardAutoPaster()});
        ClipboardHotKeyManager *hotKeys = &clipboardHotKeys();
        m_clipboardPopup->userTimestamp = [hotKeys] { return hotKeys->lastPressTimestamp(); };
    }
    return *m_clipboardPopup;
}

void AppDelegate::applicationWillFinishLaunching(const QStringList &launchURLs)
{
    m_isHandlingURLs = true;
    if (m_bus) {
        m_urlConnections.append(connect(m_bus, &ApplicationBus::openRequested, this, &AppDelegate::openURLs));
        m_urlConnections.append(
            connect(m_bus, &ApplicationBus::activateRequested, this, [this] { applicationShouldHandleReopen(); }));
    }
    if (auto *app = qGuiApp) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
    if (!launchURLs.isEmpty())
        Scheduler::instance().nextTurn(this, [this, launchURLs] { openURLs(launchURLs); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    AppDiagnosticStore::installUncaughtExceptionHandler();
    // A regular application: nothing to switch on Linux.
    m_islandWindowController->setup();
    // The settings window's pages of the services below: only factories,
    // ready before the window can be asked for.
    QPointer<AppDelegate> self(this);
    registerClipboardPages(
        clipboardStore(), clipboardHotKeys(), clipboardAutoPaster(),
        [self] {
            if (self)
                self->clipboardPopup().show();
        },
        m_platform->accessibilityBus);
    AlertPresenter *alerts = m_platform->alerts;
    SettingsRootView::setPageFactory(SettingsPage::finderMenu,
                                     [self, alerts](const SettingsPageContext &) -> QWidget * {
                                         if (!self)
                                             return nullptr;
                                         return new FinderMenuSettingsView(FinderMenuStore::shared(), *alerts);
                                     });
    SettingsWindowController::setHomeWarmUp([] { DesktopWallpaperPreviewCache::warmUp(); });
    SettingsRootView::setSlotFactory(SettingsHomeSlot::previewCard,
                                     [preview = m_platform->preview](const SettingsPageContext &context) {
                                         return new SettingsIslandPreviewCard(
                                             context.settings, context.model,
                                             SettingsPreviewSamples::sideStatusContext(), preview);
                                     });
    // The clipboard history and its hot key start with the capsule's first
    // frame: both are cheap, and a copy or a press made while the capsule
    // comes up is not lost. The capsule needs none of the other services:
    // they start once it is on screen, so the island shows as soon as a bare
    // window would.
    startClipboardServices();
    startServicesAfterFirstFrame();
}

void AppDelegate::startServicesAfterFirstFrame()
{
    IslandPanelWindow *panel = m_islandWindowController->panel();
    QWidget *capsule = panel && panel->isVisible() ? panel->contentWidget() : nullptr;
    QWindow *window = capsule && capsule->isVisible() ? capsule->window()->windowHandle() : nullptr;
    if (!window) {
        // No capsule to wait for: the island is off, there is no screen yet,
        // or the panel is no window of its own.
        m_deferredStart.set(Scheduler::instance().nextTurn(this, [this] { startServices(); }));
        return;
    }
    // The services start once the capsule's first frame is on screen; a
    // frame that never comes holds them up no longer than the bound.
    m_deferredStart.set(Scheduler::instance().after(firstFrameBound, this, [this] { startServices(); }));
    if (window->isExposed() && panel->isShownOnScreen()) {
        startServicesWhenEventLoopWaits();
        return;
    }
    m_firstFrameWindow = window;
    window->installEventFilter(this);
}

void AppDelegate::startServicesWhenEventLoopWaits()
{
    // The exposed window's frame leaves for the display server once the
    // event loop waits (Qt sends what it drew then). One round trip after
    // that returns once the server has taken in every request before it,
    // the frame's pixels among them: the services start on the next turn.
    const auto startAfterRoundTrip = [this] {
        if (xcb_connection_t *connection = X11::connection())
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        m_deferredStart.set(Scheduler::instance().nextTurn(this, [this] { startServices(); }));
    };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher) {
        startAfterRoundTrip();
        return;
    }
    disconnect(m_eventLoopWaits);
    m_eventLoopWaits = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, startAfterRoundTrip] {
        disconnect(m_eventLoopWaits);
        startAfterRoundTrip();
    });
}

void AppDelegate::stopWatchingFirstFrame()
{
    disconnect(m_eventLoopWaits);
    if (m_firstFrameWindow)
        m_firstFrameWindow->removeEventFilter(this);
    m_firstFrameWindow = nullptr;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // An exposure presents the capsule's frame; only one that arrives once
    // the display server shows the window puts it on screen (a window
    // manager may still be taking the window in at the first).
    if (event->type() == QEvent::Expose && m_firstFrameWindow && watched == m_firstFrameWindow
        && m_firstFrameWindow->isExposed()) {
        IslandPanelWindow *panel = m_islandWindowController->panel();
        if (panel && panel->isShownOnScreen()) {
            stopWatchingFirstFrame();
            startServicesWhenEventLoopWaits();
        }
    }
    return QObject::eventFilter(watched, event);
}

// In the order they were always started in: the alerts, the file-manager
// menu, the reminders' alarms and the updater (the clipboard history and its
// hot key run already); then, on the next turn, the island's deferred parts.
void AppDelegate::startServices()
{
    stopWatchingFirstFrame();
    m_deferredStart.cancel();
    if (m_servicesStarted || m_didTerminate)
        return;
    m_servicesStarted = true;
    // The alerts' own weather provider uses the application's location,
    // forecast and place-name services.
    m_notifications->weatherProvider().setServices(m_platform->location, m_platform->forecast,
                                                   m_platform->placeNames);
    m_notifications->start();
    FinderMenuStore::shared().start();
    m_platform->reminderAlarms = startReminderAlarms(*m_platform->reminders);
    AppUpdateController::shared().startUpdaterIfNeeded();
    // What the island left out of its first frame is built on the next turn.
    m_deferredStart.set(Scheduler::instance().nextTurn(this, [this] {
        if (!m_didTerminate)
            m_islandWindowController->prepareDeferredParts();
    }));
    emit servicesStarted();
}

void AppDelegate::startClipboardServices()
{
    if (m_didTerminate)
        return;
    ClipboardStore &store = clipboardStore();
    ClipboardHotKeyManager &hotKeys = clipboardHotKeys();
    // The store and the hot keys outlive the popup, which goes first.
    QPointer<ClipboardPopupWindowController> popup(&clipboardPopup());

    QPointer<AppDelegate> self(this);
    popup->onOpenSettings = [self] {
        if (self)
            self->m_islandWindowController->openSettingsWindow(SettingsPage::clipboard, false);
    };
    store.onHotKeyPreferencesChanged = [&hotKeys, popup](const ClipboardPreferences &preferences) {
        hotKeys.setEnabled(preferences.isEnabled);
        hotKeys.setCurrentHotKey(preferences.hotKey.validatedOrDefault());
        hotKeys.applyRegistration();
        if (!preferences.isEnabled && popup)
            popup->hide();
    };
    store.start();
    hotKeys.configure(store.preferences().isEnabled, store.preferences().hotKey, [&store, popup] {
        if (!store.preferences().isEnabled || !popup)
            return;
        if (popup->isPanelVisible())
            popup->hide();
        else
            popup->show();
    });
}

void AppDelegate::handleGetURLEvent(const QString &urlText)
{
    if (!m_isHandlingURLs)
        return;
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        return;
    handleURL(url);
}

void AppDelegate::openURLs(const QStringList &urls)
{
    if (!m_isHandlingURLs)
        return;
    for (const QString &text : urls) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            handleURL(url);
    }
}

void AppDelegate::handleURL(const QUrl &url)
{
    const std::optional<FinderMenuActionRequest> request = FinderMenuIPC::parseActionURL(url);
    if (!request)
        return;
    FinderMenuStore &store = FinderMenuStore::shared();
    if (!store.admitOutsideRequest(request->kind))
        return;
    store.markExtensionAliveFromIPC();
    store.handleIncomingActionRequest(*request);
}

bool AppDelegate::applicationShouldHandleReopen()
{
    m_islandWindowController->showSettingsFromDock();
    return true;
}

void AppDelegate::applicationDidBecomeActive()
{
    // On this desktop the application becomes active as one of its windows
    // takes the keyboard. That window keeps it (the clipboard popup opened by
    // its hot key over another application, with the settings window open
    // behind it): only an activation that left no window of the application
    // focused brings the settings window forward. Decided once the
    // activation has settled, on the next turn.
    m_activation.set(Scheduler::instance().nextTurn(this, [this] {
        const QWindow *focus = QGuiApplication::focusWindow();
        if (m_didTerminate || (focus && focus->isVisible()))
            return;
        m_islandWindowController->bringSettingsToFrontIfVisible();
    }));
}

void AppDelegate::applicationWillTerminate()
{
    if (m_didTerminate)
        return;
    m_didTerminate = true;
    m_isHandlingURLs = false;
    // Services not started yet never start now.
    stopWatchingFirstFrame();
    m_deferredStart.cancel();
    m_activation.cancel();
    for (const QMetaObject::Connection &connection : std::as_const(m_urlConnections))
        disconnect(connection);
    m_urlConnections.clear();
    if (m_clipboardHotKeys)
        m_clipboardHotKeys->stop();
    if (m_clipboardPopup)
        m_clipboardPopup->hide();
    if (m_clipboardStore)
        m_clipboardStore->shutdown();
    FinderMenuStore::shared().stop();
    m_notifications->stop();
    m_notificationBanners->discardPendingNotifications();
    // Running shortcuts end with the application, their children too.
    m_platform->shortcuts->endRunsNow(ShortcutsCommandRunner::terminationGrace);
    // Last: the media bridge stops its adapter process on its own worker;
    // the wait is bounded so a hung adapter cannot hold up quitting. A bridge
    // whose worker hangs is left behind: its destruction would wait again.
    if (!m_platform->mediaBridge->shutdown(mediaBridgeShutdownTimeout))
        (void)m_platform->ownMediaBridge.release();
}

bool handOverToRunningInstance(ApplicationBus &bus, const QStringList &launchURLs)
{
    if (bus.claim() != ApplicationBus::Role::secondary)
        return false;
    if (launchURLs.isEmpty())
        bus.forwardActivate();
    else
        bus.forwardOpen(launchURLs);
    return true;
}
