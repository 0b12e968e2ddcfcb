// The island's panel on a display of its own, whatever the window manager
// does: started at the same moment as the application or a little later,
// replaced while the application runs, quitting, or never there at all.

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "app/application_process.h"
#include "app/started_app_x11_support.h"
#include "support/TestSupport.h"

namespace {

// Waits for `condition`, asking again every 20 ms, until `milliseconds` pass.
bool pollUntil(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void stop(QProcess &process)
{
    stopProcess(process);
}

// What the display server says about the island's panel.
struct PanelState {
    bool found = false;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool viewable = false;
    // The window manager manages it (WM_STATE is NormalState).
    bool managed = false;
    QRect rootRect;
};

// A private Xvfb (it picks its own display number) with our own connection
// to it, and the window managers started on it.
class PrivateDisplay {
public:
    ~PrivateDisplay()
    {
        for (QProcess *wm : m_windowManagers) {
            stop(*wm);
            delete wm;
        }
        if (m_connection)
            xcb_disconnect(m_connection);
        stop(m_server);
    }

    bool start()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(TestSupport::eventBoundMs))
            return false;
        // Xvfb writes its display number once it accepts connections.
        QByteArray number;
        if (!pollUntil(
                [&] {
                    m_server.waitForReadyRead(20);
                    number += m_server.readAllStandardOutput();
                    return number.contains('\n');
                },
                TestSupport::eventBoundMs))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        return true;
    }

    QString name() const { return m_name; }
    int width() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->width_in_pixels; }

    void startWindowManager(bool replace = false)
    {
        auto *wm = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        wm->setProcessEnvironment(environment);
        wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm->setStandardOutputFile(QProcess::nullDevice());
        wm->start(QStringLiteral("openbox"), replace ? QStringList{QStringLiteral("--replace")} : QStringList{});
        m_windowManagers.append(wm);
    }
    QProcess &windowManager(int index) { return *m_windowManagers.at(index); }

    // The window that owns WM_S0 (the running window manager), or none.
    xcb_window_t windowManagerOwner()
    {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom("WM_S0")), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return owner;
    }

    // A window manager other than `previous` runs and has announced itself.
    bool waitForWindowManager(xcb_window_t previous = XCB_WINDOW_NONE)
    {
        return pollUntil(
            [&] {
                const xcb_window_t owner = windowManagerOwner();
                return owner != XCB_WINDOW_NONE && owner != previous
                       && !property(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
            }, TestSupport::eventBoundMs);
    }

    PanelState panel(qint64 pid)
    {
        PanelState state;
        const std::optional<xcb_window_t> window = findPanel(m_root, quint32(pid));
        if (!window)
            return state;
        state.found = true;
        state.window = *window;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, *window), nullptr);
        state.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        const std::vector<quint32> wmState = property(*window, "WM_STATE", atom("WM_STATE"));
        state.managed = !wmState.empty() && wmState.front() == 1;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, *window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, *window, m_root, 0, 0), nullptr);
        if (geometry && origin)
            state.rootRect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(origin);
        std::free(geometry);
        return state;
    }

private:
    xcb_atom_t atom(const char *name) { return StartedApp::atom(m_connection, name); }
    std::vector<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type)
    {
        return StartedApp::property(m_connection, window, name, type);
    }

    // The island's panel: a notification window of the application's
    // process, anywhere in the tree (a window manager reparents it).
    std::optional<xcb_window_t> findPanel(xcb_window_t window, quint32 pid)
    {
        const std::vector<quint32> windowPid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!windowPid.empty() && windowPid.front() == pid) {
            const xcb_atom_t notification = atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
            for (quint32 type : property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) {
                if (type == notification)
                    return window;
            }
        }
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        std::optional<xcb_window_t> found;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = findPanel(children[i], pid);
        }
        std::free(tree);
        return found;
    }

    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    QList<QProcess *> m_windowManagers;
};

// A window manager caught in its start: it owns WM_S0 and redirects every
// map and configure request to itself, and answers none of them (what a
// window manager that starts at the same moment as the application can do
// to the requests that arrive before it manages windows). It gives way when
// another window manager replaces it.
class StalledWindowManager {
public:
    ~StalledWindowManager() { release(); }

    bool start(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_owner = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_owner, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "WM_S0";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        xcb_set_selection_owner(m_connection, m_owner, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        const quint32 redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, screen->root, XCB_CW_EVENT_MASK, &redirect));
        std::free(error);
        return error == nullptr;
    }

    // The server has handed it a request to map `window` (and it answers none).
    bool waitForMapRequest(xcb_window_t window)
    {
        return pollUntil([&] { return readEvents(), m_mapRequests.contains(window); }, TestSupport::eventBoundMs);
    }

    // Gives way once a new window manager asks for the selection.
    bool releaseWhenReplaced()
    {
        return pollUntil(
            [&] {
                readEvents();
                if (!m_cleared)
                    return false;
                release();
                return true;
            }, TestSupport::eventBoundMs);
    }

