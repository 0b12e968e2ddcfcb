#include "app/AppDelegate.h"

#include "app/AppPlatformServices.h"
#include "app/AppServiceBuilders.h"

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
                                       ExpandedIslandView::clipboardPageFactory(store, autoPaster, openPopup),
                                       ExpandedIslandView::clipboardPageKeeping());
    SettingsRootView::setPageFactory(SettingsPage::clipboard,
                                     [&store, &hotKeys, &autoPaster, openPopup,
                                      accessibilityBus](const SettingsPageContext &) -> QWidget * {
                                         auto *page = new ClipboardSettingsView(store, hotKeys, *accessibilityBus,
                                                                                autoPaster.service());
                                         page->onOpenPopup = openPopup;
                                         return page;
                                     });
}

} // namespace


AppDelegate::AppDelegate(ApplicationBus *bus, IslandWindowController::Environment island, QObject *parent)
    : QObject(parent), m_bus(bus), m_platform(std::make_unique<AppPlatformServices>())
{
    AppPlatformServices &platform = *m_platform;
    // Links and folders Qt is asked to open start as our other programs do.
    UrlOpener::routeDesktopServices(platform.urls.get());
    AppServiceBuilders::buildDesktop(island, platform);
    AppServiceBuilders::buildMedia(island, platform);
    AppServiceBuilders::buildFrontApplication(island, platform);
    AppServiceBuilders::buildAlerts(island, platform);
    AppServiceBuilders::buildPages(island, platform);
    AppServiceBuilders::buildReadings(island, platform);
    buildNotifications(island);
    AppServiceBuilders::buildPanels(island, platform);
    givenOrMade(island.makeSettingsPresenter,
                [this](IslandWindowController &controller) -> std::unique_ptr<SettingsPresenter> {
                    IslandViewModel &vm = controller.viewModel();
                    return std::make_unique<SettingsWindowController>(controller.settings(), &vm.playbackProvider(),
                                                                      &vm.lyricsProvider(), *m_platform->screens,
                                                                      settingsWindowServices());
                });
    AppServiceBuilders::buildDesktopLyrics(island, platform);
    m_islandWindowController = std::make_unique<IslandWindowController>(std::move(island));
    platform.island = m_islandWindowController.get();
    // The file-manager menu's failures hold the open island as its pages' alerts do.
    FinderMenuStore::shared().environment().alerts = &m_islandWindowController->pageAlerts();
}

void AppDelegate::buildNotifications(IslandWindowController::Environment &island)
{
    AppPlatformServices &platform = *m_platform;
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
}

SettingsWindowServices AppDelegate::settingsWindowServices() const
{
    const AppPlatformServices &platform = *m_platform;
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
    UrlOpener::routeDesktopServices(nullptr);
    // The island's controller goes before the panels that ask it.
    m_platform->island = nullptr;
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
        AppPlatformServices &platform = *m_platform;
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
        clipboardHotKeyGrabber =
            givenOrMade(clipboardHotKeyGrabber, m_platform->hotKeyGrabber, &GlobalHotKeyGrabber::create);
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
    // Shortcuts an earlier instance left running (a quit, a crash) show as
    // running and stop from the card, never start a second time.
    m_platform->shortcuts->adoptRunsLeftRunning();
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
    // Running shortcuts outlive the application, as what they opened (an
    // editor with unsaved text, a browser) is the user's: their relays read
    // their outputs on, and the next start takes them up.
    m_platform->shortcuts->handOverRuns();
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
