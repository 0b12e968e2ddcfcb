/*
 * Drives the island's window controller through its whole life on a virtual clock, with fakes for
 * the screens, the window list, the alerts and the settings window. Tests change a setting or a
 * fake, run the pending work or advance the clock by an exact delay, and then read what the panel
 * or a recorder has seen. Most use a fake panel that only records its state; the last two use the
 * platform's own panel, because they measure real paint events. The controller holds plain
 * pointers into the fixture, so the fixture's members must outlive it.
 */
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/FrameTicker.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandRootView.h"
#include "island/window/IslandWindowController.h"
#include "kit/AppFonts.h"
#include "notifications/testing/TestNotifications.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/DragSessionMonitor.h"
#include "platform/IslandPanelWindow.h"
#include "platform/MediaPlayerBus.h"
#include "platform/PointerMonitor.h"
#include "platform/testing/FakeFullScreenDetector.h"
#include "platform/testing/FakeLoginItemService.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeWindowManagerObserver.h"
#include "platform/testing/RecordingAlertPresenter.h"

#include "island/paint_test_support.h"

namespace {

// Two made-up process ids: the controller is told that the first is its own, so windows of the
// second count as another application's.
constexpr qint64 ownPid = 1000;
constexpr qint64 playerPid = 2000;

// Stands in for the settings window and records each request. show() also turns `visible` on, so a
// later request finds an open window and takes the bring-to-front path.
class RecordingSettingsPresenter final : public SettingsPresenter {
public:
    bool isWindowVisible() const override { return visible; }
    void show(SettingsPage page, bool presentFeedback) override
    {
        shownPages.append(page);
        feedback = presentFeedback;
        visible = true;
    }
    void presentWindowOnTop(bool centerOnScreen) override { broughtToFront.append(centerOnScreen); }

