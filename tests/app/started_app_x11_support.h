#pragma once

// The application as built, started on the test's X server in private
// folders, with what a test needs to look at it from outside: the screen as
// the server shows it, the pointer moved by xdotool, and the windows the
// application maps.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "app/application_process.h"
#include "core/settings/FileDataLocation.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace StartedApp {

// Runs a program to its end; its exit code, or -1 when it did not end well.
inline int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(TestSupport::eventBoundMs)) {
        process.kill();
        process.waitForFinished(TestSupport::eventBoundMs);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The whole screen as the X server shows it.
inline QImage screenshot()
{
    QByteArray png;
    if (run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
            &png) != 0)
        return {};
    return QImage::fromData(png, "PNG");
}

// Where the files tab draws its first tiles, from the panel's top centre
// (the first file follows the send cell; the columns are 122 points apart).
namespace ShelfGrid {
constexpr int firstCellDx = -244;
constexpr int columnPitch = 122;
constexpr int cellY = 140;

// Whether the tile `dx` from the panel's centre shows a picture (colours,
// not the grey placeholder).
inline bool tileShowsPicture(const QRect &frame, int dx)
{
    const QImage screen = screenshot();
    const QRect tile(frame.center().x() + dx - 16, frame.top() + cellY - 28, 32, 32);
    int coloured = 0;
    for (int y = tile.top(); y <= tile.bottom(); ++y)
        for (int x = tile.left(); x <= tile.right(); ++x) {
            if (!screen.rect().contains(x, y))
                continue;
            const QRgb pixel = screen.pixel(x, y);
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            coloured += high - low > 60 ? 1 : 0;
        }
    return coloured > 200;
}
} // namespace ShelfGrid

inline void movePointer(int x, int y)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

// The atom named `name` on `connection`.
inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The 32-bit values of `window`'s property `name` of `type` (none when it
// is unset or of another type).
inline std::vector<quint32> property(xcb_connection_t *connection, xcb_window_t window, const char *name,
                                     xcb_atom_t type)
{
    std::vector<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom(connection, name), type, 0, 64), nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The extents of the panel's visible shape (the capsule, or the open island).
inline QRect shapeExtents(xcb_window_t panel)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QRect extents;
    if (!xcb_connection_has_error(c)) {
        xcb_shape_query_extents_reply_t *reply =
            xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, panel), nullptr);
        if (reply && reply->bounding_shaped)
            extents = QRect(reply->bounding_shape_extents_x, reply->bounding_shape_extents_y,
                            reply->bounding_shape_extents_width, reply->bounding_shape_extents_height);
        std::free(reply);
    }
    xcb_disconnect(c);
    return extents;
}

// Gone, or a zombie that only waits to be reaped by whoever inherited it.
inline bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Calls `visit` for `window` and every window under it.
inline void eachWindow(xcb_connection_t *c, xcb_window_t window, const std::function<void(xcb_window_t)> &visit)
{
    visit(window);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            eachWindow(c, children[i], visit);
    }
    std::free(tree);
}

