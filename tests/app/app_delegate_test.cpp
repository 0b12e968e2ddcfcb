#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "findermenu/FinderMenuStore.h"
#include "foundation/UserDefaults.h"
#include "island/views/FileDropChooser.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandRootViewState.h"
#include "launcher/ApplicationsProvider.h"
#include "notifications/NotificationCoordinator.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/linux/DBusApplicationBus.h"
#include "platform/testing/FakeFullScreenDetector.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeReminderStore.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeWindowManagerObserver.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "kit/ActivitySpinner.h"
#include "foundation/FrameTicker.h"
#include "island/model/IslandViewModel.h"
#include "settingswindow/SettingsWindowController.h"
#include "shortcuts/ShortcutsCardView.h"
#include "shortcuts/ShortcutsStore.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"

#include <signal.h>
#include <sys/stat.h>

namespace {

class RecordingSettingsPresenter final : public SettingsPresenter {
public:
    bool isWindowVisible() const override { return visible; }
    void show(SettingsPage page, bool) override
    {
        pages.append(page);
        visible = true;
    }
    void presentWindowOnTop(bool) override { ++broughtToFront; }
    bool visible = false;
    QList<SettingsPage> pages;
    int broughtToFront = 0;
};

QString actionURL(const QString &id, const QString &dir)
{
    FinderMenuActionRequest request;
    request.requestID = id;
    request.kind = FinderMenuActionRequest::Kind::newFile;
    request.targetedPath = dir;
    request.descriptorID = QStringLiteral("builtin:txt");
    return QStringLiteral("tarrowin://finder-action?payload=")
           + QString::fromLatin1(request.toJson().toBase64().replace('+', "%2B").replace('/', "%2F"));
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        screens.setScreens({FakeScreenSource::plainScreen()});
        QDir(dir.path()).mkpath("authorized/project");
        QDir(dir.path()).mkpath("elsewhere");
        FinderMenuStore &finderMenu = FinderMenuStore::shared();
        finderMenu.environment().revealFile = [](const QString &) {};
        FinderMenuPreferences finderPreferences = finderMenu.preferences();
        finderPreferences.isEnabled = true;
        finderMenu.setPreferences(finderPreferences);
        while (!finderMenu.authorizedFolders().isEmpty())
            finderMenu.removeAuthorizedFolder(finderMenu.authorizedFolders().first().id);
        finderMenu.authorizeFolder(dir.filePath("authorized"));
        // Each delegate's clipboard history starts from the default preferences.
        UserDefaults::standard().remove(ClipboardPreferences::defaultsKey);
    }
    void TearDown() override
    {
        if (delegate)
            delegate->applicationWillTerminate();
    }

    // The capsule without a window of its own, or shown as a window
    // (offscreen) that the display server maps or never maps.
    enum class Capsule { noWindow, mapped, neverMapped };
    void makeDelegate(ApplicationBus *bus = nullptr, Capsule capsule = Capsule::noWindow)
    {
        IslandWindowController::Environment env;
        env.rootSources = rootSources;
        env.defaults = defaults.get();
        env.screens = &screens;
        env.makePanel = [this, capsule] {
            auto made = std::make_unique<FakeIslandPanelWindow>();
            made->mappedByServer = capsule != Capsule::neverMapped;
            panel = made.get();
            return made;
        };
        env.windowManager = &windowManager;
        env.fullScreenDetector = &detector;
        env.alerts = &alerts;
        env.media.mediaBridge = &mediaBridge;
        env.rootSources.reminderStore = reminders;
        if (!realSettingsWindow)
            env.makeSettingsPresenter = [this](IslandWindowController &) {
                auto made = std::make_unique<RecordingSettingsPresenter>();
                presenter = made.get();
                return std::unique_ptr<SettingsPresenter>(std::move(made));
            };
        env.setUpDesktopLyrics = [this, capsule](IslandWindowController &controller) {
            record("island.setup");
            if (capsule != Capsule::noWindow)
                controller.panel()->contentWidget()->show();
        };
        delegate = std::make_unique<AppDelegate>(bus, env);
        // The hot key is held by a stand-in for the display server.
        delegate->clipboardHotKeyGrabber = &grabber;
    }