    bool visible = false;
    bool feedback = false;
    QList<SettingsPage> shownPages;
    QList<bool> broughtToFront;
};

class IslandWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        screens.setScreens({FakeScreenSource::plainScreen()});
        notifications = std::make_unique<TestNotifications>(*defaults);
        // Counts the releases instead of letting them happen. The hook is global and captures this
        // fixture, which is why TearDown must clear it before the fixture goes.
        FontFaceHold::setReleaseForTesting([this] { ++faceReleases; });
    }
    void TearDown() override { FontFaceHold::setReleaseForTesting({}); }

    // `realPanel`: the platform's own panel window instead of the fake.
    void create(bool realPanel = false)
    {
        IslandWindowController::Environment env;
        env.loginItems = &loginItems;
        env.defaults = defaults.get();
        env.screens = &screens;
        if (!realPanel) {
            env.makePanel = [this] {
                // The controller owns the panel; the fixture keeps only a plain pointer to look at
                // it. With the real panel this pointer stays null, and tests go through
                // controller->panel().
                auto made = std::make_unique<FakeIslandPanelWindow>();
                panel = made.get();
                return made;
            };
        } else {
            env.makePanel = [] { return IslandPanelWindow::create(); };
        }
        // The drag monitor is built on the pointer monitor, so the two are made together and in
        // this order.
        if (!pointer) {
            pointer = PointerMonitor::create();
            drags = DragSessionMonitor::create(*pointer);
        }
        env.pointerMonitor = pointer.get();
        env.dragSessions = drags.get();
        env.windowManager = &windowManager;
        env.fullScreenDetector = &detector;
        // Called only when the controller first needs the settings window, so a null `presenter`
        // in a test means that nothing has asked for it yet.
        env.makeSettingsPresenter = [this](IslandWindowController &) {
            auto made = std::make_unique<RecordingSettingsPresenter>();
            presenter = made.get();
            return std::unique_ptr<SettingsPresenter>(std::move(made));
        };
        env.ownProcessId = ownPid;
        env.alerts = &alerts;
        env.notificationCoordinator = &notifications->coordinator;
        env.notificationBanners = &notifications->banners;
        env.media = {mediaPlayers.get(), &mediaBridge};
        controller = std::make_unique<IslandWindowController>(env);
        // Far off every screen, so no hover opens the island by accident. Tests that need the
        // pointer on the island replace this function.
        controller->pointerLocation = [] { return QPointF(-5000, -5000); };
    }

    void start()
    {
        // Setup leaves some of its work queued on the scheduler; running it here lets tests begin
        // with a finished island.
        create();
        controller->setup();
        clock.runPending();
    }

    // A window of the player that covers `islandFrame` (island coordinates).
    void playerCovers(const QRectF &islandFrame, bool fullScreenState = false)
    {
        ScreenWindowInfo window;
        window.processId = playerPid;
        // Detected windows are listed in Qt coordinates, so the island's rectangle is converted
        // first. The new list replaces the old one, leaving this as the only window.
        window.bounds = screens.coordinateSpace().toQt(islandFrame);
        window.isFullScreenState = fullScreenState;
        detector.windows = {window};
    }

    // The envelope's frame in Qt coordinates, as the panel gets it.
    QRectF expectedFrame()
    {
        // Built from the controller's own size and position, so comparing with it proves that the
        // panel was given the current envelope, not that the envelope has a certain size.
        return screens.coordinateSpace().toQt(controller->panelRect(controller->panelEnvelopeSize()));
    }

    // Declared first and so destroyed last: everything below may still use the scheduler while it
    // is being torn down.
    VirtualScheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TestNotifications> notifications;
    FakeScreenSource screens;
    FakeLoginItemService loginItems;
    FakeWindowManagerObserver windowManager;
    FakeFullScreenDetector detector;
    std::unique_ptr<PointerMonitor> pointer;
    std::unique_ptr<DragSessionMonitor> drags;
    RecordingAlertPresenter alerts;
    FakeIslandPanelWindow *panel = nullptr;
    RecordingSettingsPresenter *presenter = nullptr;
    int faceReleases = 0;
    // The desktop's media players and the media adapter's bridge, as the
    // application has them.
    std::unique_ptr<MediaPlayerBus> mediaPlayers = MediaPlayerBus::create();
    MediaRemoteStreamBridge mediaBridge;
    // Declared last and so destroyed first, while the sources, monitors and fakes it points to
    // still exist.
    std::unique_ptr<IslandWindowController> controller;
};

TEST_F(IslandWindowControllerTest, SetUpShowsOnePanelAboveEverythingOnTheChosenScreen)
{
    start();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->level(), WindowLevel::islandPanel);
    // The expected value follows the stored setting, so this check holds for either default; the
    // lines after it set the option off explicitly.
    EXPECT_EQ(panel->collectionBehavior(), controller->settings().general().hideInFullscreen()
                                               ? PanelCollection::belowFullScreen
                                               : PanelCollection::overFullScreen);
    controller->settings().general().setHideInFullscreen(false);
    clock.runPending();
    EXPECT_EQ(panel->collectionBehavior(), PanelCollection::overFullScreen);
    EXPECT_EQ(panel->exactFrame(), expectedFrame());
    EXPECT_EQ(controller->viewModel().capsule().compactCameraCapsuleSize().width(), 80);
    EXPECT_EQ(controller->viewModel().capsule().compactStatusCapsuleSize().width(), 184);
    EXPECT_TRUE(alerts.shown.isEmpty());

    // The screen moves and grows: the same panel follows it.
    FakeIslandPanelWindow *first = panel;
    const QRectF before = panel->exactFrame();
    screens.setScreens({FakeScreenSource::plainScreen(QRectF(200, 0, 1920, 1080))});
    clock.runPending();
    // The factory overwrites `panel` whenever it makes a new one, so an unchanged pointer shows
    // that the same panel was moved and not replaced.
    EXPECT_EQ(panel, first);
    EXPECT_NE(panel->exactFrame(), before);
    EXPECT_EQ(panel->exactFrame(), expectedFrame());
}

