#pragma once

// The real island on a real X server: the window controller with its panel,
// the XInput2 pointer monitor and the drag sessions, driven by xdotool, with
// every delay on the virtual clock.

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <memory>

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/drop/IslandDropController.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/island_page_stores.h"
#include "island/model/IslandViewModel.h"
#include "island/pointer/IslandPointerTracker.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"
#include "island/window/IslandWindowController.h"
#include "notifications/testing/TestNotifications.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "status/WeatherForecastClient.h"
#include "platform/ApplicationOpener.h"
#include "platform/FileOpener.h"
#include "platform/FullScreenDetector.h"
#include "platform/IslandPanelWindow.h"
#include "platform/MediaPlayerBus.h"
#include "platform/LocationSource.h"
#include "platform/PlaceNameResolver.h"
#include "platform/ReminderStore.h"
#include "platform/ScreenDescription.h"
#include "platform/WindowManagerObserver.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11DragSessionMonitor.h"
#include "platform/linux/XInput2PointerMonitor.h"
#include "platform/AudioOutputMute.h"
#include "platform/PowerSource.h"
#include "platform/SystemCounters.h"
#include "platform/Trash.h"
#include "platform/testing/FakeLoginItemService.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/RecordingSendToDevice.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

// A window's X shape of `kind`, in its own pixels (empty when the server has none to give).
inline QRegion x11ShapeRegion(xcb_connection_t *c, xcb_window_t window, xcb_shape_sk_t kind)
{
    QRegion region;
    auto *reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
    if (!reply)
        return region;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    std::free(reply);
    return region;
}

// The X server's view of the screen, read through a connection of its own
// (so reading it neither flushes nor waits for this process's requests).
class ServerView {
public:
    ServerView() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~ServerView() { xcb_disconnect(m_c); }
    ServerView(const ServerView &) = delete;
    ServerView &operator=(const ServerView &) = delete;

    // Whether a pointer at `p` (root coordinates) is over `window`: the
    // windows the server finds there, through their shapes, down from the root.
    bool windowAt(QPoint p, xcb_window_t window)
    {
        xcb_window_t at = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const xcb_window_t root = at;
        while (at != XCB_WINDOW_NONE) {
            if (at == window)
                return true;
            auto *reply = xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, root, at, int16_t(p.x()), int16_t(p.y())), nullptr);
            at = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
            std::free(reply);
        }
        return false;
    }
    // Where `window`'s top left is on the root window.
    QPoint windowOrigin(xcb_window_t window)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        auto *reply = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, root, 0, 0), nullptr);
        const QPoint origin = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
        std::free(reply);
        return origin;
    }
    // `window`'s input shape in its own pixels.
    QRegion inputShape(xcb_window_t window)
    {
        return x11ShapeRegion(m_c, window, XCB_SHAPE_SK_INPUT);
    }

private:
    xcb_connection_t *m_c;
};

