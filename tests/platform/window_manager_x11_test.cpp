#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/X11FullScreenDetector.h"
#include "platform/linux/X11WindowManagerObserver.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

using namespace x11test;

namespace {

QRect primaryFrame()
{
    return QGuiApplication::primaryScreen()->geometry();
}

bool isActiveWindow(const ForeignWindow &window)
{
    return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == window.id();
}

TEST(WindowManagerObserverX11, ReportsWorkspaceSwitches)
{
    X11WindowManagerObserver observer;
    QSignalSpy spaces(&observer, &WindowManagerObserver::activeSpaceChanged);
    run("xdotool", {"set_desktop", "2"});
    ASSERT_TRUE(waitFor([&] { return spaces.count() >= 1; }));
    run("xdotool", {"set_desktop", "0"});
    EXPECT_TRUE(waitFor([&] { return spaces.count() >= 2; }));
}

TEST(WindowManagerObserverX11, FollowsTheFrontApplicationAndItsFullScreenState)
{
    X11WindowManagerObserver observer;
    QSignalSpy applications(&observer, &WindowManagerObserver::activeApplicationChanged);
    QSignalSpy spaces(&observer, &WindowManagerObserver::activeSpaceChanged);

    const OtherProcess playerApplication;
    const qint64 playerId = playerApplication.pid();
    ASSERT_NE(playerId, 0);
    ForeignWindow player(QRect(100, 100, 400, 300), playerApplication.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(player.id()); }));
    player.activate();
    ASSERT_TRUE(waitFor([&] { return isActiveWindow(player); }));
    ASSERT_TRUE(waitFor([&] { return observer.frontApplicationProcessId() == playerId; }));
    EXPECT_GE(applications.count(), 1);

    // Entering full screen counts as a change of space.
    const int before = int(spaces.count());
    player.setState("_NET_WM_STATE_FULLSCREEN", true);
    EXPECT_TRUE(waitFor([&] { return spaces.count() > before; }));

    // Another window of the same application is no change of application.
    ForeignWindow second(QRect(150, 150, 300, 200), playerApplication.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(second.id()); }));
    // The window manager may hand the new window the focus on its own, passing
    // through no active window on the way; let that settle first.
    waitFor([&] { return isActiveWindow(second); }, TestSupport::eventBoundMs);
    ASSERT_TRUE(waitFor([&] { return observer.frontApplicationProcessId() == playerId; }));
    ASSERT_TRUE(handledSentEvents());
    const int applicationsBefore = int(applications.count());
    second.activate();
    ASSERT_TRUE(waitFor([&] { return isActiveWindow(second); }));
    // The observer has seen the window manager's change of the active window.
    ASSERT_TRUE(handledSentEvents());
    EXPECT_EQ(applications.count(), applicationsBefore);

    const OtherProcess otherApplication;
    ForeignWindow other(QRect(200, 200, 300, 200), otherApplication.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(other.id()); }));
    other.activate();
    EXPECT_TRUE(waitFor([&] { return observer.frontApplicationProcessId() == qint64(otherApplication.pid()); }));
    EXPECT_GT(applications.count(), applicationsBefore);
}

// What this connection selects on `window` (0 when it is gone).
quint32 ownEventMask(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const quint32 mask = attributes ? attributes->your_event_mask : 0;
    std::free(attributes);
    return mask;
}

void setActiveWindowProperty(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, X11::rootWindow(), X11::atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    roundTrip();
}