// The notification-type window (the island's panel) of process `pid`.
inline xcb_window_t panelWindow(qint64 pid)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t notification = atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    eachWindow(c, root, [&](xcb_window_t window) {
        const std::vector<quint32> owner = property(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        const std::vector<quint32> types = property(c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (found == XCB_WINDOW_NONE && !owner.empty() && owner.front() == quint32(pid)
            && std::find(types.begin(), types.end(), notification) != types.end())
            found = window;
    });
    xcb_disconnect(c);
    return found;
}

// The viewable windows of `pid` whose _NET_WM_WINDOW_TYPE includes `type`
// ("_NET_WM_WINDOW_TYPE_TOOLTIP"), anywhere in the tree, in root
// coordinates.
class Windows {
public:
    Windows() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Windows() { xcb_disconnect(m_connection); }
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    std::vector<QRect> ofType(qint64 pid, const char *type)
    {
        std::vector<QRect> found;
        if (m_root != XCB_WINDOW_NONE)
            collect(m_root, quint32(pid), atom(type), found);
        return found;
    }

private:
    xcb_atom_t atom(const char *name) { return StartedApp::atom(m_connection, name); }
    std::vector<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type)
    {
        return StartedApp::property(m_connection, window, name, type);
    }

    void collect(xcb_window_t window, quint32 pid, xcb_atom_t type, std::vector<QRect> &found)
    {
        const std::vector<quint32> windowPid = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!windowPid.empty() && windowPid.front() == pid) {
            const std::vector<quint32> types = property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
            if (std::find(types.begin(), types.end(), type) != types.end()) {
                if (const std::optional<QRect> shown = viewableRect(window))
                    found.push_back(*shown);
            }
        }
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                collect(children[i], pid, type, found);
        }
        std::free(tree);
    }

    std::optional<QRect> viewableRect(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            return std::nullopt;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        std::optional<QRect> rect;
        if (geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(origin);
        std::free(geometry);
        return rect;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Starts and ends the application; each test's folders are its own.
class StartedAppX11Test : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(TestSupport::eventBoundMs);
        }
    }

    // Starts the application in `home`, its stored settings `values`, with
    // applicationEnvironment(home, onTestBus), or `environment` when one is
    // given (its folders in `home` as well).
    void start(const QTemporaryDir &home, const QVariantMap &values, bool onTestBus,
               const QProcessEnvironment &environment = {})
    {
        const QString config = home.filePath(QStringLiteral("config/com.personal.Tarrowin"));
        ASSERT_TRUE(QDir().mkpath(config));
        TestSupport::writeFile(config + QStringLiteral("/defaults.json"), UserDefaults::encode(values));
        startApplication(app, environment.isEmpty() ? applicationEnvironment(home, onTestBus) : environment);
    }

    // Asks `condition` again (this program's events handled meanwhile, so
    // services it offers on the bus answer) until it holds, the application
    // ends or the bound passes.
    bool waitWhileRunning(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(TestSupport::eventBoundMs);
        while (!condition()) {
            if (deadline.hasExpired() || app.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Starts the application in `home` with `shelf` as its shelf folder,
    // confirmed by the user, and opens its files tab with the pointer until
    // `tabShown` holds. Sets `frame` and `panel`. `environment` as for
    // start().
    void startOnTheShelf(const QTemporaryDir &home, const QString &shelf, const std::function<bool()> &tabShown,
                         const QProcessEnvironment &environment = {})
    {
        FileDataLocation location;
        location.url = QUrl::fromLocalFile(shelf + QLatin1Char('/'));
        location.bookmark = QFile::encodeName(shelf);
        start(home, {{QStringLiteral("settings.fileDataLocation"), location.encode()}}, false, environment);
        openFilesTab(tabShown);
    }

    // Once started: waits for the island's panel, opens the island with the
    // pointer and clicks its files tab until `tabShown` holds. Sets `frame`
    // and `panel`.
    void openFilesTab(const std::function<bool()> &tabShown)
    {
        Windows windows;
        ASSERT_TRUE(waitWhileRunning([&] {
            const std::vector<QRect> found = windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
            if (found.empty())
                return false;
            frame = found.front();
            return true;
        })) << "the island's panel did not show";
        panel = panelWindow(app.processId());
        ASSERT_NE(panel, XCB_WINDOW_NONE);
        const int centre = frame.center().x();
        // The pointer rests on the capsule until the island is open (it is
        // nudged on each look, so the island sees it move once it is there),
        // then the files tab is clicked.
        int look = 0;
        ASSERT_TRUE(waitWhileRunning([&] {
            movePointer(centre + look++ % 2, frame.top() + 14);
            return shapeExtents(panel).width() > 600;
        })) << "the island did not open";
        ASSERT_TRUE(waitWhileRunning([&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre - 256),
                                            QString::number(frame.top() + 16), QStringLiteral("click"),
                                            QStringLiteral("1")});
            return tabShown();
        })) << "the files tab did not show";
    }

    // Quits the application as the desktop does and expects a clean end.
    void expectCleanQuit()
    {
        ASSERT_EQ(app.state(), QProcess::Running) << "the application ended (exit status " << app.exitStatus()
                                                  << ", code " << app.exitCode() << ")";
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }

    QProcess app;
    // The panel's window and its frame, once found.
    QRect frame;
    xcb_window_t panel = XCB_WINDOW_NONE;
};

} // namespace StartedApp