    void record(const QString &step)
    {
        QMutexLocker lock(&traceLock);
        trace.append(step);
    }

    VirtualScheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    FakeScreenSource screens;
    FakeWindowManagerObserver windowManager;
    FakeFullScreenDetector detector;
    FakeGlobalHotKeyGrabber grabber;
    RecordingAlertPresenter alerts;
    // The reminders the delegate is given; null: it makes the system's.
    ReminderStore *reminders = nullptr;
    // What the island reads from beyond the delegate's own (set before
    // `makeDelegate`).
    IslandRootViewSources rootSources;
    RecordingSettingsPresenter *presenter = nullptr;
    // The application's own settings window rather than the recording one.
    bool realSettingsWindow = false;
    FakeIslandPanelWindow *panel = nullptr;
    // The media adapter's bridge the delegate's island follows and stops.
    MediaRemoteStreamBridge mediaBridge;
    std::unique_ptr<AppDelegate> delegate;
    QMutex traceLock;
    QStringList trace;
};

TEST_F(AppDelegateTest, StartsAndStopsEveryServiceInItsOrder)
{
    makeDelegate();
    QObject scope;
    QObject::connect(&delegate->notificationCoordinator(), &NotificationCoordinator::startedChanged, &scope,
                     [&](bool on) { record(on ? "notifications.start" : "notifications.stop"); });
    QObject::connect(&delegate->clipboardStore(), &ClipboardStore::monitoringChanged, &scope, [&](bool on) {
        if (on)
            record("clipboard.store.start");
    });
    QObject::connect(&delegate->clipboardStore(), &ClipboardStore::didShutDown, &scope,
                     [&] { record("clipboard.store.shutdown"); });
    QObject::connect(&delegate->clipboardHotKeys(), &ClipboardHotKeyManager::registrationChanged, &scope,
                     [&](bool on) {
                         if (on)
                             record("clipboard.hotkey.register");
                         else if (!delegate->isHandlingURLs() && !trace.contains("clipboard.hotkey.stop"))
                             record("clipboard.hotkey.stop");
                     });
    QObject::connect(&delegate->clipboardPopup(), &ClipboardPopupWindowController::visibilityChanged,
                     &scope, [&](bool visible) {
                         if (!visible)
                             record("clipboard.popup.hide");
                     });
    QObject::connect(&FinderMenuStore::shared(), &FinderMenuStore::observingChanged, &scope,
                     [&](bool on) { record(on ? "findermenu.start" : "findermenu.stop"); });
    QObject::connect(&AppUpdateController::shared(), &AppUpdateController::started, &scope,
                     [&] { record("updater.start"); });
    QObject::connect(&mediaBridge, &MediaRemoteStreamBridge::didShutDown, &scope,
                     [&] { record("media.shutdown"); }, Qt::DirectConnection);

    delegate->applicationWillFinishLaunching();
    EXPECT_TRUE(delegate->isHandlingURLs());
    delegate->applicationDidFinishLaunching();
    // The island and the clipboard history with its hot key first; the
    // other services on a later turn.
    EXPECT_EQ(trace, (QStringList{"island.setup", "clipboard.store.start", "clipboard.hotkey.register"}));
    EXPECT_FALSE(delegate->servicesHaveStarted());
    clock.runPending();
    EXPECT_TRUE(delegate->servicesHaveStarted());
    const QStringList start = {"island.setup", "clipboard.store.start", "clipboard.hotkey.register",
                               "notifications.start", "findermenu.start"};
    // The updater starts once per process; an earlier test may have started it.
    QStringList startTrace = trace;
    startTrace.removeAll("updater.start");
    EXPECT_EQ(startTrace, start);
    EXPECT_TRUE(AppUpdateController::shared().hasStarted());
    ASSERT_NE(delegate->islandWindowController().panel(), nullptr);
    EXPECT_TRUE(delegate->islandWindowController().panel()->isVisible());

    delegate->clipboardHotKeys().handleHotKeyPressed(); // the popup is up when quitting
    ASSERT_TRUE(delegate->clipboardPopup().isPanelVisible());
    trace.clear();
    delegate->applicationWillTerminate();
    EXPECT_FALSE(delegate->isHandlingURLs());
    EXPECT_EQ(trace, (QStringList{"clipboard.hotkey.stop", "clipboard.popup.hide", "clipboard.store.shutdown",
                                  "findermenu.stop", "notifications.stop", "media.shutdown"}));
    // A second termination does nothing.
    trace.clear();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(trace.isEmpty());
}