TEST_F(IslandWindowControllerTest, ThePanelKeepsItsFrameOnHalfPointsAtTwiceTheScale)
{
    // Screens one point wider each: the centred envelope's left edge falls
    // on a whole point for some and on a half point for others.
    start();
    // Counts the screens whose left edge falls on a half point, so the test can't pass without
    // meeting the case it is about. A centred envelope 600 wide, for example, would start at 660,
    // 660.5, 661 and 661.5 on the four screens.
    int halves = 0;
    for (const double width : {1920.0, 1921.0, 1922.0, 1923.0}) {
        SCOPED_TRACE(width);
        screens.setScreens({FakeScreenSource::plainScreen(QRectF(0, 0, width, 1080), 2)});
        clock.runPending();
        const QRectF frame = panel->exactFrame();
        EXPECT_EQ(frame, expectedFrame());
        // At scale 2 a half point is a whole device pixel, so doubling each value must give a
        // whole number: 660.5 becomes 1321.
        for (const double v : {frame.x(), frame.y(), frame.width(), frame.height()})
            EXPECT_DOUBLE_EQ(v * 2, std::round(v * 2));
        if (frame.x() != std::round(frame.x()))
            ++halves;
    }
    EXPECT_GT(halves, 0);
}

TEST_F(IslandWindowControllerTest, FullScreenApplicationHidesTheIslandAfterItsDelay)
{
    start();
    controller->settings().general().setHideInFullscreen(true);
    clock.runPending();
    EXPECT_EQ(panel->collectionBehavior(), PanelCollection::belowFullScreen);
    const QRectF screen = screens.screens().first().frame;

    // Each trigger has its own delay before the windows are looked at: 0.1 seconds after an
    // application comes forward and 0.28 after a workspace switch.
    struct Case {
        const char *name;
        std::function<void()> trigger;
        double delay;
    } cases[] = {
        {"activation", [&] { windowManager.activate(playerPid); }, 0.1},
        {"workspace switch", [&] { windowManager.switchSpace(); }, 0.28},
    };
    for (const Case &c : cases) {
        // The window covers the screen but is not marked as full screen, so the island must hide
        // because of the covered area alone.
        playerCovers(screen);
        // A workspace switch names no process, so the front one is set before the trigger runs.
        windowManager.frontProcessId = playerPid;
        c.trigger();
        // Stops one millisecond short of the delay and then steps onto it, which pins the moment
        // of hiding from both sides.
        clock.advance(c.delay - 0.001);
        EXPECT_TRUE(panel->isVisible()) << c.name;
        clock.advance(0.001);
        EXPECT_FALSE(panel->isVisible()) << c.name;

        // Switching back shows it again after the same delay.
        detector.windows.clear();
        c.trigger();
        clock.advance(c.delay);
        EXPECT_TRUE(panel->isVisible()) << c.name;
    }
}

TEST_F(IslandWindowControllerTest, IslandStaysWhereTheFullScreenTestDoesNotApply)
{
    start();
    const QRectF screen = screens.screens().first().frame;
    // Each row has one reason for the island to stay: the option is off, the window lies one
    // screen width to the right, or the window belongs to our own process.
    struct Case {
        const char *name;
        bool hideInFullscreen;
        qint64 front;
        QRectF window;
    } cases[] = {
        {"staying over full screen", false, playerPid, screen},
        {"full screen on another screen", true, playerPid, screen.translated(screen.width(), 0)},
        {"our own full-screen window", true, ownPid, screen},
    };
    for (const Case &c : cases) {
        controller->settings().general().setHideInFullscreen(c.hideInFullscreen);
        clock.runPending();
        // Filled in by hand because playerCovers() always uses the player's process id, and the
        // last row needs our own.
        ScreenWindowInfo window;
        window.processId = c.front;
        window.bounds = screens.coordinateSpace().toQt(c.window);
        detector.windows = {window};
        windowManager.activate(c.front);
        // Half a second is well past both delays, so a check that was going to hide the island
        // would have run by now.
        clock.advance(0.5);
        EXPECT_TRUE(panel->isVisible()) << c.name;
    }
}

