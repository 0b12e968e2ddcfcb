/*
 * Ties the island's panel window to its view model, pointer tracker, drop controller, settings and
 * screens. Set-up measures the preferred screen, builds the panel with its root view and then
 * connects the settings and system signals. The reactions come down to a new panel frame, new
 * outline and input shapes, or a decision to show or hide. Many of them wait for the scheduler's
 * next turn and read the state as it stands then. The pointer and drop layers call back through
 * PointerHost, and the alert and hover state stays with the pointer tracker.
 */
#include "island/window/IslandWindowController.h"
#include "island/window/IslandPageAlerts.h"
#include "island/window/IslandPopupWatch.h"

#include <QCoreApplication>

#include "core/settings/IslandSettings.h"
#include "foundation/MemoryBudget.h"
#include "foundation/UserDefaults.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/pointer/IslandPointerHost.h"
#include "island/pointer/IslandPointerTracker.h"
#include "island/views/IslandRootView.h"
#include "island/views/ModuleDragController.h"
#include "kit/AppFonts.h"
#include "kit/KeyboardReturn.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "platform/AlertPresenter.h"
#include "platform/DragSessionMonitor.h"
#include "platform/FullScreenDetector.h"
#include "platform/IslandPanelWindow.h"
#include "platform/PointerMonitor.h"
#include "platform/ScreenDescription.h"
#include "platform/WindowManagerObserver.h"

#include <algorithm>

namespace {

// True in the two phases on the way to collapsed, but not in collapsed itself: a closing shell
// keeps its panel frame, while a collapsed one may be reframed.
bool isClosing(IslandPresentationPhase phase)
{
    return phase == IslandPresentationPhase::hidingContent || phase == IslandPresentationPhase::collapsingShell;
}

// Whether `outer` is a plain rectangle around all of `inner`.
bool rectangleHolds(const QPainterPath &outer, const QPainterPath &inner)
{
    const QRectF box = outer.boundingRect();
    if (!box.contains(inner.boundingRect()))
        return false;
    // Path equality compares element by element, so a rounded outline with the same bounds is not
    // taken for a rectangle. A rectangle drawn in another order fails the test too, which only
    // costs the full union.
    QPainterPath rectangle;
    rectangle.addRect(box);
    return outer == rectangle;
}

// `a` and `b` united. On every frame of a motion the pointer's room around
// the open island (a rectangle) holds the whole outline, and the capsule's
// is the capsule: those need no boolean operation.
QPainterPath united(const QPainterPath &a, const QPainterPath &b)
{
    // With `a` the rectangle (0, 0, 400, 200) and `b` an outline within those bounds, `a` comes
    // back as it is. The tests below do the same with the two sides swapped.
    if (b.isEmpty() || a == b || rectangleHolds(a, b))
        return a;
    if (a.isEmpty() || rectangleHolds(b, a))
        return b;
    return a.united(b);
}

} // namespace

// What the pointer layer and the drop target need of the controller.
class IslandWindowController::PointerHost final : public IslandPointerHost {
public:
    explicit PointerHost(IslandWindowController &controller) : c(controller) {}

    IslandViewModel &viewModel() override { return c.viewModel(); }
    QRectF panelFrame() override
    {
        // With a panel this is its real frame, turned from Qt's coordinates into the island's.
        // Before there is one, it is the frame the panel would get now, so callers have a usable
        // rectangle either way.
        if (c.m_panel)
            return c.m_screens->coordinateSpace().fromQt(c.m_panel->exactFrame());
        return c.panelRect(c.panelEnvelopeSize());
    }
    bool hasPanel() override { return c.m_panel != nullptr; }
    bool isPanelVisible() override { return c.m_panel && c.m_panel->isVisible(); }
    bool usesFloatingPillOutline() override
    {
        const std::optional<ScreenDescription> screen = c.preferredScreen();
        return IslandPanelGeometry::usesFloatingPillShape(screen ? &*screen : nullptr);
    }
    QPointF pointerLocation() override { return c.pointerLocation(); }
    ScreenCoordinateSpace coordinateSpace() override { return c.m_screens->coordinateSpace(); }
    // A menu of the island is open: the pointer on it is on the island.
    bool hasAttachedSheet() override { return c.m_popups && c.m_popups->isPopupOpen(); }
    QRectF panelRect(QSizeF size) override { return c.panelRect(size); }
    void applyPanelFrame(const QRectF &frame, bool display, bool layoutImmediately) override
    {
        c.applyPanelFrame(frame, display, layoutImmediately);
    }
    void setPanelFrameToCurrentEnvelope(bool display) override { c.setPanelFrameToCurrentEnvelope(display); }
    void schedulePanelVisibilityReconciliation(double delaySeconds) override
    {
        c.schedulePanelVisibilityReconciliation(delaySeconds);
    }
    void cancelPanelVisibilityReconciliation() override { c.m_visibilitySettlement.cancel(); }
    // The shapes are worked out from the tracker's own region, so a change of that region has to
    // come back here to reach the panel.
    void panelInputRegionChanged() override { c.updatePanelShapes(); }

private:
    IslandWindowController &c;
};