// The one reminder store the application is given is the one the island's
// to-do card reads and the one the alarms read once the services start.
TEST_F(AppDelegateTest, TheIslandAndTheAlarmsReadTheOneReminderStore)
{
    FakeReminderStore store;
    store.autoComplete = false;
    reminders = &store;
    makeDelegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->islandWindowController().panel(), nullptr);
    auto *root = qobject_cast<IslandRootView *>(delegate->islandWindowController().panel()->contentWidget());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(&root->state().reminderProvider().store(), &store);
    EXPECT_TRUE(store.pendingFetches().isEmpty()) << "nothing reads the reminders before the services start";
    clock.runPending();
    ASSERT_TRUE(delegate->servicesHaveStarted());
    EXPECT_EQ(store.pendingFetches().size(), 1) << "the alarms read the application's store";
    // The store outlives the delegate that reads it.
    delegate->applicationWillTerminate();
    delegate.reset();
}

// The settings window's "应用" page lists the island's launcher model: one
// scan and one set of folder watchers for both.
TEST_F(AppDelegateTest, TheIslandAndTheSettingsWindowShareOneLauncherModel)
{
    makeDelegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->islandWindowController().panel(), nullptr);
    auto *root = qobject_cast<IslandRootView *>(delegate->islandWindowController().panel()->contentWidget());
    ASSERT_NE(root, nullptr);
    ApplicationsProvider *shared = delegate->settingsWindowServices().applications;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(&root->state().applicationsProvider(), shared);
}

