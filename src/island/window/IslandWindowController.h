#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "island/drop/IslandDropController.h"
#include "island/geometry/IslandPanelGeometry.h"
#include "island/geometry/IslandTopTab.h"
#include "island/model/IslandModelTypes.h"
#include "island/views/IslandRootViewState.h"
#include "island/window/IslandPanelMapWatch.h"
#include "island/window/SettingsPresenter.h"
#include "kit/AppFonts.h"
#include "nowplaying/PlaybackServices.h"

class DragSessionMonitor;
class FullScreenDetector;
class IslandPageAlerts;
class IslandPointerTracker;
class IslandPopupWatch;
class IslandPanelWindow;
class IslandSettings;
class IslandViewModel;
class LoginItemService;
class InAppNotificationWindowController;
class NotificationCoordinator;
class PointerMonitor;
class ScreenSource;
class UserDefaults;
class WindowManagerObserver;
class QWidget;

// Owns the island panel on the chosen screen: its capsule sizes, envelope and
// frame, the reactions to settings and view-model changes, the island switch,
// the rules that show or hide the panel (full-screen applications, workspace
// and application switches, screen changes), the island's modal alerts and
// the way to the settings window.
//
// Rectangles named "island" are in the island's screen coordinates (y grows
// upward); the panel window itself is placed in Qt's coordinates.
class IslandWindowController : public QObject {
    Q_OBJECT
public:
    // Seconds from the island's collapse to shrinking the caches to the
    // memory budget.
    static constexpr double memoryReleaseDelay = 1.0;
    // Seconds the island stays collapsed before it lets go of the font
    // faces its texts loaded; they go then unless another window still
    // shows them (the next opening loads what it draws again).
    static constexpr double faceReleaseDelay = 60.0;

    // What the controller works with. The platform services (screens, the
    // panel's maker, window manager, full-screen detector, pointer and drag
    // sessions, login items; not owned, outliving the controller) are required: the
    // application's root chooses them. Anything else left empty is the
    // process-wide instance or the default.
    struct Environment {
        UserDefaults *defaults = nullptr;
        // Launch at login (the settings' switch).
        LoginItemService *loginItems = nullptr;
        ScreenSource *screens = nullptr;
        std::function<std::unique_ptr<IslandPanelWindow>()> makePanel;
        WindowManagerObserver *windowManager = nullptr;
        FullScreenDetector *fullScreenDetector = nullptr;
        // The application's alerts and its banners (required; not owned).
        NotificationCoordinator *notificationCoordinator = nullptr;
        InAppNotificationWindowController *notificationBanners = nullptr;
        // Creates the settings window's presenter on first use.
        std::function<std::unique_ptr<SettingsPresenter>(IslandWindowController &)> makeSettingsPresenter;
        // Sets up the desktop-lyrics panel once, right after the settings
        // observers are installed.
        std::function<void(IslandWindowController &)> setUpDesktopLyrics;
        qint64 ownProcessId = -1;
        // The pointer anywhere on the desktop and the drag sessions.
        PointerMonitor *pointerMonitor = nullptr;
        DragSessionMonitor *dragSessions = nullptr;
        // What file drops on the island reach outside it.
        IslandDropController::Environment fileDrops;
        // Where the island's live providers read from (the weather's
        // location, forecast and place names among them).
        IslandRootViewSources rootSources;
        // Shows the island's alerts and its pages' (required).
        AlertPresenter *alerts = nullptr;
        // The desktop's media players and the media adapter's bridge, which
        // the island's now playing and lyrics follow (required).
        PlaybackServices media;
    };

    explicit IslandWindowController(Environment environment, QObject *parent = nullptr);
    ~IslandWindowController() override;

    IslandSettings &settings() const { return *m_settings; }
    IslandViewModel &viewModel();
    SettingsPresenter &settingsWindowController();
    bool hasSettingsWindowController() const { return m_settingsPresenter != nullptr; }
    IslandPanelWindow *panel() const { return m_panel.get(); }
    // Keeps the shown panel mapped on the display server.
    IslandPanelMapWatch *panelMapWatch() const { return m_mapWatch.get(); }
    // Pointer tracking and hover; file drops on the island.
    IslandPointerTracker &pointerTracker() const { return *m_pointer; }
    // Shows an alert and holds the open island while it is up (the pages'
    // and cards' alerts, the file-manager menu's failures).
    AlertPresenter &pageAlerts() const;
    IslandDropController &fileDrops() const { return *m_drop; }