IslandWindowController::IslandWindowController(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
    // These members of the environment have no fallback and are used later without a test. The
    // settings store, the drop banner and the process id may be left out; they are filled in
    // below.
    Q_ASSERT(m_env.screens && m_env.windowManager && m_env.fullScreenDetector && m_env.makePanel);
    Q_ASSERT(m_env.pointerMonitor && m_env.dragSessions && m_env.loginItems);
    Q_ASSERT(m_env.alerts);
    // A page's alert keeps the open island open while it is up: it often
    // stands below the island, where the pointer goes to answer it.
    m_pageAlerts = std::make_unique<IslandPageAlerts>(*m_env.alerts);
    // Set before createPanelIfNeeded(), which passes rootSources on to the root view.
    m_env.rootSources.pages.alerts = m_pageAlerts.get();
    // The files page's send cell sends where drops on the island do.
    m_env.rootSources.pages.sendToDevice = m_env.fileDrops.sendToDevice;
    m_screens = m_env.screens;
    m_windowManager = m_env.windowManager;
    m_fullScreenDetector = m_env.fullScreenDetector;
    Q_ASSERT(m_env.notificationCoordinator && m_env.notificationBanners);
    m_notifications = m_env.notificationCoordinator;
    // Only a missing banner function is filled in. It captures the banner controller itself, not
    // this object, and must be set before the drop controller is given fileDrops below.
    if (!m_env.fileDrops.showBanner) {
        m_env.fileDrops.showBanner = [banners = m_env.notificationBanners](const QString &title,
                                                                          const QString &message) {
            banners->show({title, message, InAppNotificationKind::general, Scheduler::instance().wallClock()});
        };
    }
    // A negative id means none was given. isFullscreenAppActive() compares with it, so that the
    // application's own windows in front do not hide the island.
    if (m_env.ownProcessId < 0)
        m_env.ownProcessId = QCoreApplication::applicationPid();
    m_settings = std::make_unique<IslandSettings>(m_env.defaults ? *m_env.defaults : UserDefaults::standard(),
                                                  *m_env.loginItems);
    m_pointerMonitor = m_env.pointerMonitor;
    m_dragSessions = m_env.dragSessions;
    // The host comes first because the tracker and the drop controller are built on it, and the
    // drop controller on the tracker as well. The page alerts exist already and are given the
    // tracker as soon as there is one.
    m_pointerHost = std::make_unique<PointerHost>(*this);
    m_pointer = std::make_unique<IslandPointerTracker>(*m_pointerHost, *m_pointerMonitor);
    m_pageAlerts->setTracker(m_pointer.get());
    m_drop = std::make_unique<IslandDropController>(*m_pointerHost, *m_pointer, *m_dragSessions, m_env.fileDrops);
    // An alert asked for while another one was up is shown after it.
    connect(m_pointer.get(), &IslandPointerTracker::standaloneModalEnded, this, [this] {
        if (!m_queuedAlerts.isEmpty())
            later([this] {
                // Tested again on the later turn: switching the island off may have emptied the
                // queue, or another alert may have gone up. One request is taken for each ended
                // modal, in the order asked; the rest wait for the next end.
                if (!m_queuedAlerts.isEmpty() && !m_pointer->isPresentingStandaloneAlert())
                    presentStandaloneAlert(m_queuedAlerts.takeFirst());
            });
    });
    // The monitor reports in Qt's coordinates, while the pointer layer works in the island's. The
    // host reads the pointer through this callable, so the conversion is made in one place.
    pointerLocation = [this] { return m_screens->coordinateSpace().fromQt(m_pointerMonitor->position()); };
}

IslandWindowController::~IslandWindowController()
{
    // Taken down against the order of construction: the drop controller refers to the tracker, and
    // both refer to the host. The waiting tasks are cancelled before the panel they would work on
    // is hidden.
    m_drop.reset();
    m_pointer.reset();
    m_visibilitySettlement.cancel();
    m_settingsPresentation.cancel();
    m_screenChange.cancel();
    m_mapWatch.reset();
    if (m_panel) {
        m_panel->orderOut();
        // The panel lets go of the root view first, because the view is deleted here by the
        // controller and must not be left as the content of a panel that still exists.
        m_panel->setContentWidget(nullptr);
    }
    delete m_capsuleView;
}

IslandViewModel &IslandWindowController::viewModel()
{
    // Made on first use from m_settings, which has to exist by then. Later calls return the same
    // object, so signals connected to it stay valid as long as the controller keeps it.
    if (!m_viewModel)
        m_viewModel = std::make_unique<IslandViewModel>(*m_settings, true, m_env.media);
    return *m_viewModel;
}

SettingsPresenter &IslandWindowController::settingsWindowController()
{
    // Made on the first request to show settings. Code that only wants to know whether the window
    // is visible tests m_settingsPresenter instead, since a call here would create a presenter.
    if (!m_settingsPresenter) {
        Q_ASSERT(m_env.makeSettingsPresenter);
        m_settingsPresenter = m_env.makeSettingsPresenter(*this);
    }
    return *m_settingsPresenter;
}

template <typename Fn> void IslandWindowController::later(Fn fn)
{
    // The work runs after the signal that asked for it has been delivered, so other receivers have
    // seen the change too. Tasks should read the current state again rather than rely on values
    // from the time of the call.
    Scheduler::instance().nextTurn(this, std::move(fn));
}

// ---------------------------------------------------------------- set-up