TEST_F(IslandWindowControllerTest, TwoWorkspaceSwitchesCheckOnceAfterTheSecond)
{
    start();
    controller->settings().general().setHideInFullscreen(true);
    clock.runPending();
    playerCovers(screens.screens().first().frame);
    windowManager.frontProcessId = playerPid;
    windowManager.switchSpace();
    clock.advance(0.2);
    windowManager.switchSpace();
    // Read after the second switch, so the count covers only what happens from there on.
    const int queries = detector.queries;
    // The second switch came at 0.2 seconds, so this reaches 0.47: past 0.28, when the first
    // switch's check would have run, and just short of 0.48, when the second's is due. The next
    // step crosses that point, and exactly one query must have been made.
    clock.advance(0.27);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(detector.queries, queries);
    clock.advance(0.01);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(detector.queries, queries + 1);
}

TEST_F(IslandWindowControllerTest, WithoutAScreenTheSetUpFinishesWhenOneArrives)
{
    // With no screen at setup the controller shows one alert, makes no panel and stays not set up;
    // the arrival of a screen then completes the work without another call to setup().
    screens.setScreens({});
    start();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("未检测到可用显示器"));
    EXPECT_EQ(alerts.shown.first().buttonTitle, QStringLiteral("知道了"));
    EXPECT_EQ(panel, nullptr);
    EXPECT_FALSE(controller->isSetUp());

    screens.setScreens({FakeScreenSource::plainScreen()});
    clock.runPending();
    EXPECT_TRUE(controller->isSetUp());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // Losing every screen later hides the island without a second alert.
    screens.setScreens({});
    clock.runPending();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(alerts.shown.size(), 1);
    screens.setScreens({FakeScreenSource::plainScreen()});
    clock.runPending();
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(IslandWindowControllerTest, IslandSwitchHidesAndRestoresThePanel)
{
    start();
    InAppNotificationWindowController &banners = notifications->banners;
    const InAppNotificationPayload banner{QStringLiteral("T"), QStringLiteral("M"), InAppNotificationKind::general,
                                          Scheduler::instance().wallClock()};
    // Shown twice so that one banner is on screen and the other waits in the queue; switching the
    // island off has to clear both.
    ASSERT_TRUE(banners.show(banner) && banners.show(banner));
    ASSERT_TRUE(banners.isPresenting());
    controller->settings().general().setIsIslandEnabled(false);
    clock.runPending();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(notifications->coordinator.isIslandEnabled());
    // The banner on screen and the queued one go with the island.
    EXPECT_FALSE(banners.isPresenting());
    EXPECT_EQ(banners.pendingCount(), 0);
    // No visibility check runs while the island is off.
    windowManager.switchSpace();
    EXPECT_FALSE(controller->hasPendingVisibilityReconciliation());

    controller->settings().general().setIsIslandEnabled(true);
    clock.runPending();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(notifications->coordinator.isIslandEnabled());
    // The panel must come back with the right frame, not merely become visible.
    EXPECT_EQ(panel->exactFrame(), expectedFrame());
}

TEST_F(IslandWindowControllerTest, OnlyTheLastSettingsRequestOfATurnOpens)
{
    start();
    // Both requests are made before any pending work runs, so the second replaces the first as a
    // whole, page and feedback flag alike. The list compared below would hold two pages if the
    // first had opened as well.
    controller->openSettingsWindow(SettingsPage::todo, false);
    controller->openSettingsWindow(SettingsPage::about, true);
    clock.runPending();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->shownPages, QList<SettingsPage>{SettingsPage::about});
    EXPECT_TRUE(presenter->feedback);
}

