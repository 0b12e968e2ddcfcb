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

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "app/application_process.h"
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
    // applicationEnvironment(home, onTestBus).
    void start(const QTemporaryDir &home, const QVariantMap &values, bool onTestBus)
    {
        const QString config = home.filePath(QStringLiteral("config/com.personal.Tarrowin"));
        ASSERT_TRUE(QDir().mkpath(config));
        TestSupport::writeFile(config + QStringLiteral("/defaults.json"), UserDefaults::encode(values));
        startApplication(app, applicationEnvironment(home, onTestBus));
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
};

} // namespace StartedApp