void IslandWindowController::setup()
{
    // The second flag covers the time between a set-up without a screen and the arrival of one;
    // without it another call would connect the waiting handler twice.
    if (m_isSetUp || m_setupWaitsForScreen)
        return;
    if (!updateCompactCapsuleMetrics()) {
        // No screen: say so once, and finish the set-up when one arrives.
        m_setupWaitsForScreen = true;
        // Connected before the alert goes up, so that a screen arriving in the meantime is not
        // missed. The connection stays for good; clearing the flag is what makes it act once.
        connect(m_screens, &ScreenSource::changed, this, [this] {
            if (m_setupWaitsForScreen && preferredScreen()) {
                m_setupWaitsForScreen = false;
                finishSetup();
            }
        });
        showUnsupportedHardwareAlert();
        return;
    }
    finishSetup();
}

void IslandWindowController::finishSetup()
{
    if (m_isSetUp)
        return;
    // Measured again because a screen found by the waiting handler has not been measured yet. The
    // panel's first frame is computed from these capsule sizes.
    if (!updateCompactCapsuleMetrics())
        return;
    m_isSetUp = true;
    // The panel comes first: positionPanel() does nothing without it, and the system observers
    // connect to its signals. The settings are connected before the enabled state decides whether
    // the panel is shown.
    createPanelIfNeeded();
    positionPanel();
    observeSettings();
    if (m_env.setUpDesktopLyrics)
        m_env.setUpDesktopLyrics(*this);
    applyIslandEnabledState();
    installSystemObservers();
}

void IslandWindowController::installSystemObservers()
{
    // Several screen signals arrive for one change; react once per turn.
    const auto screensChanged = [this] {
        if (!m_screenChange.isPending())
            m_screenChange.set(Scheduler::instance().nextTurn(this, [this] { screenParametersDidChange(); }));
    };
    connect(m_screens, &ScreenSource::changed, this, screensChanged);
    connect(m_panel.get(), &IslandPanelWindow::screenChanged, this, screensChanged);
    connect(m_windowManager, &WindowManagerObserver::activeSpaceChanged, this,
            &IslandWindowController::activeSpaceDidChange);
    connect(m_windowManager, &WindowManagerObserver::activeApplicationChanged, this,
            &IslandWindowController::activeApplicationDidChange);
}

void IslandWindowController::createPanelIfNeeded()
{
    if (m_panel)
        return;
    m_panel = m_env.makePanel();
    m_mapWatch = std::make_unique<IslandPanelMapWatch>(*m_panel);
    // The window manager's close (Alt+F4 while a page has the keyboard)
    // closes the open island to its capsule, as leaving it does; the panel
    // stays and a pinned island stays open.
    connect(m_panel.get(), &IslandPanelWindow::closeRequested, this, [this] { viewModel().collapse(); });
    m_panel->setLevel(WindowLevel::islandPanel);
    // Only a starting value: applyPanelVisibility() changes it to belowFullScreen when the island
    // is set to hide in full screen.
    m_panel->setCollectionBehavior(PanelCollection::overFullScreen);
    // The island's views: the shell, the capsule's content and the expanded island.
    auto *root = new IslandRootView(viewModel(), *m_settings, {}, std::nullopt, m_env.rootSources);
    root->state().onOpenSettings = [this] { openSettingsWindow(SettingsPage::home, false); };
    root->state().onOpenTodoSettings = [this] { openSettingsWindow(SettingsPage::todo, false); };
    root->state().onOpenFeedback = [this] { openSettingsWindow(SettingsPage::about, true); };
    root->state().onKeyboardCapture = [this](bool capture) {
        if (m_panel)
            m_panel->setAcceptsKeyboard(capture);
    };
    // A card drag asks the desktop-wide pointer whether the left button is
    // still down; a release anywhere stops its automatic scrolling.
    ModuleDragController *drag = &root->state().moduleDragController();
    PointerMonitor *monitor = m_pointerMonitor;
    drag->setLeftButtonDown([monitor] { return bool(monitor->pressedButtons() & Qt::LeftButton); });
    // With `drag` as the receiver, Qt ends the connection when the drag controller is destroyed,
    // so the captured pointer is not used after that.
    connect(monitor, &PointerMonitor::buttonReleased, drag, [drag](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            drag->stopAutoScroll();
    });
    // The root view repaints what moved itself: a new outline only reshapes the panel.
    connect(root, &IslandRootView::shapesChanged, this, [this] { updatePanelShapes(); });
    m_capsuleView = root;
    m_panel->setContentWidget(m_capsuleView);
    root->setShownOn(m_panel.get());
    // Asked for after setContentWidget(), since window() returns the top-level widget the view
    // sits in at that moment. The popup watch below needs that same widget to recognise the
    // panel's menus.
    m_drop->attachDropSurface(m_capsuleView->window());
    // An open menu keeps the island open, wherever it hangs; once the last
    // one closes (its action done) the pointer decides again.
    m_popups = std::make_unique<IslandPopupWatch>(m_capsuleView->window());
    connect(m_popups.get(), &IslandPopupWatch::opened, this, [this] { viewModel().hoverPin().cancelScheduledCollapse(); });
    connect(m_popups.get(), &IslandPopupWatch::closed, this, [this] { later([this] { reconcilePointerHoverState(); }); });
    // The first frame is set without displaying it, and the shapes follow. Showing the panel is
    // left to applyPanelVisibility(), which knows the island switch and the full-screen state.
    const QRectF rect = panelRect(panelEnvelopeSize());
    m_panel->setFrame(m_screens->coordinateSpace().toQt(rect), false);
    updatePanelShapes();
}

void IslandWindowController::prepareDeferredParts()
{
    // Does nothing before the panel has been created. The cast holds because createPanelIfNeeded()
    // is where the view is made, always as an IslandRootView.
    if (m_capsuleView)
        static_cast<IslandRootView *>(m_capsuleView)->prepareDeferredParts();
}