TEST_F(IslandWindowControllerTest, DockReopenOpensHomeOrBringsTheVisibleWindowForward)
{
    start();
    controller->bringSettingsToFrontIfVisible();
    EXPECT_EQ(presenter, nullptr) << "nothing to bring forward";
    controller->showSettingsFromDock();
    clock.runPending();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->shownPages, QList<SettingsPage>{SettingsPage::home});

    // The window now counts as visible, so both calls bring it forward without centring it. That
    // gives two false entries and no second page.
    controller->showSettingsFromDock();
    controller->bringSettingsToFrontIfVisible();
    clock.runPending();
    EXPECT_EQ(presenter->shownPages.size(), 1);
    EXPECT_EQ(presenter->broughtToFront, (QList<bool>{false, false}));
}

TEST_F(IslandWindowControllerTest, SettingsTriggersOpenTheirPageOnce)
{
    start();
    // The trigger is a one-time flag: the controller opens the page and sets the flag back to
    // false. The second run of pending work would bring out a repeat caused by that reset, which
    // the exact list comparison would catch.
    controller->settings().home().setQuickAppsSettingsTrigger(true);
    clock.runPending();
    clock.runPending();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->shownPages, QList<SettingsPage>{SettingsPage::quickApps});
    EXPECT_FALSE(controller->settings().home().quickAppsSettingsTrigger());
    controller->settings().home().setClipboardSettingsTrigger(true);
    clock.runPending();
    clock.runPending();
    EXPECT_EQ(presenter->shownPages.last(), SettingsPage::clipboard);
}

TEST_F(IslandWindowControllerTest, AlertsShowOneAtATime)
{
    start();
    int nested = 0;
    // Runs while an alert is on screen. The counter limits it to the first alert; otherwise the
    // second would ask for a third, and so on.
    alerts.whileShown = [&](const AlertContent &) {
        if (nested++ == 0) {
            controller->viewModel().relay().presentStandaloneAlert("第二条", "b", "好");
            // Pending work runs while the first alert is still up, which gives the second its
            // chance to appear too early.
            clock.runPending();
        }
    };
    controller->viewModel().relay().presentStandaloneAlert("导入失败", "无法导入", "知道了");
    clock.runPending();
    // The second waits for the first and is shown after it.
    ASSERT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("导入失败"));
    EXPECT_EQ(alerts.shown.first().informativeText, QStringLiteral("无法导入"));
    EXPECT_EQ(alerts.shown.first().buttonTitle, QStringLiteral("知道了"));
    EXPECT_EQ(alerts.shown.at(1).messageText, QStringLiteral("第二条"));
    // The relay's request must be cleared once it has been handled, or the same alert could be
    // taken up again.
    EXPECT_FALSE(controller->viewModel().relay().pendingAlertRequest().has_value());
    // Closed while the island was collapsed: no hold.
    EXPECT_FALSE(controller->isPostAlertHoldActive());
}

TEST_F(IslandWindowControllerTest, SwitchingTheIslandOffDropsTheQueuedAlerts)
{
    start();
    // Queues a second alert and then switches the island off, all while the first is still
    // showing, so the queue is not empty when it has to be dropped.
    alerts.whileShown = [&](const AlertContent &) {
        if (alerts.shown.size() == 1) {
            controller->viewModel().relay().presentStandaloneAlert("第二条", "b", "好");
            clock.runPending();
            controller->settings().general().setIsIslandEnabled(false);
            clock.runPending();
        }
    };
    controller->viewModel().relay().presentStandaloneAlert("导入失败", "无法导入", "知道了");
    clock.runPending();
    // The island is switched on again and given a second, so an alert that had survived in the
    // queue would show itself now.
    controller->settings().general().setIsIslandEnabled(true);
    clock.runPending();
    clock.advance(1);
    ASSERT_EQ(alerts.shown.size(), 1) << "the queued alert is gone with the island";
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("导入失败"));
}