// The services start once the capsule's first frame is on screen: on the
// turn after the capsule's window is exposed while the display server shows
// it and the event loop has waited once (the frame sent, the server's
// answer to a round trip back); a window the server never shows holds them
// up no longer than the bound. The island's file-drop chooser, left out of
// that frame, is built on the turn after the services. Quitting first
// starts none and builds nothing.
TEST_F(AppDelegateTest, ServicesStartAfterTheCapsulesFirstFrame)
{
    struct Case {
        const char *name;
        Capsule capsule;
        bool quitFirst;
        double startsAt;
    };
    const Case cases[] = {
        {"shown", Capsule::mapped, false, 0},
        {"never mapped", Capsule::neverMapped, false, AppDelegate::firstFrameBound},
        {"quit before", Capsule::mapped, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeDelegate(nullptr, c.capsule);
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        const double launched = clock.now();
        QSignalSpy started(delegate.get(), &AppDelegate::servicesStarted);
        // The clipboard history records and the hot key opens the popup
        // from the first frame on, before the other services.
        EXPECT_TRUE(delegate->clipboardStore().isMonitoring());
        EXPECT_TRUE(delegate->clipboardHotKeys().isRegistered());
        delegate->clipboardHotKeys().handleHotKeyPressed();
        EXPECT_TRUE(delegate->clipboardPopup().isPanelVisible());
        delegate->clipboardPopup().hide();
        clock.runPending();
        ASSERT_NE(panel, nullptr);
        QWidget *capsule = panel->contentWidget();
        ASSERT_NE(capsule, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(capsule, TestSupport::eventBoundMs));
        // One turn of the event loop that waits for more events.
        QObject wake;
        QCoreApplication::postEvent(&wake, new QEvent(QEvent::User));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (c.quitFirst)
            delegate->applicationWillTerminate();
        const double startsAt = c.startsAt < 0 ? AppDelegate::firstFrameBound : c.startsAt;
        if (startsAt > 0) {
            clock.advanceTo(launched + startsAt - 0.01);
            EXPECT_EQ(started.count(), 0);
        }
        const auto chooserBuilt = [capsule] { return capsule->findChild<FileDropChooser *>() != nullptr; };
        EXPECT_FALSE(chooserBuilt());
        QObject::connect(delegate.get(), &AppDelegate::servicesStarted, capsule,
                         [&] { EXPECT_FALSE(chooserBuilt()) << "after the services"; });
        clock.advanceTo(launched + startsAt);
        EXPECT_EQ(started.count(), c.quitFirst ? 0 : 1);
        clock.advanceTo(launched + AppDelegate::firstFrameBound + 1);
        EXPECT_EQ(started.count(), c.quitFirst ? 0 : 1);
        EXPECT_EQ(chooserBuilt(), !c.quitFirst);
        EXPECT_EQ(delegate->servicesHaveStarted(), !c.quitFirst);
        delegate->applicationWillTerminate();
        delegate.reset();
        panel = nullptr;
    }
}

TEST_F(AppDelegateTest, HandsOverOnlyActionUrlsForAuthorisedFolders)
{
    makeDelegate();
    delegate->applicationWillFinishLaunching();
    QStringList accepted;
    QObject scope;
    QObject::connect(&FinderMenuStore::shared(), &FinderMenuStore::actionAccepted, &scope,
                     [&](const FinderMenuActionRequest &request, const QString &) { accepted.append(request.requestID); });
    const QString project = dir.filePath("authorized/project");
    QFile::link(dir.filePath("elsewhere"), dir.filePath("authorized/escape"));

    delegate->openURLs({actionURL("A-1", project), "https://example.org/not-ours", actionURL("A-3", project)});
    EXPECT_EQ(accepted, (QStringList{"A-1", "A-3"}));

    // The same request again is handled once.
    delegate->handleGetURLEvent(actionURL("A-1", project));
    EXPECT_EQ(accepted.size(), 2);

    // Folders outside the authorised ones are refused, also through a link.
    delegate->openURLs({actionURL("B-1", dir.filePath("elsewhere")), actionURL("B-2", dir.filePath("authorized/escape")),
                        actionURL("B-3", dir.filePath("authorized/project/../../elsewhere"))});
    EXPECT_EQ(accepted.size(), 2);

    // The older form in capitals gets a fresh identifier each time (a second
    // later: five requests of a kind a second are handled, the rest dropped).
    clock.advance(FinderMenuStore::requestWindow);
    const QString legacy = QStringLiteral("TARROWIN://FINDER-NEW-FILE?dir=%1&template=txt").arg(project);
    delegate->handleGetURLEvent(legacy);
    delegate->handleGetURLEvent(legacy);
    EXPECT_EQ(accepted.size(), 4);
    EXPECT_TRUE(FinderMenuStore::shared().isExtensionEnabledInSystem());

    // An oversized payload is not decoded.
    delegate->handleGetURLEvent("tarrowin://finder-action?payload=" + QString(70000, 'A'));
    EXPECT_EQ(accepted.size(), 4);
}

TEST_F(AppDelegateTest, SecondLaunchForwardsUrlsInOrderAndReopensTheSettings)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("com.personal.Tarrowin.DelegateTest%1").arg(QCoreApplication::applicationPid());
    DBusApplicationBus first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "delegate-first"), name);
    ASSERT_EQ(first.claim(), ApplicationBus::Role::primary);
    makeDelegate(&first);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    clock.runPending();
    QStringList accepted;
    QObject scope;
    QObject::connect(&FinderMenuStore::shared(), &FinderMenuStore::actionAccepted, &scope,
                     [&](const FinderMenuActionRequest &request, const QString &) { accepted.append(request.requestID); });
    const QString project = dir.filePath("authorized/project");

    DBusApplicationBus second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "delegate-second"), name);
    EXPECT_TRUE(handOverToRunningInstance(second, {actionURL("C-1", project), "mailto:x@example.org",
                                                   actionURL("C-3", project)}));
    EXPECT_EQ(accepted, (QStringList{"C-1", "C-3"}));

    DBusApplicationBus third(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "delegate-third"), name);
    EXPECT_TRUE(handOverToRunningInstance(third, {}));
    clock.runPending();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->pages, QList<SettingsPage>{SettingsPage::home});
    // Visible now: reopening and activating bring it forward without reloading.
    delegate->applicationShouldHandleReopen();
    delegate->applicationDidBecomeActive();
    clock.runPending();
    EXPECT_EQ(presenter->pages.size(), 1);
    EXPECT_EQ(presenter->broughtToFront, 2);
    // An activation by another window of the application taking the keyboard
    // (the clipboard popup) leaves the settings window where it is.
    QWidget popup;
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    delegate->applicationDidBecomeActive();
    clock.runPending();
    EXPECT_EQ(presenter->broughtToFront, 2);
}