void IslandWindowController::updatePanelShapes()
{
    // The pointer layer can ask for new shapes at a time when there is no panel or view yet; the
    // later creation of the panel sets them anyway.
    if (!m_panel || !m_capsuleView)
        return;
    // The shell's outline as drawn now, and where it takes clicks.
    auto *root = static_cast<IslandRootView *>(m_capsuleView);
    const QPainterPath shape = root->outlineShape();
    // Clicks land where the pointer counts as on the island; during a drag
    // the panel also takes drops over the activation rectangle.
    QPainterPath hit = united(m_pointer->interactiveRegion(), root->hitShape());
    if (const std::optional<QRectF> drag = m_drop->dragInputRect()) {
        // United, not added: an added rectangle over the outline would cut a hole.
        QPainterPath area;
        area.addRect(*drag);
        hit = united(hit, area);
    }
    // The two shapes are set apart because they differ: the outline is what is drawn, while the
    // input shape may reach beyond it, for instance over the drag rectangle.
    m_panel->setOutlineShape(shape);
    m_panel->setInputShape(hit);
}

// ---------------------------------------------------------------- geometry

std::optional<ScreenDescription> IslandWindowController::preferredScreen() const
{
    // The index is valid for this list only, so the list is fetched once and the description is
    // returned by value. Callers ask again each time instead of keeping a screen that may have
    // gone.
    const QList<ScreenDescription> screens = m_screens->screens();
    const std::optional<qsizetype> index = IslandPanelGeometry::preferredScreenIndex(
        screens, m_screens->mainScreenIndex(), m_settings->island().preferredDisplayID());
    if (!index)
        return std::nullopt;
    return screens.at(*index);
}

bool IslandWindowController::updateCompactCapsuleMetrics()
{
    // False means no usable screen: setup() then waits, finishSetup() stops and
    // screenParametersDidChange() hides the panel. Nothing is written until both lookups have
    // succeeded, so a failure leaves the previous sizes in place.
    const std::optional<ScreenDescription> screen = preferredScreen();
    if (!screen)
        return false;
    const std::optional<CompactCapsuleMetrics> metrics =
        IslandPanelGeometry::compactCapsuleMetrics(&*screen, m_settings->music().capsuleLyricsWidth());
    if (!metrics)
        return false;
    const double limit = IslandPanelGeometry::expandedWidthLimit(*screen);
    // Written only when different, so measuring the same screen again leaves this setting
    // untouched. The notch height below is handled the same way.
    if (m_settings->island().expandedWidthLimit() != limit)
        m_settings->island().setExpandedWidthLimit(limit);
    IslandViewModel &vm = viewModel();
    vm.capsule().setCompactCameraCapsuleSize(metrics->camera);
    vm.capsule().setCompactStatusCapsuleSize(metrics->status);
    vm.capsule().setCompactLyricsCapsuleSize(metrics->lyrics);
    vm.capsule().applyCompactCapsuleSizeForCurrentMode();
    // Resolved after the capsule size for the current mode has been applied, because the geometry
    // depends on that size. A notch 32 high gives 32 as the top height; a screen without one gives
    // 0, whatever height the geometry carries.
    const NotchGeometry geometry = IslandPanelGeometry::resolvedNotchGeometry(&*screen, vm.capsule().compactCapsuleSize());
    const double notchHeight = geometry.hasNotch ? geometry.height : 0;
    if (m_settings->island().expandedTopNotchHeight() != notchHeight)
        m_settings->island().setExpandedTopNotchHeight(notchHeight);
    vm.capsule().updateNotchGeometry(geometry);
    return true;
}

QSizeF IslandWindowController::panelEnvelopeSize()
{
    IslandViewModel &vm = viewModel();
    // Overflow counts in every phase except collapsed, so the closing phases too keep the room. An
    // overflow of 40 is passed as 40 while the shell collapses and as 0 once it has.
    const double overflow =
        vm.presentationPhase() != IslandPresentationPhase::collapsed ? vm.expandedContentOverflowHeight() : 0;
    return IslandPanelGeometry::panelEnvelopeSize(*m_settings, vm.capsule().compactCapsuleSize(), overflow);
}

QRectF IslandWindowController::panelRect(QSizeF size) const
{
    const std::optional<ScreenDescription> screen = preferredScreen();
    return IslandPanelGeometry::panelRect(screen ? &*screen : nullptr, size, m_settings->island().floatingHorizontalPosition());
}

void IslandWindowController::applyPanelFrame(const QRectF &islandRect, bool display, bool layoutImmediately)
{
    if (!m_panel)
        return;
    // On the device-pixel grid already: the panel takes it as it is.
    const QRectF frame = m_screens->coordinateSpace().toQt(islandRect);
    // An equal frame is not set again. The shapes are still renewed when layoutImmediately is set,
    // since the outline or the input region can change while the frame stays the same.
    const bool same = m_panel->exactFrame() == frame;
    if (same && !layoutImmediately)
        return;
    if (!same)
        m_panel->setFrame(frame, display);
    if (layoutImmediately)
        updatePanelShapes();
}

void IslandWindowController::positionPanel()
{
    if (!m_panel)
        return;
    setPanelFrameToCurrentEnvelope(true);
}

