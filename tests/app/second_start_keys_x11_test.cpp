// Tarrowin started twice in turn on one display, as a user restarts it: the
// first run quits while its panel has the keyboard, and the window
// manager's _NET_ACTIVE_WINDOW still names that panel when the second run
// starts. The X server hands the second run the first one's ids, so its own
// panel carries the very id that name points at. What the user types into
// the second run's applications search must arrive all the same.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRgb>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "app/application_process.h"
#include "platform/linux/X11Connection.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

using namespace x11test;

namespace {

// Polls `condition` every 50 ms until it holds or the event bound passes
// (the application runs in its own process, on its own clock).
bool pollWithinBound(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The island's panel of process `pid`: its notification-type window,
// anywhere in the tree (a window manager reparents it).
std::optional<xcb_window_t> findIslandPanel(xcb_window_t window, quint32 pid)
{
    if (X11::cardinal(window, "_NET_WM_PID") == pid
        && X11::atoms(window, "_NET_WM_WINDOW_TYPE").contains(X11::atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")))
        return window;
    xcb_connection_t *c = X11::connection();
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    std::optional<xcb_window_t> found;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = findIslandPanel(children[i], pid);
    }
    std::free(tree);
    return found;
}

// The extents of the panel's visible shape (the capsule, or the open island).
QRect panelShapeExtents(xcb_window_t panel)
{
    xcb_connection_t *c = X11::connection();
    xcb_shape_query_extents_reply_t *reply =
        xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, panel), nullptr);
    QRect extents;
    if (reply && reply->bounding_shaped)
        extents = QRect(reply->bounding_shape_extents_x, reply->bounding_shape_extents_y,
                        reply->bounding_shape_extents_width, reply->bounding_shape_extents_height);
    std::free(reply);
    return extents;
}

// The server still has `window` (it destroys a client's windows once it has
// taken in that the client's connection closed).
bool windowExists(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    std::free(reply);
    return reply != nullptr;
}

xcb_window_t activeWindow()
{
    return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0, XCB_WINDOW_NONE);
}

void sendInput(const QStringList &arguments)
{
    run(QStringLiteral("xdotool"), arguments);
}

class SecondStartKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        ASSERT_TRUE(home.isValid());
        // Two applications of the user's that write their names when launched.
        const QString applications = home.filePath(QStringLiteral("data/applications"));
        ASSERT_TRUE(QDir().mkpath(applications));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("system"))));
        const QString script = home.filePath(QStringLiteral("launched.sh"));
        QFile launched(script);
        ASSERT_TRUE(launched.open(QIODevice::WriteOnly));
        launched.write(QStringLiteral("#!/bin/sh\necho \"$1\" >>'%1'\n").arg(marker()).toUtf8());
        launched.close();
        launched.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QString &name : {QStringLiteral("quokka"), QStringLiteral("wombat")}) {
            QFile entry(applications + QLatin1Char('/') + name + QStringLiteral(".desktop"));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1 Marker\nExec=%2 %1\n")
                            .arg(name, script)
                            .toUtf8());
        }
        // And enough others to fill the grid's first row.
        for (int i = 0; i < 10; ++i) {
            QFile entry(applications + QStringLiteral("/filler-%1.desktop").arg(i));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Filler %1\nExec=/bin/true\n")
                            .arg(i)
                            .toUtf8());
        }
    }

    void TearDown() override { stop(); }

    QString marker() const { return home.filePath(QStringLiteral("launched.txt")); }
    QString launchedNames() const
    {
        QFile file(marker());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).simplified() : QString();
    }

    void start()
    {
        // Only the applications above.
        QProcessEnvironment onlyOurs;
        onlyOurs.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("system")));
        startApplication(app, home, {}, onlyOurs);
        if (testing::Test::HasFatalFailure())
            return;
        std::optional<xcb_window_t> found;
        ASSERT_TRUE(pollWithinBound([&] {
            found = findIslandPanel(X11::rootWindow(), quint32(app.processId()));
            return found && X11::isViewable(*found) && !panelShapeExtents(*found).isEmpty();
        })) << "the panel did not show";
        panel = *found;
    }

    void stop() { stopProcess(app); }

    // Opens the island with the pointer resting on the capsule and picks
    // the applications tab, whose search field takes the keyboard.
    void openApplicationsTab()
    {
        const QRect frame = X11::rootGeometry(panel).value_or(QRect());
        ASSERT_FALSE(frame.isEmpty());
        const int centre = frame.center().x();
        sendInput({QStringLiteral("mousemove"), QString::number(centre), QString::number(frame.top() + 14)});
        // Open once its shape is the open island's and has stopped growing.
        ASSERT_TRUE(shapeSettles([](const QRect &shape) { return shape.width() > 600; })) << "the island did not open";
        sendInput({QStringLiteral("mousemove"), QString::number(centre - 298), QString::number(frame.top() + 16),
                 QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(pollWithinBound([&] { return hasInputFocus(panel) && activeWindow() == panel; }))
            << "the applications tab did not take the keyboard (active window " << activeWindow() << ", panel "
            << panel << ", keyboard on the panel: " << hasInputFocus(panel) << ")";
        // The applications are listed: the first row's cells (an icon and a
        // light name) are on the screen right of the middle, below the
        // search, where the home page shows nothing.
        const QRect firstRow(centre + 40, frame.top() + 95, 260, 60);
        ASSERT_TRUE(pollWithinBound([&] { return hasLightPixel(firstRow); })) << "the applications were not listed";
    }

    // Waits until the island has closed to its capsule (a launch closes it):
    // a narrow shape that has stopped shrinking.
    void waitForClosedIsland()
    {
        QRect last;
        ASSERT_TRUE(shapeSettles([](const QRect &shape) { return !shape.isEmpty() && shape.width() < 600; }, &last))
            << "the island did not close after the launch (its shape: " << last.width() << "x" << last.height()
            << ")";
    }

    // Whether the panel's shape comes to fit `fits` and stays the same
    // through three more looks; `last` gets the shape last seen.
    bool shapeSettles(const std::function<bool(const QRect &)> &fits, QRect *last = nullptr)
    {
        QRect seen;
        int same = 0;
        const bool settled = pollWithinBound([&] {
            const QRect now = panelShapeExtents(panel);
            same = now == seen ? same + 1 : 0;
            seen = now;
            return fits(now) && same >= 3;
        });
        if (last)
            *last = seen;
        return settled;
    }

    // Whether the screen shows a light pixel in `area` (root coordinates).
    static bool hasLightPixel(const QRect &area)
    {
        xcb_connection_t *c = X11::connection();
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11::rootWindow(), qint16(area.x()), qint16(area.y()),
                          quint16(area.width()), quint16(area.height()), ~0u),
            nullptr);
        bool light = false;
        // 24-bit depth in 32-bit pixels (the test display's format).
        if (image && xcb_get_image_data_length(image) >= area.width() * area.height() * 4) {
            const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
            for (int i = 0; i < area.width() * area.height() && !light; ++i)
                light = qGray(QRgb(pixels[i])) > 160;
        }
        std::free(image);
        return light;
    }

    // Types `name` into the search and launches what it finds.
    void typeAndLaunch(const QString &name)
    {
        sendInput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), name});
        sendInput({QStringLiteral("key"), QStringLiteral("Return")});
    }

    QTemporaryDir home;
    QProcess app;
    xcb_window_t panel = XCB_WINDOW_NONE;
};

TEST_F(SecondStartKeysTest, KeysReachTheSearchAfterARestartWhileTheOldPanelIsStillNamedActive)
{
    NoKeyRepeat noRepeat;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab());
    typeAndLaunch(QStringLiteral("quokka"));
    ASSERT_TRUE(pollWithinBound([&] { return launchedNames() == QLatin1String("quokka"); }))
        << "the first run launched: " << launchedNames().toStdString();
    // The launch closes the island; opened again, it opens from the capsule
    // (not the island still open from before, about to close).
    ASSERT_NO_FATAL_FAILURE(waitForClosedIsland());

    // The first run quits while its panel has the keyboard.
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab());
    const xcb_window_t firstPanel = panel;
    stop();
    // The server hands the next client the ids of the first run's
    // connection once it has closed that connection (its windows gone).
    ASSERT_TRUE(pollWithinBound([&] { return !windowExists(firstPanel); }))
        << "the first run's panel outlived it on the server";
    // openbox keeps naming the panel that has gone; under a window manager
    // that clears the name, it is put back, as the restart to test needs.
    if (activeWindow() != firstPanel) {
        xcb_change_property(X11::connection(), XCB_PROP_MODE_REPLACE, X11::rootWindow(),
                            X11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &firstPanel);
        roundTrip();
    }

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(panel, firstPanel) << "the second run's panel has another id: the restart is not the one to test";
    ASSERT_NO_FATAL_FAILURE(openApplicationsTab());
    typeAndLaunch(QStringLiteral("wombat"));
    EXPECT_TRUE(pollWithinBound([&] { return launchedNames() == QLatin1String("quokka wombat"); }))
        << "the keys typed into the second run's search did not arrive; launched: "
        << launchedNames().toStdString();
}

} // namespace