    // The set-up sequence; called once by the application delegate. Without
    // a screen it shows the no-screen alert and finishes once one arrives.
    void setup();
    bool isSetUp() const { return m_isSetUp; }
    // Builds what the island's views leave out of the capsule's first frame
    // (the file-drop chooser) ahead of need; called once the application
    // is idle after that frame. Without a panel yet, nothing.
    void prepareDeferredParts();

    // Geometry.
    std::optional<ScreenDescription> preferredScreen() const;
    bool updateCompactCapsuleMetrics();
    QSizeF panelEnvelopeSize();
    QRectF panelRect(QSizeF size) const;
    void applyPanelFrame(const QRectF &islandRect, bool display, bool layoutImmediately);
    void positionPanel();
    void setPanelFrameToCurrentEnvelope(bool display, std::optional<IslandTopTab> selectedTopTab = std::nullopt);
    // The open shell's rectangle for `contentSize`, hanging from the top
    // centre of the panel (island coordinates).
    QRectF interactiveShellRect(QSizeF contentSize) const;
    QRectF currentInteractiveShellRect();

    // Settings window.
    void openSettingsWindow(SettingsPage page, bool presentFeedback);
    void showSettingsFromDock();
    void bringSettingsToFrontIfVisible();

    // Visibility.
    void applyIslandEnabledState();
    void applyPanelVisibility();
    void schedulePanelVisibilityReconciliation(double delaySeconds);
    bool hasPendingVisibilityReconciliation() const { return m_visibilitySettlement.isPending(); }
    bool isFullscreenAppActive() const;
    void screenParametersDidChange();
    void activeSpaceDidChange();
    void activeApplicationDidChange();

    // Alerts and the post-alert hold.
    void presentStandaloneAlert(const IslandAlertRequest &request);
    bool isPresentingStandaloneAlert() const;
    bool isPostAlertHoldActive() const;
    void beginPostAlertExpandedHold();
    void clearPostAlertExpandedHold();
    // A mouse-down at `islandPoint` while the hold is active.
    void handlePostAlertMouseDown(QPointF islandPoint);
    void showUnsupportedHardwareAlert();

    // Where the pointer is, in island coordinates (tests replace it).
    std::function<QPointF()> pointerLocation;

private:
    void createPanelIfNeeded();
    void observeSettings();
    void installSystemObservers();
    void finishSetup();
    template <typename Fn> void later(Fn fn);
    void reframeUnlessClosing();
    void growOnlyReframe();
    void presentationPhaseDidChange();
    void selectedTabDidChange();
    bool isPointerInsidePanel();
    void updatePanelShapes();
    void reconcilePointerHoverState();
    class PointerHost;
    friend class PointerHost;

    Environment m_env;
    ScreenSource *m_screens = nullptr;
    WindowManagerObserver *m_windowManager = nullptr;
    FullScreenDetector *m_fullScreenDetector = nullptr;
    NotificationCoordinator *m_notifications = nullptr;
    PointerMonitor *m_pointerMonitor = nullptr;
    DragSessionMonitor *m_dragSessions = nullptr;
    // The pages' and cards' alerts, which hold the island open while up
    // (declared first: it outlives the pages).
    std::unique_ptr<IslandPageAlerts> m_pageAlerts;

    std::unique_ptr<IslandSettings> m_settings;
    std::unique_ptr<IslandViewModel> m_viewModel;
    std::unique_ptr<SettingsPresenter> m_settingsPresenter;
    std::unique_ptr<IslandPanelWindow> m_panel;
    std::unique_ptr<IslandPanelMapWatch> m_mapWatch;
    QWidget *m_capsuleView = nullptr;
    // The island's open menus keep it open.
    std::unique_ptr<IslandPopupWatch> m_popups;
    std::unique_ptr<PointerHost> m_pointerHost;
    std::unique_ptr<IslandPointerTracker> m_pointer;
    std::unique_ptr<IslandDropController> m_drop;
    // Alerts asked for while another alert or prompt was up.
    QList<IslandAlertRequest> m_queuedAlerts;

    TaskSlot m_visibilitySettlement;
    TaskSlot m_settingsPresentation;
    TaskSlot m_screenChange;
    // Shrinks the caches to the memory budget a moment after the island closed.
    TaskSlot m_memoryRelease;
    TaskSlot m_faceRelease;
    // The open island's claim on the font faces.
    FontFaceHold m_faces;

    bool m_isSetUp = false;
    bool m_setupWaitsForScreen = false;
    bool m_didShowUnsupportedHardwareAlert = false;
    std::optional<bool> m_lastIslandEnabled;
    std::optional<double> m_lastCapsuleLyricsWidth;
    std::optional<double> m_lastOverflowHeight;
};