void IslandWindowController::setPanelFrameToCurrentEnvelope(bool display, std::optional<IslandTopTab> selectedTopTab)
{
    if (!m_panel)
        return;
    // The shell the drop target measures its targets on; the chooser keeps its own.
    if (!viewModel().fileDrop().isFileDropChooserVisible())
        m_drop->setExpandedShellSize(
            IslandShellLayout::contentSize(*m_settings, selectedTopTab.value_or(viewModel().selectedTopTab())));
    // The envelope takes no tab, so a tab passed in affects only the shell size above. The final
    // true renews the shapes even when the frame turns out equal.
    applyPanelFrame(panelRect(panelEnvelopeSize()), display, true);
}

QRectF IslandWindowController::interactiveShellRect(QSizeF contentSize) const
{
    // The shell rectangles and the hover state belong to the pointer tracker; this method and the
    // three after it only pass the call on.
    return m_pointer->interactiveShellRect(contentSize);
}

QRectF IslandWindowController::currentInteractiveShellRect()
{
    return m_pointer->currentInteractiveShellRect();
}

bool IslandWindowController::isPointerInsidePanel()
{
    return m_pointer->isPointerInsidePanel();
}

void IslandWindowController::reconcilePointerHoverState()
{
    m_pointer->reconcilePointerHoverState();
}

// ---------------------------------------------------------------- observers

void IslandWindowController::observeSettings()
{
    // Runs once, from finishSetup(), whose flag prevents a second call; another run would connect
    // these reactions twice.
    IslandSettings *s = m_settings.get();
    IslandViewModel *vm = &viewModel();

    // 1: the capsule's lyrics width.
    m_lastCapsuleLyricsWidth = s->music().capsuleLyricsWidth();
    connect(&s->music(), &MusicSettings::capsuleLyricsWidthChanged, this, [this](double width) {
        if (m_lastCapsuleLyricsWidth == width)
            return;
        m_lastCapsuleLyricsWidth = width;
        // The task reads the width from the settings again: with 100, 110 and 120 set in one turn,
        // three tasks run and all of them measure with 120.
        later([this] {
            updateCompactCapsuleMetrics();
            setPanelFrameToCurrentEnvelope(false);
        });
    });
    // 2: the chosen screen and the pill position.
    const auto placementChanged = [this] {
        // Another screen can bring other capsule sizes and width limits, so it is measured before
        // the panel is placed. Visibility comes last, because the full-screen test looks at the
        // newly chosen screen.
        later([this] {
            updateCompactCapsuleMetrics();
            positionPanel();
            applyPanelVisibility();
        });
    };
    connect(&s->island(), &IslandBehaviorSettings::preferredDisplayIDChanged, this, placementChanged);
    connect(&s->island(), &IslandBehaviorSettings::floatingHorizontalPositionChanged, this, placementChanged);
    // 3: the island switch (its current value too, once).
    const auto islandSwitch = [this](bool enabled) {
        if (m_lastIslandEnabled == enabled)
            return;
        m_lastIslandEnabled = enabled;
        later([this] { applyIslandEnabledState(); });
    };
    connect(&s->general(), &GeneralSettings::isIslandEnabledChanged, this, islandSwitch);
    islandSwitch(s->general().isIslandEnabled());
    // 4 to 8: the open island's size and modules.
    const auto reframe = [this] { later([this] { reframeUnlessClosing(); }); };
    connect(&s->island(), &IslandBehaviorSettings::islandWidthChanged, this, reframe);
    connect(&s->island(), &IslandBehaviorSettings::islandHeightChanged, this, reframe);
    reframe();
    for (auto signal : {&HomeSettings::showWeatherModuleChanged, &HomeSettings::showTodoModuleChanged,
                        &HomeSettings::showMediaModuleChanged, &HomeSettings::showQuickAppsModuleChanged,
                        &HomeSettings::showShortcutsModuleChanged, &HomeSettings::showImageCardModuleChanged,
                        &HomeSettings::showDeviceInfoModuleChanged, &HomeSettings::showMirrorModuleChanged})
        connect(&s->home(), signal, this, reframe);
    connect(&s->home(), &HomeSettings::quickAppsColumnCountChanged, this, reframe);
    // 9: the presentation phase.
    connect(vm, &IslandViewModel::presentationPhaseChanged, this,
            [this] { later([this] { presentationPhaseDidChange(); }); });
    // 12: content taller than the shell, at once.
    m_lastOverflowHeight = vm->expandedContentOverflowHeight();
    connect(vm, &IslandViewModel::expandedContentOverflowHeightChanged, this, [this] {
        const double height = viewModel().expandedContentOverflowHeight();
        if (m_lastOverflowHeight == height)
            return;
        m_lastOverflowHeight = height;
        // In the collapsed phase panelEnvelopeSize() leaves the overflow out, so a new height
        // would not change the frame. The value is remembered above all the same.
        if (viewModel().presentationPhase() != IslandPresentationPhase::collapsed)
            setPanelFrameToCurrentEnvelope(true);
    });
    // 13: alerts the view model asks for (a pending one too).
    const auto alertRequested = [this] {
        if (!viewModel().relay().pendingAlertRequest())
            return;
        later([this] {
            // Read again on the next turn: presentStandaloneAlert() clears the request, so when
            // two signals have queued two tasks, the second finds nothing and does not show the
            // alert twice.
            if (const std::optional<IslandAlertRequest> request = viewModel().relay().pendingAlertRequest())
                presentStandaloneAlert(*request);
        });
    };
    connect(&vm->relay(), &IslandRelay::pendingAlertRequestChanged, this, alertRequested);
    alertRequested();
    // 17: the capsule's size.
    connect(&vm->capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged, this, [this] {
        // The notch geometry is resolved from the capsule's size, so it is brought up to date
        // before the frame is computed. Without a screen the geometry is resolved from a null
        // pointer.
        later([this] {
            const std::optional<ScreenDescription> screen = preferredScreen();
            viewModel().capsule().updateNotchGeometry(IslandPanelGeometry::resolvedNotchGeometry(
                screen ? &*screen : nullptr, viewModel().capsule().compactCapsuleSize()));
            setPanelFrameToCurrentEnvelope(false);
        });
    });
    // 18: the selected tab.
    connect(vm, &IslandViewModel::selectedTopTabChanged, this, [this] { later([this] { selectedTabDidChange(); }); });
    // 11: the chooser turns into the open island: the panel only grows.
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropRestorationTargetChanged, this, [this] {
        if (viewModel().fileDrop().fileDropRestorationTarget())
            growOnlyReframe();
    });
    // 10, 14, 15, 16 and the hover part of 17: the pointer layer and the
    // drop target, after the reactions above.
    m_pointer->observe();
    m_drop->observe();
    // 19: full-screen behaviour (its current value too, once).
    connect(&s->general(), &GeneralSettings::hideInFullscreenChanged, this, [this] { later([this] { applyPanelVisibility(); }); });
    later([this] { applyPanelVisibility(); });
    // 20 to 22: one-shot requests to open a settings page.
    const struct {
        void (HomeSettings::*signal)(bool);
        void (HomeSettings::*reset)(bool);
        SettingsPage page;
    } triggers[] = {
        {&HomeSettings::quickAppsSettingsTriggerChanged, &HomeSettings::setQuickAppsSettingsTrigger,
         SettingsPage::quickApps},
        {&HomeSettings::shortcutsSettingsTriggerChanged, &HomeSettings::setShortcutsSettingsTrigger,
         SettingsPage::shortcuts},
        {&HomeSettings::clipboardSettingsTriggerChanged, &HomeSettings::setClipboardSettingsTrigger,
         SettingsPage::clipboard},
    };
    for (const auto &trigger : triggers) {
        // The setting works like a push button: true is the request, and the task puts it back to
        // false so that the next true is a change again. The signal for that false returns early
        // here.
        connect(&s->home(), trigger.signal, this, [this, reset = trigger.reset, page = trigger.page](bool value) {
            if (!value)
                return;
            later([this, reset, page] {
                (m_settings->home().*reset)(false);
                openSettingsWindow(page, false);
            });
        });
    }
}