private:
    void readEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & ~0x80) {
            case XCB_SELECTION_CLEAR:
                m_cleared = true;
                break;
            case XCB_MAP_REQUEST:
                m_mapRequests.append(reinterpret_cast<xcb_map_request_event_t *>(event)->window);
                break;
            }
            std::free(event);
        }
    }

    // As a window manager leaves: the redirection released first (the
    // server has done it once the request is checked), then the selection's
    // window destroyed, which tells the new one it may take over.
    void release()
    {
        if (!m_connection)
            return;
        const quint32 none = XCB_EVENT_MASK_NO_EVENT;
        std::free(xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &none)));
        xcb_destroy_window(m_connection, m_owner);
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    bool m_cleared = false;
    QList<xcb_window_t> m_mapRequests;
};

class WindowManagerRaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        freshDisplay();
    }

    void freshDisplay()
    {
        stop(app);
        display = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(display->start()) << "Xvfb did not start";
    }
    void TearDown() override { stop(app); }

    // No session bus: each case's application runs alone.
    void startApp() { startApplication(app, home, display->name()); }

    // The floating pill hangs a few pixels below the screen's top edge.
    static constexpr int maximumTopInset = 8;

    // The panel is viewable at the top centre (and, when `managed`, managed
    // by the window manager) within the time a slow machine may need. A
    // window manager that quit leaves WM_STATE behind, so without one it is
    // not looked at.
    void expectPanelShown(bool managed, const char *when)
    {
        PanelState state;
        const bool shown = pollUntil(
            [&] {
                state = display->panel(app.processId());
                return state.viewable && (state.managed || !managed)
                       && std::abs(state.rootRect.center().x() - display->width() / 2) <= 1
                       && state.rootRect.top() >= 0 && state.rootRect.top() <= maximumTopInset;
            }, TestSupport::eventBoundMs);
        EXPECT_TRUE(shown) << when << ": found " << state.found << ", viewable " << state.viewable << ", managed "
                           << state.managed << ", at " << state.rootRect.x() << "," << state.rootRect.y() << " "
                           << state.rootRect.width() << "x" << state.rootRect.height();
        EXPECT_EQ(app.state(), QProcess::Running) << when;
    }

    QTemporaryDir home;
    std::unique_ptr<PrivateDisplay> display;
    QProcess app;
};

TEST_F(WindowManagerRaceTest, PanelShowsWhenTheWindowManagerStartsWithOrAfterTheApplication)
{
    for (int delayMs : {0, 100, 300, 1000}) {
        SCOPED_TRACE(delayMs);
        freshDisplay();
        startApp();
        // The race itself: the window manager starts this long after the
        // application.
        QThread::msleep(delayMs);
        display->startWindowManager();
        ASSERT_TRUE(display->waitForWindowManager());
        expectPanelShown(true, "after the window manager started");
    }
}

TEST_F(WindowManagerRaceTest, PanelShowsWhenAWindowManagerThatSwallowedItsMapIsReplaced)
{
    StalledWindowManager stalled;
    ASSERT_TRUE(stalled.start(display->name()));
    startApp();
    // The application has asked for its panel to be mapped; nobody answers.
    ASSERT_TRUE(pollUntil([&] { return display->panel(app.processId()).found; }, TestSupport::eventBoundMs));
    ASSERT_TRUE(stalled.waitForMapRequest(display->panel(app.processId()).window))
        << "the panel's map request never reached the window manager";
    EXPECT_FALSE(display->panel(app.processId()).viewable);

    const xcb_window_t stalledOwner = display->windowManagerOwner();
    display->startWindowManager(true);
    ASSERT_TRUE(stalled.releaseWhenReplaced());
    ASSERT_TRUE(display->waitForWindowManager(stalledOwner));
    expectPanelShown(true, "after the stalled window manager was replaced");
}

TEST_F(WindowManagerRaceTest, PanelShowsWithoutAnyWindowManager)
{
    startApp();
    expectPanelShown(false, "without a window manager");
}

TEST_F(WindowManagerRaceTest, PanelStaysWhenTheWindowManagerIsReplacedOrQuits)
{
    display->startWindowManager();
    ASSERT_TRUE(display->waitForWindowManager());
    startApp();
    expectPanelShown(true, "at start");

    const xcb_window_t first = display->windowManagerOwner();
    display->startWindowManager(true);
    ASSERT_TRUE(display->waitForWindowManager(first));
    EXPECT_TRUE(display->windowManager(0).waitForFinished(TestSupport::eventBoundMs)) << "the replaced window manager still runs";
    expectPanelShown(true, "after the window manager was replaced");

    stop(display->windowManager(1));
    ASSERT_TRUE(pollUntil([&] { return display->windowManagerOwner() == XCB_WINDOW_NONE; }, TestSupport::eventBoundMs));
    expectPanelShown(false, "after the window manager quit");
}

} // namespace