TEST_F(AppDelegateTest, ClipboardHotKeyFallsBackToControlVAndFollowsTheHistorySwitch)
{
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    clock.runPending();
    ClipboardHotKeyManager &hotKeys = delegate->clipboardHotKeys();
    ClipboardPopupWindowController &popup = delegate->clipboardPopup();

    ClipboardPreferences preferences;
    preferences.hotKey = {9, ClipboardHotKey::shiftKey}; // Shift-V: no required modifier
    delegate->clipboardStore().setPreferences(preferences);
    EXPECT_TRUE(hotKeys.isRegistered());
    EXPECT_EQ(hotKeys.registeredHotKey(), (ClipboardHotKey{9, ClipboardHotKey::controlKey}));
    preferences.hotKey = {36, ClipboardHotKey::commandKey}; // Return has no legend
    delegate->clipboardStore().setPreferences(preferences);
    EXPECT_EQ(hotKeys.registeredHotKey(), (ClipboardHotKey{9, ClipboardHotKey::controlKey}));
    preferences.hotKey = {0, ClipboardHotKey::optionKey}; // Option-A is fine
    delegate->clipboardStore().setPreferences(preferences);
    EXPECT_EQ(hotKeys.registeredHotKey(), (ClipboardHotKey{0, ClipboardHotKey::optionKey}));

    hotKeys.handleHotKeyPressed();
    ASSERT_TRUE(popup.isPanelVisible());
    preferences.isEnabled = false;
    delegate->clipboardStore().setPreferences(preferences);
    EXPECT_FALSE(popup.isPanelVisible());
    hotKeys.handleHotKeyPressed();
    EXPECT_FALSE(popup.isPanelVisible());

    // The popup's settings button opens the clipboard page.
    popup.onOpenSettings();
    clock.runPending();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->pages, QList<SettingsPage>{SettingsPage::clipboard});
}

TEST_F(AppDelegateTest, QuittingStopsTheAdapterAndNeverWaitsLongerThanItsBound)
{
    // An adapter whose stream never ends.
    QTemporaryDir folder;
    const QString adapter = folder.filePath(QStringLiteral("adapter"));
    QFile script(adapter);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MediaRemoteStreamBridge &bridge = mediaBridge;
    bridge.setAdapterProgram(adapter);
    bridge.configure(true, {QStringLiteral("qqmusic")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.isRunning(); }, TestSupport::eventBoundMs));
    const qint64 child = bridge.adapterProcessId();
    makeDelegate();
    delegate->applicationWillTerminate();
    EXPECT_FALSE(bridge.isRunning());
    EXPECT_NE(::kill(pid_t(child), 0), 0) << "the adapter process is gone";

    // A worker that hangs: the stop gives up after its bound.
    auto release = std::make_shared<QSemaphore>(0);
    bridge.runOnQueue([release] { release->acquire(); });
    EXPECT_FALSE(bridge.shutdown(0.05));
    release->release();
    EXPECT_TRUE(bridge.shutdown(5));
    delegate.reset();
}