void IslandWindowController::reframeUnlessClosing()
{
    // Nothing is lost by skipping: presentationPhaseDidChange() sets the frame anew as soon as the
    // phase reaches collapsed.
    if (isClosing(viewModel().presentationPhase()))
        return;
    // The chooser has a frame of its own, which the drop controller computes; the tab's envelope
    // would be the wrong size for it.
    if (viewModel().fileDrop().isFileDropChooserVisible())
        m_drop->setPanelFrameForFileDropChooser(false);
    else
        setPanelFrameToCurrentEnvelope(false);
}

void IslandWindowController::growOnlyReframe()
{
    if (!m_panel)
        return;
    const QSizeF envelope = panelEnvelopeSize();
    const QSizeF current = m_panel->exactFrame().size();
    // Each side takes the larger value: an envelope of 600 x 300 and a current panel of 500 x 360
    // give 600 x 360. Content on its way from one size to another is therefore not cut off; a
    // later ordinary reframe takes the surplus back.
    const QSizeF size(std::max(envelope.width(), current.width()), std::max(envelope.height(), current.height()));
    applyPanelFrame(panelRect(size), false, true);
}

void IslandWindowController::presentationPhaseDidChange()
{
    // Whatever opens the island (a click, a hover, a file dragged over it),
    // its content shows the faces until it has been closed a while.
    if (viewModel().presentationPhase() != IslandPresentationPhase::collapsed) {
        // The waiting release is cancelled before the faces are held, so a task left from the last
        // close cannot let them go while the island is open.
        m_faceRelease.cancel();
        m_faces.hold();
    }
    switch (viewModel().presentationPhase()) {
    case IslandPresentationPhase::collapsed:
        clearPostAlertExpandedHold();
        m_pointer->clearTabTransitionPointerOwnership();
        // Only now does the frame come down to the capsule's envelope; during the closing phases
        // the panel kept its size so that the shrinking shell had room.
        setPanelFrameToCurrentEnvelope(false);
        // The expanded content is gone: the caches come down to the shared
        // budget and the freed pages go back to the system, off the frames
        // of the collapse.
        m_memoryRelease.set(Scheduler::instance().after(memoryReleaseDelay, this, [] {
            MemoryBudget::shared().shrink();
            MemoryBudget::shared().releaseFreedMemory();
        }));
        // Left closed a while, the island lets go of its tabs' faces; they
        // go unless another window shows them (texts still shown, such as
        // the capsule's, keep theirs).
        m_faceRelease.set(Scheduler::instance().after(faceReleaseDelay, this, [this] {
            if (m_faces.letGo())
                MemoryBudget::shared().releaseFreedMemory();
        }));
        break;
    case IslandPresentationPhase::expandingShell:
        // Opened again before the delay ran out, the island is about to use the caches, so the
        // waiting shrink is dropped.
        m_memoryRelease.cancel();
        reframeUnlessClosing();
        break;
    // The frame set when the shell began to expand still serves here and is computed again at
    // expanded.
    case IslandPresentationPhase::loadingContent:
        break;
    case IslandPresentationPhase::expanded:
        reframeUnlessClosing();
        // The pointer may have moved off the island while the shell was growing, so its position
        // is looked at again once the island has its full size.
        reconcilePointerHoverState();
        break;
    case IslandPresentationPhase::hidingContent:
    case IslandPresentationPhase::collapsingShell:
        clearPostAlertExpandedHold();
        break;
    }
    // Done for every phase, including those above that leave the frame alone, because the
    // interactive region can change with the phase.
    updatePanelShapes();
}

