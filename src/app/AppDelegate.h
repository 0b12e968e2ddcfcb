#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "core/update/AppUpdateController.h"
#include "island/window/IslandWindowController.h"
#include "settingswindow/SettingsWindowServices.h"

struct AppPlatformServices;
class ApplicationBus;
class ClipboardAutoPaster;
class ClipboardHotKeyManager;
class ClipboardPopupWindowController;
class ClipboardStore;
class GlobalHotKeyGrabber;
class InAppNotificationWindowController;
class NotificationCoordinator;
class NotificationSettingsViewModel;

// The application delegate: chooses the platform services once (area by
// area, AppServiceBuilders) and hands
// them to the objects that use them, owns the island window controller and
// the clipboard popup for the life of the process, starts every long-lived
// service in a fixed order, stops them in a fixed order, receives the
// application's URLs and answers reopening and activation by bringing the
// settings window forward.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `bus` (not owned) carries URLs and activations of later launches; it
    // may be null. `island` configures the island window controller; the
    // platform services it leaves empty are the platform's own, made here.
    // Its alerts and banners are always the delegate's own.
    explicit AppDelegate(ApplicationBus *bus, IslandWindowController::Environment island = {},
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    IslandWindowController &islandWindowController() { return *m_islandWindowController; }
    // What the settings window's pages act through: the services and stores
    // the island uses.
    SettingsWindowServices settingsWindowServices() const;
    // The alerts' engine (made with the delegate; started with the services).
    NotificationCoordinator &notificationCoordinator() { return *m_notifications; }
    // The hot-key popup of the clipboard history (made on first use).
    ClipboardPopupWindowController &clipboardPopup();
    // The clipboard history over the desktop's clipboard and the popup's
    // global hot key (each made on first use).
    ClipboardStore &clipboardStore();
    ClipboardHotKeyManager &clipboardHotKeys();
    // Automatic pasting into the window the user was in, for every
    // clipboard window (made on first use).
    ClipboardAutoPaster &clipboardAutoPaster();
    // The grabber the clipboard's hot key is held with (not owned); null:
    // the display server's, made with the hot keys. Set before first use.
    GlobalHotKeyGrabber *clipboardHotKeyGrabber = nullptr;

    // Registers the URL handler (before launching finishes, so the URLs of
    // the launch itself reach it too); `launchURLs` are handled on the next
    // turn.
    void applicationWillFinishLaunching(const QStringList &launchURLs = {});
    void applicationDidFinishLaunching();
    // One URL handed over (the get-URL event); unusable ones are ignored.
    void handleGetURLEvent(const QString &urlText);
    // A list of URLs, each handled in order.
    void openURLs(const QStringList &urls);
    // A later launch without URLs, or the desktop's activation.
    bool applicationShouldHandleReopen();
    // The application became active: the settings window comes forward on
    // the next turn unless a window of the application has the keyboard.
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    bool isHandlingURLs() const { return m_isHandlingURLs; }

    // Bound on waiting for the media bridge at termination, in seconds.
    double mediaBridgeShutdownTimeout = 2.0;
    // Bound on waiting for the capsule's first frame before the services
    // start all the same, in seconds.
    static constexpr double firstFrameBound = 1.0;
    // Whether the long-lived services have started (after the capsule's
    // first frame).
    bool servicesHaveStarted() const { return m_servicesStarted; }

signals:
    // The long-lived services have started.
    void servicesStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The alerts' banners, preferences and engine, handed to `island` too.
    void buildNotifications(IslandWindowController::Environment &island);
    void startServicesAfterFirstFrame();
    void startServicesWhenEventLoopWaits();
    void stopWatchingFirstFrame();
    void startServices();
    void startClipboardServices();
    void handleURL(const QUrl &url);

    ApplicationBus *m_bus = nullptr;
    // The platform's own services, made once here (declared first: they
    // outlive everything that uses them).
    std::unique_ptr<AppPlatformServices> m_platform;
    // The clipboard's history and hot keys outlive the windows that show them.
    std::unique_ptr<ClipboardStore> m_clipboardStore;
    std::unique_ptr<ClipboardHotKeyManager> m_clipboardHotKeys;
    std::unique_ptr<ClipboardAutoPaster> m_clipboardAutoPaster;
    // The alerts' banners, preferences and engine, used by the island and
    // the settings window (they outlive both).
    std::unique_ptr<InAppNotificationWindowController> m_notificationBanners;
    std::unique_ptr<NotificationSettingsViewModel> m_notificationSettings;
    std::unique_ptr<NotificationCoordinator> m_notifications;
    std::unique_ptr<IslandWindowController> m_islandWindowController;
    std::unique_ptr<ClipboardPopupWindowController> m_clipboardPopup;
    bool m_isHandlingURLs = false;
    bool m_didTerminate = false;
    bool m_servicesStarted = false;
    QList<QMetaObject::Connection> m_urlConnections;
    // The capsule's window whose first frame the services wait for, and
    // their start (then the island's deferred parts).
    QPointer<QWindow> m_firstFrameWindow;
    QMetaObject::Connection m_eventLoopWaits;
    TaskSlot m_deferredStart;
    // The settings window's bringing forward after an activation.
    TaskSlot m_activation;
};

// Hands this launch over to a running instance when there is one: its URLs
// (in order), or a plain activation without URLs. True when the caller
// should exit now. Launch URLs are the arguments after the program name.
bool handOverToRunningInstance(ApplicationBus &bus, const QStringList &launchURLs);