// A shortcut's script that starts an editor in the foreground runs as long
// as the editor does: a day on the clock stops nothing, and quitting
// leaves the script and the editor running (the user's unsaved text stays
// theirs). The editor's outputs still go somewhere that reads them: it
// writes far more than a pipe holds after the application has quit and
// neither blocks nor dies of SIGPIPE. The real tool runs the script from
// the shortcuts folder; the editor waits on a FIFO until the test lets it
// write and records the status of its writes.
TEST_F(AppDelegateTest, QuittingLeavesARunningShortcutAndWhatItStartedRunning)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pidFile = dir.filePath("editor-pid");
    const QString gate = dir.filePath("gate");
    const QString statuses = dir.filePath("statuses");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString editor = writeScript(
        dir.filePath("editor"), "echo $$ > '" + pidFile.toUtf8() + ".part'; mv '" + pidFile.toUtf8() + ".part' '"
                                    + pidFile.toUtf8() + "'; read go < '" + gate.toUtf8()
                                    + "'; head -c 3000000 /dev/zero; echo $? > '" + statuses.toUtf8()
                                    + ".part'; head -c 3000000 /dev/zero >&2; echo $? >> '" + statuses.toUtf8()
                                    + ".part'; mv '" + statuses.toUtf8() + ".part' '" + statuses.toUtf8() + "'");
    writeScript(folder + "/edit-notes", "'" + editor.toUtf8() + "'\necho editor closed");
    StartedProcesses started;
    ShortcutsStore shortcuts(*defaults, std::make_shared<ShortcutsCommandRunner>(
                                            QStringLiteral(TARROWIN_SHORTCUTS_TOOL), QStringLiteral(TARROWIN_OUTPUT_DRAIN)));
    rootSources.pages.shortcuts = &shortcuts;
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    const ShortcutListResult listing = listedShortcuts(shortcuts);
    ASSERT_TRUE(listing.items && listing.items->size() == 1) << listing.errorMessage.toStdString();
    const ShortcutItem notes = listing.items->first();
    shortcuts.run(notes);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile); }));
    const qint64 pid = TestSupport::readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    started.note(pid);
    const qint64 group = processStat(pid)->group;
    started.note(group);

    for (int hour = 0; hour < 25; ++hour)
        clock.advance(3600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shortcuts.isStoppable(notes.id)) << "still running after a day";
    EXPECT_FALSE(shortcuts.notice()) << shortcuts.notice().value_or(ShortcutNotice{}).message.toStdString();

    delegate->applicationWillTerminate();
    delegate.reset(); // before the store it was given
    EXPECT_TRUE(processRuns(pid)) << "the editor was stopped";
    EXPECT_TRUE(processRuns(group)) << "the shortcut's script was stopped";

    ASSERT_TRUE(openGate(gate)) << "the editor is gone";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(statuses); }));
    EXPECT_EQ(TestSupport::readFile(statuses).toStdString(), "0\n0\n") << "141 is death by SIGPIPE";
    QDir(folder).removeRecursively();
}