void IslandWindowController::selectedTabDidChange()
{
    const IslandPresentationPhase phase = viewModel().presentationPhase();
    // In these states the tab's shell is not what is on screen. The next reframe outside the
    // chooser reads the selected tab itself, so the change is not lost.
    if (phase == IslandPresentationPhase::collapsed || isClosing(phase) || viewModel().fileDrop().isFileDropChooserVisible())
        return;
    const QSizeF size = IslandShellLayout::contentSize(*m_settings, viewModel().selectedTopTab());
    m_drop->setExpandedShellSize(size);
    if (m_panel) {
        // The tracker is given the shell as it is now and as it will be for the new tab, before
        // the panel grows, so that it knows both while the shell moves. The collapsed phase clears
        // this again.
        m_pointer->beginTabTransitionPointerOwnership(currentInteractiveShellRect(), interactiveShellRect(size));
        growOnlyReframe();
    }
    updatePanelShapes();
}

// ---------------------------------------------------------------- settings window

void IslandWindowController::openSettingsWindow(SettingsPage page, bool presentFeedback)
{
    // A collapse already scheduled is stopped at once, so it cannot run before the task below,
    // which closes the island itself after showing the window.
    viewModel().hoverPin().cancelScheduledCollapse();
    m_settingsPresentation.set(Scheduler::instance().nextTurn(this, [this, page, presentFeedback] {
        settingsWindowController().show(page, presentFeedback);
        // An open chooser has to be ended through its own drop sequence; without one, a plain
        // collapse is enough. The settings window is on its way up before either happens.
        if (viewModel().fileDrop().isFileDropChooserVisible())
            viewModel().fileDrop().finishFileDropInteraction();
        else
            viewModel().collapse();
    }));
}

void IslandWindowController::showSettingsFromDock()
{
    // A window already visible is only raised and keeps the page it shows; otherwise the settings
    // open on the home page.
    if (m_settingsPresenter && m_settingsPresenter->isWindowVisible()) {
        m_settingsPresenter->presentWindowOnTop(false);
        return;
    }
    openSettingsWindow(SettingsPage::home, false);
}

void IslandWindowController::bringSettingsToFrontIfVisible()
{
    if (m_settingsPresenter && m_settingsPresenter->isWindowVisible())
        m_settingsPresenter->presentWindowOnTop(false);
}

// ---------------------------------------------------------------- visibility

void IslandWindowController::applyIslandEnabledState()
{
    const bool enabled = m_settings->general().isIslandEnabled();
    // The notifications are told in both directions and before anything else, so they know the new
    // state while the rest is switched.
    m_notifications->setIslandEnabled(enabled);
    if (enabled) {
        // The screen may have changed while the island was off, since screenParametersDidChange()
        // ignores changes then. So it is measured and the panel placed before monitoring starts
        // and the panel is shown.
        updateCompactCapsuleMetrics();
        positionPanel();
        m_pointer->installPointerMonitors();
        m_dragSessions->start();
        applyPanelVisibility();
        return;
    }
    m_visibilitySettlement.cancel();
    m_queuedAlerts.clear(); // never shown once the island is back on
    m_env.notificationBanners->discardPendingNotifications();
    // The drop controller is built on the tracker and is reset before it. Drag monitoring stops
    // after both, then the view model is reset, and the panel is hidden last.
    m_drop->resetForIslandDisabled();
    m_pointer->resetForIslandDisabled();
    m_dragSessions->stop();
    viewModel().resetForIslandDisabled();
    if (m_panel)
        m_panel->orderOut();
}

void IslandWindowController::applyPanelVisibility()
{
    if (!m_panel)
        return;
    m_panel->setLevel(WindowLevel::islandPanel);
    const quint32 behavior =
        m_settings->general().hideInFullscreen() ? PanelCollection::belowFullScreen : PanelCollection::overFullScreen;
    // The behaviour follows the setting on every call but is handed to the panel only when it
    // differs, whereas the level above is set each time.
    if (m_panel->collectionBehavior() != behavior)
        m_panel->setCollectionBehavior(behavior);
    if (!m_settings->general().isIslandEnabled()) {
        viewModel().resetForIslandDisabled();
        m_panel->orderOut();
        return;
    }
    // One reason is enough to show the panel. With hiding in full screen switched on and a
    // full-screen application in front, a running file drag or an open chooser still keeps it up.
    // The full-screen test comes last and is skipped when an earlier reason already holds.
    const bool shown = m_pointer->isExternalFileDragSessionActive() || viewModel().fileDrop().isFileDropChooserVisible()
                       || !m_settings->general().hideInFullscreen() || !isFullscreenAppActive();
    if (shown) {
        // A panel already visible on the active space is left as it is, so repeated calls do not
        // restart the map watch or tell the pointer layer of a new appearance.
        if (!m_panel->isVisible() || !m_panel->isOnActiveSpace()) {
            m_panel->orderFront();
            m_mapWatch->panelOrderedFront();
            m_pointer->panelDidAppear();
        }
    } else {
        // Collapsed before it is hidden, so that the island does not come back open when it is
        // next shown.
        viewModel().collapse();
        m_panel->orderOut();
    }
}