class IslandX11Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        keyRepeat = std::make_unique<x11test::NoKeyRepeat>();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        pointer = std::make_unique<XInput2PointerMonitor>();
        ASSERT_TRUE(pointer->usesRawEvents());
        drags = std::make_unique<X11DragSessionMonitor>(*pointer);
        notifications = std::make_unique<TestNotifications>(*defaults);
        // Start away from the island.
        xdotool({"mousemove", "300", "700"});
    }

    void TearDown() override
    {
        // A tooltip shown in this test goes with it: Qt would leave it up
        // for seconds, over what the next test pictures.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, TestSupport::eventBoundMs))
            << "a tooltip stayed up";
        controller.reset();
        drags.reset();
        pointer.reset();
        x11test_roundTrip();
        QCoreApplication::processEvents();
        keyRepeat.reset();
    }

    // Sets the island up and shows it.
    void start()
    {
        if (!windowManager)
            windowManager = WindowManagerObserver::create();
        if (!fullScreen)
            fullScreen = FullScreenDetector::create();
        IslandWindowController::Environment env;
        env.loginItems = &loginItems;
        env.defaults = defaults.get();
        env.screens = &screens;
        env.makePanel = [] { return IslandPanelWindow::create(); };
        env.windowManager = windowManager.get();
        env.fullScreenDetector = fullScreen.get();
        env.pointerMonitor = pointer.get();
        env.dragSessions = drags.get();
        env.fileDrops.showBanner = [this](const QString &title, const QString &message) {
            banners.append({title, message});
        };
        env.fileDrops.sendToDevice = &sender;
        env.fileDrops.chooseFolder = chooseFolder;
        env.notificationCoordinator = &notifications->coordinator;
        env.notificationBanners = &notifications->banners;
        env.rootSources = rootSources;
        // This machine's readings, mute switch, Trash, reminders and weather
        // services, as the application's.
        IslandRootViewSources &sources = env.rootSources;
        if (!sources.reminderStore)
            sources.reminderStore = machine.reminders.get();
        if (!sources.location)
            sources.location = machine.location.get();
        if (!sources.forecast)
            sources.forecast = machine.forecast.get();
        if (!sources.placeNames)
            sources.placeNames = machine.placeNames.get();
        if (!sources.powerSource)
            sources.powerSource = machine.power.get();
        if (!sources.systemCounters)
            sources.systemCounters = machine.counters.get();
        if (!sources.outputMute)
            sources.outputMute = machine.mute.get();
        if (!sources.trash)
            sources.trash = machine.trash.get();
        if (!env.rootSources.pages.applications)
            env.rootSources.pages.applications = applications.get();
        if (!env.rootSources.pages.files)
            env.rootSources.pages.files = files.get();
        pageStores = std::make_unique<IslandPageStores>(defaults ? *defaults : UserDefaults::standard());
        pageStores->fill(env.rootSources.pages);
        env.alerts = islandAlerts ? islandAlerts : &alerts;
        env.makeSettingsPresenter = makeSettingsPresenter;
        env.media = {mediaPlayers.get(), &mediaBridge};
        controller = std::make_unique<IslandWindowController>(env);
        controller->setup();
        clock.runPending();
        ASSERT_TRUE(controller->panel());
        ASSERT_TRUE(waitFor([this] { return controller->panel()->isVisible(); }));
        x11test_roundTrip();
    }

    IslandViewModel &vm() { return controller->viewModel(); }
    IslandSettings &settings() { return controller->settings(); }
    IslandPointerTracker &tracker() { return controller->pointerTracker(); }

    ScreenCoordinateSpace space() const { return ScreenCoordinateSpace(QGuiApplication::primaryScreen()->geometry()); }
    // The panel's frame in island coordinates.
    QRectF panelFrame() { return space().fromQt(controller->panel()->exactFrame()); }
    // Island rectangle -> Qt (X root) rectangle.
    QRectF qtRect(const QRectF &island) { return space().toQt(island); }
    QRectF capsule() { return qtRect(IslandPointerGeometry::topCentredRect(panelFrame(), vm().capsule().compactCapsuleSize())); }
    QRectF shell() { return qtRect(tracker().currentInteractiveShellRect()); }

    // The island's root view inside the panel.
    IslandRootView &root() { return *static_cast<IslandRootView *>(controller->panel()->contentWidget()); }
    ExpandedIslandView *expanded() { return root().expandedIsland(); }

    // The pointer rests on the capsule until the island is open.
    void openIsland()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
        play(0.5);
        ASSERT_NE(expanded(), nullptr);
    }
    // Clicks the tab's button where the screen shows it; returns once its
    // page is what the screen shows.
    void clickTab(IslandTopTab tab)
    {
        QWidget *button = expanded()->tabButton(tab);
        ASSERT_TRUE(waitForPanelAt(globalCentre(button)));
        moveMouseTo(globalCentre(button), 2);
        click();
        ASSERT_TRUE(playUntil([&] { return expanded()->page() && expanded()->pageTab() == tab; }));
        ASSERT_TRUE(waitForOpenIslandOnScreen());
    }

    // Runs the clock forward frame by frame (60 a second), letting windows repaint.
    void play(double seconds)
    {
        const double end = clock.now() + seconds;
        while (clock.now() < end - 1e-9) {
            clock.advance(std::min(1.0 / 60, end - clock.now()));
            QCoreApplication::processEvents();
        }
    }
    // Plays frames until `condition` holds, at most `limit` seconds of the clock.
    // Past them the clock follows the real one while the X server or
    // another process is late (TestSupport::playUntil).
    bool playUntil(const std::function<bool()> &condition, double limit = 5)
    {
        return TestSupport::playUntil(condition, [this](double seconds) {
            x11test_roundTrip();
            play(seconds);
        }, limit);
    }

    static QPointF globalCentre(QWidget *widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }

    // The panel as the screen shows it, saved to the test-output folder.
    QImage screenshot(const QString &name)
    {
        x11test_roundTrip();
        QCoreApplication::processEvents();
        root().repaint();
        x11test_roundTrip();
        // What was drawn is on the screen (a compositor paints in its own time).
        EXPECT_TRUE(waitForScreenPainted()) << name.toStdString();
        const QRect frame = controller->panel()->frame();
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                 .toImage();
        image.save(TestSupport::outputDirectory(QStringLiteral("island")) + QLatin1Char('/') + name);
        // What the picture shows is laid out right: at its size, and drawn
        // at twice the scale.
        EXPECT_TRUE(LayoutCheck::clean(&root(), {root().size()})) << name.toStdString();
        return image;
    }

    // The panel window's X bounding shape, in its own pixels (the whole window when unshaped).
    QRegion boundingShape()
    {
        x11test_roundTrip();
        QCoreApplication::processEvents();
        x11test_roundTrip();
        return x11ShapeRegion(X11::connection(), xcb_window_t(root().window()->winId()), XCB_SHAPE_SK_BOUNDING);
    }

    // Waits until the X server has the panel where Qt placed it and takes a
    // pointer at `p` (Qt coordinates) there, as the screen then shows it: a
    // window manager moves, sizes and cuts its frame of the panel in its own time.
    bool waitForPanelAt(QPointF p)
    {
        ServerView server;
        const auto panel = xcb_window_t(root().window()->winId());
        return waitFor([&] {
            return server.windowOrigin(panel) == controller->panel()->frame().topLeft()
                   && server.windowAt(p.toPoint(), panel);
        });
    }

    // The panel window's size as the X server has it, in its own pixels.
    QSize serverWindowSize()
    {
        xcb_connection_t *c = X11::connection();
        const auto window = xcb_window_t(root().window()->winId());
        xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        std::free(reply);
        return size;
    }

    // Waits until the open island is what the screen shows: open and settled
    // on the clock (the shell at one size from frame to frame, its content
    // revealed), the panel window as the X server has it at least that large
    // and shaped to the whole shell, the shell drawn again, and the screen
    // painted with it.
    bool waitForOpenIslandOnScreen()
    {
        QSizeF last;
        const bool settled = playUntil([&] {
            const QSizeF now = root().currentFrame().shellSize;
            const bool same = now == last;
            last = now;
            return vm().presentationPhase() == IslandPresentationPhase::expanded && vm().contentRevealProgress() == 1
                   && same;
        });
        EXPECT_TRUE(settled) << "the island did not settle open";
        if (!settled)
            return false;
        const qreal scale = root().window()->devicePixelRatioF();
        const QRectF shell = root().currentFrame().shellRect;
        const QRect device = QRectF(shell.topLeft() * scale, shell.size() * scale).toAlignedRect();
        // Inside the rounded corners: the shell's middle, top to bottom and side to side.
        const QRect inner = device.adjusted(device.height() / 4, 1, -device.height() / 4, -1);
        const QRect across = device.adjusted(1, device.height() / 4, -1, -device.height() / 4);
        const bool shaped = waitFor([&] {
            QCoreApplication::processEvents();
            const QRegion shape = boundingShape();
            return QRect(QPoint(0, 0), serverWindowSize()).contains(device) && (QRegion(inner) - shape).isEmpty()
                   && (QRegion(across) - shape).isEmpty();
        });
        EXPECT_TRUE(shaped) << "the panel is not shaped to the open shell";
        if (!shaped)
            return false;
        // Once the screen shows what was sent so far, a compositor has taken
        // in the new shape too; only a paint after that reaches all of it
        // (a compositor clips a window's damage to the shape it knows).
        if (!waitForScreenPainted())
            return false;
        root().repaint();
        x11test_roundTrip();
        const bool painted = waitForScreenPainted();
        EXPECT_TRUE(painted) << "the screen did not show the open island";
        return painted;
    }

    // Waits (processing events and the virtual clock's due work) for `condition`.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = TestSupport::eventBoundMs)
    {
        return QTest::qWaitFor(
            [&] {
                clock.runPending();
                return condition();
            },
            timeoutMs);
    }

    static QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(TestSupport::eventBoundMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Where the server has the pointer (its own answer, not xdotool's).
    static QPoint mouseLocation()
    {
        xcb_connection_t *c = X11::connection();
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, X11::rootWindow()), nullptr);
        EXPECT_TRUE(reply) << "the server did not say where the pointer is";
        const QPoint location = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
        std::free(reply);
        return location;
    }

    // Moves the mouse (a device motion, as a hand does) to `p` (Qt
    // coordinates) in `steps` steps, each seen by the island before the next.
    void moveMouseTo(QPointF p, int steps = 1)
    {
        const QPoint target = p.toPoint();
        for (int i = steps; i >= 1; --i) {
            const QPoint from = mouseLocation();
            const QPoint step = from + (target - from) / i;
            xdotool({"mousemove_relative", "--", QString::number(step.x() - from.x()),
                     QString::number(step.y() - from.y())});
            EXPECT_TRUE(waitFor([&] { return pointer->position() == QPointF(step); }))
                << "pointer at " << step.x() << "," << step.y() << ": the server has it at "
                << mouseLocation().x() << "," << mouseLocation().y() << " (it was at " << from.x() << ","
                << from.y() << "), the island's pointer monitor at " << pointer->position().x() << ","
                << pointer->position().y();
        }
        // The moves are reported in the turn after the query.
        clock.runPending();
        QCoreApplication::processEvents();
        clock.runPending();
    }

    // Moves the pointer to `p` (Qt coordinates) as a program does: a warp,
    // which makes no device motion (xdotool's absolute mousemove).
    void warpMouseTo(QPointF p)
    {
        const QPoint target = p.toPoint();
        xdotool({"mousemove", QString::number(target.x()), QString::number(target.y())});
        EXPECT_TRUE(waitFor([&] { return mouseLocation() == target; }));
        x11test_roundTrip();
        QCoreApplication::processEvents();
    }

    // Waits until the X server sends the keyboard to `widget`'s window: Qt
    // reports a window active a moment after the focus has left it (it holds
    // a focus-out back), so keys typed on Qt's word can reach another window.
    bool waitForKeyboardFocus(QWidget *widget)
    {
        const auto window = xcb_window_t(widget->window()->winId());
        return waitFor([window] { return inputFocus() == window; });
    }
    // The window the X server sends the keyboard to now.
    static xcb_window_t inputFocus()
    {
        xcb_connection_t *c = X11::connection();
        xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return focus;
    }

    void press(const char *button = "1")
    {
        xdotool({"mousedown", button});
        EXPECT_TRUE(waitFor([this] { return pointer->pressedButtons() != Qt::NoButton; }));
    }
    void release(const char *button = "1")
    {
        xdotool({"mouseup", button});
        EXPECT_TRUE(waitFor([this] { return pointer->pressedButtons() == Qt::NoButton; }));
    }
    void click(const char *button = "1")
    {
        press(button);
        release(button);
    }

    static void x11test_roundTrip()
    {
        if (xcb_connection_t *c = X11::connection())
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    struct Banner {
        QString title;
        QString message;
    };

    VirtualScheduler clock;
    QTemporaryDir folder;
    std::unique_ptr<x11test::NoKeyRepeat> keyRepeat;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TestNotifications> notifications;
    std::unique_ptr<XInput2PointerMonitor> pointer;
    std::unique_ptr<X11DragSessionMonitor> drags;
    QtScreenSource screens;
    FakeLoginItemService loginItems;
    std::unique_ptr<WindowManagerObserver> windowManager;
    std::unique_ptr<FullScreenDetector> fullScreen;
    RecordingAlertPresenter alerts;
    // The island's alerts when set before `start` (unset: the recording double above).
    AlertPresenter *islandAlerts = nullptr;
    // The settings window the island's gear opens (set before `start`).
    std::function<std::unique_ptr<SettingsPresenter>(IslandWindowController &)> makeSettingsPresenter;
    RecordingSendToDevice sender;
    // The desktop's openers, as the application has them.
    std::unique_ptr<ApplicationOpener> applications = ApplicationOpener::create();
    std::unique_ptr<FileOpener> files = FileOpener::create();
    // The stores and cameras of the home cards, as the application has them.
    std::unique_ptr<IslandPageStores> pageStores;
    // Where the island's live providers read from (set before `start`).
    IslandRootViewSources rootSources;
    struct {
        std::unique_ptr<PowerSource> power = PowerSource::create();
        std::unique_ptr<SystemCounters> counters = SystemCounters::create();
        std::unique_ptr<AudioOutputMute> mute = AudioOutputMute::create();
        std::unique_ptr<Trash> trash = Trash::create();
        std::unique_ptr<ReminderStore> reminders = ReminderStore::create();
        std::unique_ptr<LocationSource> location = LocationSource::create();
        std::unique_ptr<WeatherForecastClient> forecast = std::make_unique<WeatherForecastClient>(
            WeatherForecastClient::configuredBaseUrl(UserDefaults::standard()));
        std::unique_ptr<PlaceNameResolver> placeNames = PlaceNameResolver::create();
    } machine;
    // The desktop's media players and the media adapter's bridge, as the
    // application has them.
    std::unique_ptr<MediaPlayerBus> mediaPlayers = MediaPlayerBus::create();
    MediaRemoteStreamBridge mediaBridge;
    QList<Banner> banners;
    // The shelf-folder prompt's chooser, as set before `start` (unset: the
    // folder dialog).
    FileDataLocationAuthorizer::FolderChooser chooseFolder;
    std::unique_ptr<IslandWindowController> controller;
};