TEST_F(IslandWindowControllerTest, PostAlertHoldKeepsTheOpenIslandUntilAClickElsewhere)
{
    start();
    // The pointer rests on the island while it opens; the alert takes it away.
    QPointF pointer;
    // The pointer is captured by reference, so assigning to the local variable moves it for the
    // controller from then on.
    controller->pointerLocation = [&pointer] { return pointer; };
    controller->viewModel().expand();
    // Set after expand(), because the shell's rectangle depends on the state the island is in.
    pointer = controller->currentInteractiveShellRect().center();
    clock.advance(3);
    ASSERT_EQ(controller->viewModel().presentationPhase(), IslandPresentationPhase::expanded);
    // Away from the island the pointer would normally lead to a scheduled collapse; the hold is
    // what must prevent it once the alert has closed.
    pointer = QPointF(-5000, -5000);
    controller->presentStandaloneAlert({QUuid::createUuid(), "t", "m", "b"});
    ASSERT_TRUE(controller->isPostAlertHoldActive());
    EXPECT_FALSE(controller->viewModel().hoverPin().hasScheduledCollapse());

    // A click on the shell ends only the hold.
    controller->handlePostAlertMouseDown(controller->currentInteractiveShellRect().center());
    EXPECT_FALSE(controller->isPostAlertHoldActive());
    EXPECT_EQ(controller->viewModel().presentationPhase(), IslandPresentationPhase::expanded);

    // A click elsewhere also closes the island.
    controller->presentStandaloneAlert({QUuid::createUuid(), "t", "m", "b"});
    ASSERT_TRUE(controller->isPostAlertHoldActive());
    // Taken before the click, while the island is still open. The click lands 3 points past the
    // right edge at mid height, so it is outside the shell.
    const QRectF shell = controller->currentInteractiveShellRect();
    controller->handlePostAlertMouseDown(QPointF(shell.right() + 3, shell.center().y()));
    EXPECT_FALSE(controller->isPostAlertHoldActive());
    EXPECT_NE(controller->viewModel().presentationPhase(), IslandPresentationPhase::expanded);
}