// While a shortcut runs, nothing that shows it running wakes the
// application when nobody can see it: not the island collapsed after its
// card showed the run, not the settings window's 指令 page once that window
// is minimised or closed. Where it shows, it turns. The real tool runs a
// script from the shortcuts folder that waits on a FIFO until the test
// lets it end.
TEST_F(AppDelegateTest, ARunningShortcutTicksNoFramesWhereNobodySeesIt)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gate = dir.filePath("gate");
    const QString pidFile = dir.filePath("pid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    writeScript(folder + "/long-task", "echo $$ > '" + pidFile.toUtf8() + ".part'; mv '" + pidFile.toUtf8()
                                           + ".part' '" + pidFile.toUtf8() + "'; read go < '" + gate.toUtf8() + "'");
    StartedProcesses started;
    ShortcutsStore shortcuts(*defaults, std::make_shared<ShortcutsCommandRunner>(
                                            QStringLiteral(TARROWIN_SHORTCUTS_TOOL), QStringLiteral(TARROWIN_OUTPUT_DRAIN)));
    rootSources.pages.shortcuts = &shortcuts;
    // The shortcuts card shows, first in the row.
    defaults->setBool(QStringLiteral("settings.showShortcutsModule"), true);
    defaults->setStringArray(QStringLiteral("settings.moduleOrder"),
                             {QStringLiteral("shortcuts"), QStringLiteral("weather"), QStringLiteral("imageCard")});
    realSettingsWindow = true;
    makeDelegate(nullptr, Capsule::mapped);
    const auto quit = qScopeGuard([&] { // before the store it was given
        delegate->applicationWillTerminate();
        delegate.reset();
    });
    delegate->applicationDidFinishLaunching();
    IslandWindowController &island = delegate->islandWindowController();
    QPointF pointer(-5000, -5000);
    island.pointerLocation = [&pointer] { return pointer; };
    const ShortcutListResult listing = listedShortcuts(shortcuts);
    ASSERT_TRUE(listing.items && listing.items->size() == 1) << listing.errorMessage.toStdString();
    ShortcutItem task = listing.items->first();
    task.isPinnedToIsland = true;
    shortcuts.setSlot(task, 0);
    const auto stopTask = qScopeGuard([&] {
        openGate(gate);
        waitUntil([&] { return !shortcuts.isStoppable(task.id); });
    });
    shortcuts.run(task);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile); }));
    started.note(TestSupport::readFile(pidFile).trimmed().toLongLong());

    FrameTicker &ticker = FrameTicker::instance();
    const auto framesOver = [&](double seconds) {
        const quint64 before = ticker.frameNumber();
        for (double t = 0; t < seconds; t += ticker.frameInterval()) {
            clock.advance(ticker.frameInterval());
            QCoreApplication::processEvents();
        }
        return ticker.frameNumber() - before;
    };
    IslandViewModel &vm = island.viewModel();
    const auto runUntil = [&](IslandPresentationPhase phase) {
        for (int i = 0; i < 600 && vm.presentationPhase() != phase; ++i)
            framesOver(ticker.frameInterval());
        framesOver(2); // the motion's last frames
        return vm.presentationPhase() == phase;
    };

    // The pointer rests on the island while it opens, then leaves it.
    vm.expand();
    pointer = island.currentInteractiveShellRect().center();
    ASSERT_TRUE(runUntil(IslandPresentationPhase::expanded));
    auto *card = panel->contentWidget()->findChild<ShortcutsCardView *>();
    ASSERT_TRUE(card);
    ActivitySpinner *cardSpinner = card->row(0)->findChild<ActivitySpinner *>();
    ASSERT_TRUE(cardSpinner && cardSpinner->isRunning());
    pointer = QPointF(-5000, -5000);
    vm.collapse();
    ASSERT_TRUE(runUntil(IslandPresentationPhase::collapsed));
    EXPECT_EQ(framesOver(10), 0u) << "the collapsed island ticks";

    island.openSettingsWindow(SettingsPage::shortcuts, false);
    auto *settingsWindows = dynamic_cast<SettingsWindowController *>(&island.settingsWindowController());
    ASSERT_TRUE(settingsWindows);
    for (int i = 0; i < 100 && !settingsWindows->window(); ++i)
        framesOver(0.1);
    ASSERT_TRUE(settingsWindows->window());
    QWidget *window = settingsWindows->window();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    EXPECT_GT(framesOver(1), 30u) << "the page shows the run without turning";
    window->showMinimized();
    framesOver(1);
    EXPECT_EQ(framesOver(10), 0u) << "the minimised settings window ticks";
    window->showNormal();
    EXPECT_GT(framesOver(1), 30u) << "the restored page does not turn";
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    framesOver(1);
    EXPECT_EQ(framesOver(10), 0u) << "the closed settings window ticks";
    EXPECT_TRUE(shortcuts.isStoppable(task.id)) << "the run ended on its own";
}

} // namespace