// A window manager may leave _NET_ACTIVE_WINDOW naming the window of a
// client that has gone (an earlier run of the application, whose panel had
// the keyboard); the server hands that client's ids to the next one, and so
// the name falls on a window of ours, made before or after the observer
// starts. Its event mask is Qt's (the keys typed into it among them): the
// observer never changes it, neither while the name stands nor when it
// follows the next active window.
TEST(WindowManagerObserverX11, NeverChangesTheEventMaskOfAWindowOfItsOwnConnection)
{
    static constexpr quint32 toolkitMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
                                    | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_FOCUS_CHANGE
                                    | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_connection_t *c = X11::connection();
    ASSERT_NE(c, nullptr);
    auto createWindow = [c](xcb_window_t id) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 20, 20, 60, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &toolkitMask);
        roundTrip();
    };
    for (const bool madeAfterTheObserver : {true, false}) {
        SCOPED_TRACE(madeAfterTheObserver ? "the window is made after the observer starts"
                                          : "the window exists, without a process id");
        const xcb_window_t own = xcb_generate_id(c);
        ASSERT_TRUE(X11::isOwnWindow(own));
        if (!madeAfterTheObserver)
            createWindow(own);
        setActiveWindowProperty(own);
        auto observer = std::make_unique<X11WindowManagerObserver>();
        if (madeAfterTheObserver)
            createWindow(own);
        roundTrip();
        EXPECT_EQ(ownEventMask(own), toolkitMask) << "while the stale name stands";

        // The user activates another application's window.
        const OtherProcess otherApplication;
        const qint64 otherPid = otherApplication.pid();
        ForeignWindow other(QRect(300, 300, 200, 150), otherApplication.pid());
        ASSERT_TRUE(waitFor([&] { return isManaged(other.id()); }));
        other.activate();
        ASSERT_TRUE(waitFor([&] { return observer->frontApplicationProcessId() == otherPid; }));
        roundTrip();
        EXPECT_EQ(ownEventMask(own), toolkitMask) << "after following the next active window";
        setActiveWindowProperty(own);
        ASSERT_TRUE(waitFor([&] { return !observer->frontApplicationProcessId(); }));
        observer.reset();
        roundTrip();
        EXPECT_EQ(ownEventMask(own), toolkitMask) << "after the observer has gone";
        xcb_destroy_window(c, own);
        roundTrip();
    }
}

TEST(FullScreenDetectorX11, FindsTheFullScreenWindowOfTheFrontApplicationOnItsScreen)
{
    X11FullScreenDetector detector;
    const QRect screen = primaryFrame();
    const OtherProcess player;
    const OtherProcess another;
    const qint64 playerId = player.pid();
    ForeignWindow video(QRect(300, 200, 640, 360), player.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(video.id()); }));
    video.activate();
    ASSERT_TRUE(waitFor([&] { return isActiveWindow(video); }));
    EXPECT_FALSE(detector.hasFullScreenWindow(playerId, screen));

    video.setState("_NET_WM_STATE_FULLSCREEN", true);
    ASSERT_TRUE(waitFor([&] { return X11::rootGeometry(video.id()).value_or(QRect()).size() == screen.size(); }));
    EXPECT_TRUE(detector.hasFullScreenWindow(playerId, screen));
    EXPECT_FALSE(detector.hasFullScreenWindow(another.pid(), screen)) << "another application";
    EXPECT_FALSE(detector.hasFullScreenWindow(playerId, screen.translated(screen.width(), 0))) << "another screen";

    // Leaving full screen ends it.
    video.setState("_NET_WM_STATE_FULLSCREEN", false);
    ASSERT_TRUE(waitFor([&] { return !detector.hasFullScreenWindow(playerId, screen); }));
}

TEST(FullScreenDetector, CoversTheScreenWithinFourPoints)
{
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char *name;
        ScreenWindowInfo window;
        bool covers;
    } cases[] = {
        {"exact", {10, screen, true, false}, true},
        {"3.9 off in every value", {10, QRectF(3.9, 3.9, 1923.9, 1083.9), true, false}, true},
        {"4 off in x", {10, QRectF(4, 0, 1920, 1080), true, false}, false},
        {"4 off in height", {10, QRectF(0, 0, 1920, 1076), true, false}, false},
        {"other process", {11, screen, true, false}, false},
        {"not an ordinary window", {10, screen, false, false}, false},
        {"full-screen state, smaller bounds, centred on the screen", {10, QRectF(0, 30, 1920, 1050), true, true}, true},
        {"full-screen state on another screen", {10, QRectF(1920, 0, 1920, 1080), true, true}, false},
        {"a large window that is not full screen", {10, QRectF(0, 30, 1920, 1050), true, false}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FullScreenDetector::coversScreen(c.window, 10, screen), c.covers) << c.name;
}

} // namespace