// Once the island has collapsed (and only then), the caches come down to the
// shared budget and the freed memory goes back to the system; opening again
// before that keeps them. Left closed a minute, the font faces go too.
TEST_F(IslandWindowControllerTest, CollapseShrinksTheCachesToTheBudget)
{
    start();
    IslandViewModel &vm = controller->viewModel();
    // The pointer rests on the open island, else it closes at once.
    QPointF pointer(-5000, -5000);
    controller->pointerLocation = [&pointer] { return pointer; };
    // Opens the island and puts the pointer on the shell as it is after expand(). The caller still
    // has to run the frames until the phase it wants is reached.
    const auto open = [&] {
        vm.expand();
        pointer = controller->currentInteractiveShellRect().center();
    };
    const auto close = [&] {
        // The pointer leaves first, so it is no longer over the shell when the collapse begins.
        pointer = QPointF(-5000, -5000);
        vm.collapse();
    };
    MemoryBudget &budget = MemoryBudget::shared();
    qint64 cacheCost = 0;
    // A pretend cache: its cost is a plain number that the test can raise, and shrinking lowers it
    // to the limit it is given, never raises it.
    const int id = budget.add({QStringLiteral("island test"), [&cacheCost] { return cacheCost; },
                               [&cacheCost](qint64 limit) { cacheCost = std::min(cacheCost, limit); }});
    int trims = 0;
    budget.setTrimFunction([&trims] { ++trims; });
    // Advances frame by frame until the phase is reached and gives up after 600 frames, so a stuck
    // motion fails the test and doesn't hang it. Stopping at the change itself also lets the
    // delays below be counted from the collapse.
    const auto runUntil = [&](IslandPresentationPhase phase) {
        for (int i = 0; i < 600 && vm.presentationPhase() != phase; ++i)
            clock.advance(FrameTicker::instance().frameInterval());
        ASSERT_EQ(vm.presentationPhase(), phase);
    };
    // Four times the limit, so this cache alone is over budget and has to shrink when the release
    // runs.
    const qint64 large = budget.limit() * 4;

    // Opened again within the delay: nothing shrinks.
    open();
    runUntil(IslandPresentationPhase::expanded);
    cacheCost = large;
    close();
    runUntil(IslandPresentationPhase::collapsed);
    // Half the delay passes before the island opens again. The full wait that follows goes beyond
    // the time of the first release, so one that had not been cancelled would show as a smaller
    // cost.
    clock.advance(IslandWindowController::memoryReleaseDelay / 2);
    open();
    clock.advance(IslandWindowController::memoryReleaseDelay + MemoryBudget::trimDelay);
    EXPECT_EQ(cacheCost, large);

    runUntil(IslandPresentationPhase::expanded);
    EXPECT_EQ(cacheCost, large) << "the open island keeps its caches";
    // Only the difference is checked, so the collapse must cause exactly one trim, however many
    // came before.
    const int trimsBefore = trims;
    close();
    runUntil(IslandPresentationPhase::collapsed);
    clock.advance(IslandWindowController::memoryReleaseDelay + MemoryBudget::trimDelay);
    EXPECT_LE(budget.totalCost(), budget.limit());
    EXPECT_LE(cacheCost, budget.limit());
    EXPECT_EQ(trims, trimsBefore + 1);

    // The font faces go once the island has stayed closed a while; an
    // opening before that keeps them.
    const double sinceCollapse = IslandWindowController::memoryReleaseDelay + MemoryBudget::trimDelay;
    clock.advance(IslandWindowController::faceReleaseDelay - sinceCollapse - 1);
    EXPECT_EQ(faceReleases, 0);
    open();
    runUntil(IslandPresentationPhase::expanded);
    // A whole face delay passes with the island open, so a release left over from the earlier
    // collapse would be counted here.
    clock.advance(IslandWindowController::faceReleaseDelay);
    EXPECT_EQ(faceReleases, 0) << "the open island keeps its faces";
    close();
    runUntil(IslandPresentationPhase::collapsed);
    // The count starts anew with this collapse: nothing may happen one second before the end, and
    // the release comes with the last second.
    clock.advance(IslandWindowController::faceReleaseDelay - 1);
    EXPECT_EQ(faceReleases, 0);
    clock.advance(1);
    EXPECT_EQ(faceReleases, 1);

    // Another window showing the faces when the island's delay ends (the
    // settings window) keeps them; they go when it lets go of them.
    open();
    runUntil(IslandPresentationPhase::expanded);
    // A second holder of the faces. The island's delay may end, but the release waits for the last
    // hold, so letGo() returns true and the count goes from 1 to 2 at that moment.
    FontFaceHold settingsWindow;
    settingsWindow.hold();
    close();
    runUntil(IslandPresentationPhase::collapsed);
    clock.advance(IslandWindowController::faceReleaseDelay);
    EXPECT_EQ(faceReleases, 1) << "the settings window still shows them";
    EXPECT_TRUE(settingsWindow.letGo());
    EXPECT_EQ(faceReleases, 2);

    // The budget is shared by the whole process, and its callbacks refer to local variables of
    // this test, so they have to be removed before the test ends.
    budget.remove(id);
    budget.setTrimFunction({});
}