bool IslandWindowController::isFullscreenAppActive() const
{
    const std::optional<ScreenDescription> screen = preferredScreen();
    if (!screen)
        return false;
    const std::optional<qint64> front = m_windowManager->frontApplicationProcessId();
    // With no front application known, or with this one in front, the island is not hidden; a
    // settings window covering the screen thus does not count.
    if (!front || *front == m_env.ownProcessId)
        return false;
    // The full-screen test works in Qt's coordinates (top left, y down).
    const QRectF target = m_screens->coordinateSpace().toQt(screen->frame);
    return m_fullScreenDetector->hasFullScreenWindow(*front, target);
}

void IslandWindowController::schedulePanelVisibilityReconciliation(double delaySeconds)
{
    // Cancelled before the switch is tested, so a disabled island has no check waiting. The last
    // call decides: one with 0.28 s at time 0 and another with 0.1 s at 0.05 s lead to a single
    // check at 0.15 s.
    m_visibilitySettlement.cancel();
    if (!m_settings->general().isIslandEnabled())
        return;
    m_visibilitySettlement.set(Scheduler::instance().after(delaySeconds, this, [this] { applyPanelVisibility(); }));
}

void IslandWindowController::screenParametersDidChange()
{
    // Nothing to do while switched off: applyIslandEnabledState() measures the screen and places
    // the panel when the island comes back on.
    if (!m_settings->general().isIslandEnabled())
        return;
    if (updateCompactCapsuleMetrics()) {
        positionPanel();
        applyPanelVisibility();
    } else {
        // No screen can be measured, so the island is closed and hidden. It returns with the next
        // screen change that yields sizes; the alert is shown once at most.
        viewModel().collapse();
        if (m_panel)
            m_panel->orderOut();
        showUnsupportedHardwareAlert();
    }
}

void IslandWindowController::activeSpaceDidChange()
{
    // During a file drag or with the chooser open, applyPanelVisibility() would keep the panel
    // shown in any case, so no check is scheduled. The same holds for a change of the active
    // application.
    if (m_settings->general().isIslandEnabled() && !m_pointer->isExternalFileDragSessionActive()
        && !viewModel().fileDrop().isFileDropChooserVisible())
        schedulePanelVisibilityReconciliation(0.28);
}

void IslandWindowController::activeApplicationDidChange()
{
    if (m_settings->general().isIslandEnabled() && !m_pointer->isExternalFileDragSessionActive()
        && !viewModel().fileDrop().isFileDropChooserVisible())
        schedulePanelVisibilityReconciliation(0.1);
}

// ---------------------------------------------------------------- alerts

void IslandWindowController::showUnsupportedHardwareAlert()
{
    if (m_didShowUnsupportedHardwareAlert)
        return;
    // Set before the alert runs, so a further screen change while it is still up does not ask for
    // a second one.
    m_didShowUnsupportedHardwareAlert = true;
    m_env.alerts->runModal({QStringLiteral("未检测到可用显示器"),
                            QStringLiteral("连接显示器后，Tarrowin 会重新定位。宽刘海使用原有布局，无刘海屏幕使用悬浮胶囊。"),
                            QStringLiteral("知道了"), AlertContent::Style::informational});
}

void IslandWindowController::presentStandaloneAlert(const IslandAlertRequest &request)
{
    // Cleared first, whether the alert is shown now or queued, so that the same request is not
    // picked up again by a task still waiting in observeSettings().
    viewModel().relay().setPendingAlertRequest(std::nullopt);
    if (!m_pointer->beginStandaloneModal()) {
        // Another alert or the folder prompt is up: this one follows it.
        m_queuedAlerts.append(request);
        return;
    }
    // The field typed into before the alert (a page's search) types on
    // once it is answered.
    const LentKeyboard keyboard = LentKeyboard::ofFocus();
    m_env.alerts->runModal(
        {request.title, request.message, request.buttonTitle, AlertContent::Style::informational});
    // The keyboard goes back before the modal state ends, because that end is what lets a queued
    // alert follow, and the next alert notes the focus for itself.
    keyboard.giveBack();
    m_pointer->endStandaloneModal();
}

AlertPresenter &IslandWindowController::pageAlerts() const
{
    return *m_pageAlerts;
}

bool IslandWindowController::isPresentingStandaloneAlert() const
{
    // Whether an alert is up and whether the hold after it is active is known to the pointer
    // tracker alone; this method and those below keep no state of their own.
    return m_pointer->isPresentingStandaloneAlert();
}

bool IslandWindowController::isPostAlertHoldActive() const
{
    return m_pointer->isPostAlertHoldActive();
}

void IslandWindowController::beginPostAlertExpandedHold()
{
    m_pointer->beginPostAlertExpandedHold();
}

void IslandWindowController::clearPostAlertExpandedHold()
{
    m_pointer->clearPostAlertExpandedHold();
}

void IslandWindowController::handlePostAlertMouseDown(QPointF islandPoint)
{
    m_pointer->handlePostAlertMouseDown(islandPoint);
}
