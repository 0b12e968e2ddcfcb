// The application as built, on the X server, with a shelf holding a
// one-page PDF of a few hundred thousand lines (a map; drawing its page
// takes QtPdf minutes) and a small PDF: the files tab is opened with the
// pointer, the heavy tile is drawing, Space on the small PDF shows its
// page, and the application quits at once on SIGTERM (or dies on SIGKILL)
// with the renderer's process gone with it. Before, the preview waited on
// the main thread for QtPdf's one lock, which the heavy tile held for
// minutes: the page froze and SIGTERM did nothing.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>

#include <signal.h>

#include "app/started_app_x11_support.h"
#include "core/settings/FileDataLocation.h"
#include "platform/x11_test_support.h"
#include "support/HeavyPdf.h"
#include "support/TestSupport.h"

namespace {

// The small PDF's tile, from the panel's top centre: the first file after
// the send cell.
constexpr int paperCellDx = -244;
constexpr int paperCellY = 140;

// The extents of the panel's visible shape (the capsule, or the open island).
QRect shapeExtents(xcb_window_t panel)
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
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

class HeavyPdfX11Test : public StartedApp::StartedAppX11Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        shelf = home.filePath(QStringLiteral("shelf"));
        ASSERT_TRUE(QDir().mkpath(shelf));
        ASSERT_TRUE(TestSupport::writeHeavyPdf(shelf + QStringLiteral("/map.pdf")));
        // A day older: the page lists the small PDF first (newest first).
        QFile map(shelf + QStringLiteral("/map.pdf"));
        ASSERT_TRUE(map.open(QIODevice::ReadWrite));
        ASSERT_TRUE(map.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        // A page with a black band near its top on white paper.
        QPdfWriter writer(shelf + QStringLiteral("/paper.pdf"));
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::white);
        painter.fillRect(QRect(writer.width() / 10, writer.height() / 20, writer.width() * 8 / 10, writer.height() / 8),
                         Qt::black);
    }

    // Starts the application with the shelf confirmed by the user and opens
    // its files tab with the pointer, until the heavy tile is drawing.
    void startOnTheFilesTab()
    {
        FileDataLocation location;
        location.url = QUrl::fromLocalFile(shelf + QLatin1Char('/'));
        location.bookmark = QFile::encodeName(shelf);
        start(home, {{QStringLiteral("settings.fileDataLocation"), location.encode()}}, false);
        StartedApp::Windows windows;
        ASSERT_TRUE(waitWhileRunning([&] {
            const std::vector<QRect> found = windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
            if (found.empty())
                return false;
            frame = found.front();
            return true;
        })) << "the island's panel did not show";
        panel = panelWindow();
        ASSERT_NE(panel, XCB_WINDOW_NONE);
        const int centre = frame.center().x();
        // The pointer rests on the capsule until the island is open (it is
        // nudged on each look, so the island sees it move once it is there),
        // then the files tab is clicked.
        int look = 0;
        ASSERT_TRUE(waitWhileRunning([&] {
            StartedApp::movePointer(centre + look++ % 2, frame.top() + 14);
            return shapeExtents(panel).width() > 600;
        })) << "the island did not open";
        ASSERT_TRUE(waitWhileRunning([&] {
            StartedApp::run(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(centre - 256), QString::number(frame.top() + 16),
                             QStringLiteral("click"), QStringLiteral("1")});
            return renderer(QStringLiteral("map.pdf")) > 0;
        })) << "the heavy tile was never drawn";
    }

    // The application's notification-type window (the panel) by its id.
    xcb_window_t panelWindow()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const quint32 pid = quint32(app.processId());
        std::function<void(xcb_window_t)> walk = [&](xcb_window_t window) {
            if (found != XCB_WINDOW_NONE)
                return;
            const std::vector<quint32> owner = StartedApp::property(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            const std::vector<quint32> types = StartedApp::property(c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
            const xcb_atom_t notification = StartedApp::atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
            if (!owner.empty() && owner.front() == pid
                && std::find(types.begin(), types.end(), notification) != types.end()) {
                found = window;
                return;
            }
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                    walk(children[i]);
            }
            std::free(tree);
        };
        walk(root);
        xcb_disconnect(c);
        return found;
    }

    // The renderer's process of the application drawing `name` (its input
    // is the file), else 0.
    qint64 renderer(const QString &name) const
    {
        const QString target = shelf + QLatin1Char('/') + name;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (!line.contains("(tarrowin-pdf-re)") || fields.size() < 2 || fields[1].toLongLong() != app.processId())
                continue;
            if (QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(pid)).symLinkTarget() == target)
                return pid;
        }
        return 0;
    }

    // Whether the screen shows the preview card's page: white paper with the
    // small PDF's black band, in the middle of the open island.
    bool previewPageShown() const
    {
        const QImage screen = StartedApp::screenshot();
        if (screen.isNull())
            return false;
        const QRect area(frame.center().x() - 150, frame.top() + 90, 300, 200);
        int white = 0;
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int gray = qGray(screen.pixel(x, y));
                white += gray > 250 ? 1 : 0;
                black += gray < 8 ? 1 : 0;
            }
        return white > 3000 && black > 1000;
    }

    QTemporaryDir home;
    QString shelf;
    QRect frame;
    xcb_window_t panel = XCB_WINDOW_NONE;
};

TEST_F(HeavyPdfX11Test, SpaceOnAPdfShowsItsPageWhileAHeavyOneDrawsAndSigtermQuitsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheFilesTab());
    const qint64 heavy = renderer(QStringLiteral("map.pdf"));
    ASSERT_GT(heavy, 0);
    const QString shots = TestSupport::outputDirectory(QStringLiteral("app"));
    // The small PDF's tile: selected, the page takes the keyboard; then Space.
    StartedApp::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(frame.center().x() + paperCellDx),
                     QString::number(frame.top() + paperCellY), QStringLiteral("click"), QStringLiteral("1")});
    const bool focused = waitWhileRunning([&] { return x11test::hasInputFocus(panel); });
    if (!focused)
        StartedApp::screenshot().save(shots + QStringLiteral("/heavy-pdf-selection.png"));
    ASSERT_TRUE(focused) << "the page did not take the keyboard after the tile was clicked";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    const bool shown = waitWhileRunning([&] { return previewPageShown(); });
    StartedApp::screenshot().save(shots + QStringLiteral("/heavy-pdf-preview.png"));
    ASSERT_TRUE(shown) << "the small PDF's page never showed";
    ASSERT_EQ(renderer(QStringLiteral("map.pdf")), heavy) << "the heavy tile is still drawing";

    // The goal (1 s) is measured by bench/stall.sh pdf; the bound here only
    // ends a hung run on a crowded machine.
    QElapsedTimer quitting;
    quitting.start();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs)) << "SIGTERM did not end the application";
    EXPECT_LT(quitting.elapsed(), 10'000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(TestSupport::waitFor([&] { return processGone(heavy); })) << "the renderer outlived the application";
}

TEST_F(HeavyPdfX11Test, TheRendererDiesWithTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheFilesTab());
    const qint64 heavy = renderer(QStringLiteral("map.pdf"));
    ASSERT_GT(heavy, 0);
    app.kill(); // SIGKILL: nothing of the application runs after it
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_TRUE(TestSupport::waitFor([&] { return processGone(heavy); })) << "the renderer outlived the application";
}

} // namespace