// The island's own paints during a motion cover the shell where it was and
// is; a change of phase reshapes the panel but does not repaint all of it
// (every card inside would be drawn again on that frame).
TEST_F(IslandWindowControllerTest, PhaseChangesDoNotRepaintTheWholePanel)
{
    // The real panel is needed for real paint events. The pointer function is replaced before
    // setup(), so the controller reads the test's pointer from the start.
    create(true);
    QPointF pointer(-5000, -5000);
    controller->pointerLocation = [&pointer] { return pointer; };
    controller->setup();
    IslandViewModel &vm = controller->viewModel();
    // Reaching the phase is not enough: the frame ticker must have stopped too, or late frames of
    // one motion would be counted in the next. Qt's events are processed after each frame, because
    // that is when the paints arrive.
    const auto runUntilStill = [&](IslandPresentationPhase phase) {
        for (int i = 0; i < 600 && (vm.presentationPhase() != phase || FrameTicker::instance().isRunning()); ++i) {
            clock.advance(FrameTicker::instance().frameInterval());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(vm.presentationPhase(), phase);
    };
    // The pointer rests on the island while it opens and leaves it.
    const auto open = [&] {
        vm.expand();
        pointer = controller->currentInteractiveShellRect().center();
        runUntilStill(IslandPresentationPhase::expanded);
    };
    const auto close = [&] {
        pointer = QPointF(-5000, -5000);
        vm.collapse();
        runUntilStill(IslandPresentationPhase::collapsed);
    };
    open(); // the first opening builds the pages
    close();

    QWidget *root = controller->panel()->contentWidget();
    ASSERT_NE(root, nullptr);
    PaintCounter painted;
    // Installed only after the first opening and closing, so paints from building the pages are
    // not counted.
    root->installEventFilter(&painted);
    QList<IslandPresentationPhase> phases;
    QObject::connect(&vm, &IslandViewModel::presentationPhaseChanged, root,
                     [&] { phases.append(vm.presentationPhase()); });
    open();
    close();
    root->removeEventFilter(&painted);

    // Two changes for each direction at least. Without this check, a motion that jumped straight
    // to its end could pass without testing anything in between.
    EXPECT_GE(phases.size(), 4) << "the motion went through its phases";
    ASSERT_FALSE(painted.bounds.isEmpty());
    // Large paints are allowed; only one whose bounds take in the complete panel fails.
    for (const QRect &region : painted.bounds)
        EXPECT_FALSE(region.contains(root->rect())) << "a paint of the whole panel";
}

// The panel is cut to the island's outline: without a compositing manager
// nothing beyond it reaches the screen, so the island's motion repaints the
// outline and its softened edge, never the shadow around it.
TEST_F(IslandWindowControllerTest, WithoutACompositingManagerTheMotionRepaintsNoShadow)
{
    create(true);
    QPointF pointer(-5000, -5000);
    controller->pointerLocation = [&pointer] { return pointer; };
    controller->setup();
    // The rule tested here depends on the panel being cut to the outline, so the test stops at
    // once if a compositing manager is running.
    ASSERT_FALSE(controller->panel()->isCompositing());
    IslandViewModel &vm = controller->viewModel();
    QWidget *root = controller->panel()->contentWidget();
    ASSERT_NE(root, nullptr);
    QRectF reach; // the outline's bounds through the motion
    const auto runUntilStill = [&](IslandPresentationPhase phase) {
        for (int i = 0; i < 600 && (vm.presentationPhase() != phase || FrameTicker::instance().isRunning()); ++i) {
            clock.advance(FrameTicker::instance().frameInterval());
            QCoreApplication::processEvents();
            // Joins the outline of every frame into one rectangle, so it covers all the places the
            // shell has been, from the capsule to the open island.
            reach |= static_cast<IslandRootView *>(root)->currentFrame().outline.boundingRect();
        }
        ASSERT_EQ(vm.presentationPhase(), phase);
    };
    const auto openAndClose = [&] {
        vm.expand();
        // Read after expand(), as the pointer has to rest on the shell of the opening island or it
        // would close again.
        pointer = controller->currentInteractiveShellRect().center();
        runUntilStill(IslandPresentationPhase::expanded);
        pointer = QPointF(-5000, -5000);
        vm.collapse();
        runUntilStill(IslandPresentationPhase::collapsed);
    };
    openAndClose(); // the first opening shows the panel and builds the pages
    PaintCounter painted;
    root->installEventFilter(&painted);
    openAndClose();
    root->removeEventFilter(&painted);

    ASSERT_FALSE(painted.bounds.isEmpty());
    // toAlignedRect() rounds outward to whole pixels, and 3 more on each side leave room for the
    // softened edge: a left edge at 10.4 becomes 10 and then 7. Paints are measured against this
    // one rectangle for the whole motion, not against the outline of their own frame.
    const QRect edge = reach.toAlignedRect().adjusted(-3, -3, 3, 3);
    for (const QRect &region : painted.bounds)
        EXPECT_TRUE(edge.contains(region)) << "a paint reaches into the shadow: " << region.x() << "," << region.y()
                                           << " " << region.width() << "x" << region.height();
}

} // namespace
