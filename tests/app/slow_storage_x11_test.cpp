// The application as built, on the X server, with its shelf folder on slow
// storage (a FUSE folder whose every open and read answers 2 s late, as a
// slow network mount does): pictures and a PDF there are previewed with
// Space and closed with Escape, in turn, while the test pings the
// application's window and a bare window of its own beside it; the main
// thread never waits for a read (no answer of the application's comes as
// much as one read later than the bare window's: the goal of 50 ms is
// measured by bench/stall.sh slow, the bound here tells a read on the main
// thread from a crowded machine). Then the mount hangs (its server stopped)
// and SIGTERM ends the application while its reads, a page renderer and a
// video's thumbnailer wait on it for good.
// Before, Space read the picture on the main thread to find its kind (15 s
// for a 13 KB JPEG on such a mount), the decoding went on after the card
// closed on Qt's global pool (on which Qt's own painting waits), the PDF
// renderer's start waited for the file to open, and quit waited for every
// decoding, for the lock of a file being read and for each renderer.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/started_app_x11_support.h"
#include "platform/x11_test_support.h"
#include "shelf/avi_support.h"
#include "support/PdfFixtures.h"
#include "support/SlowFolder.h"
#include "support/TestSupport.h"

namespace {

// Each open and read of a file in the slow folder answers this late.
constexpr int readDelayMs = 2000;
// The first two files' tiles, from the panel's top centre (the first file
// follows the send cell; the columns are 122 points apart).
constexpr int firstCellDx = -244;
constexpr int columnPitch = 122;
constexpr int cellY = 140;

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A window of process `pid` that takes _NET_WM_PING (a viewable one first).
xcb_window_t pingableWindow(qint64 pid)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_atom_t protocols = StartedApp::atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = StartedApp::atom(c, "_NET_WM_PING");
    xcb_window_t viewable = XCB_WINDOW_NONE;
    xcb_window_t hidden = XCB_WINDOW_NONE;
    StartedApp::eachWindow(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, [&](xcb_window_t window) {
        const std::vector<quint32> owner = StartedApp::property(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        const std::vector<quint32> taken = StartedApp::property(c, window, "WM_PROTOCOLS", XCB_ATOM_ATOM);
        if (owner.empty() || owner.front() != quint32(pid) || protocols == XCB_ATOM_NONE
            || std::find(taken.begin(), taken.end(), ping) == taken.end())
            return;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_window_t &found = shown ? viewable : hidden;
        if (found == XCB_WINDOW_NONE)
            found = window;
    });
    xcb_disconnect(c);
    return viewable != XCB_WINDOW_NONE ? viewable : hidden;
}

// Pings a window every 20 ms from a thread and connection of its own and
// keeps how long each answer took; a ping still unanswered counts until
// now. Qt answers _NET_WM_PING on its main thread, by sending the message
// back to the root window.
class PingWatch {
public:
    explicit PingWatch(xcb_window_t window) : m_window(window), m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Both: the answer reaches only a client watching the root's structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = StartedApp::atom(m_connection, "WM_PROTOCOLS");
        m_ping = StartedApp::atom(m_connection, "_NET_WM_PING");
        xcb_flush(m_connection);
        m_thread = std::thread([this] { loop(); });
    }
    ~PingWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }
    PingWatch(const PingWatch &) = delete;
    PingWatch &operator=(const PingWatch &) = delete;

    // The longest answer so far, in milliseconds.
    double longestMs()
    {
        std::lock_guard lock(m_mutex);
        double longest = m_longest;
        const double now = nowMs();
        for (const auto &[sequence, sent] : m_waiting)
            longest = std::max(longest, now - sent);
        return longest;
    }
    int answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    static constexpr uint32_t mark = 0x51e7f01d;

    void send(uint32_t sequence)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = m_window;
        event.data.data32[3] = mark;
        event.data.data32[4] = sequence;
        {
            std::lock_guard lock(m_mutex);
            m_waiting[sequence] = nowMs();
        }
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    void loop()
    {
        uint32_t sequence = 0;
        double next = nowMs();
        while (!m_stop) {
            if (nowMs() >= next) {
                send(++sequence);
                next += 20;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, std::max(1, int(next - nowMs())));
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (message->type == m_protocols && message->data.data32[0] == m_ping
                        && message->data.data32[2] == m_window && message->data.data32[3] == mark) {
                        std::lock_guard lock(m_mutex);
                        const auto found = m_waiting.find(message->data.data32[4]);
                        if (found != m_waiting.end()) {
                            m_longest = std::max(m_longest, nowMs() - found->second);
                            m_waiting.erase(found);
                            ++m_answered;
                        }
                    }
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return;
        }
    }

    xcb_window_t m_window;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::map<uint32_t, double> m_waiting;
    double m_longest = 0;
    int m_answered = 0;
};

// A window of the test's own beside the application's, whose pings a
// thread of the test answers as a main thread with nothing else to do
// would: how late the machine alone lets an answer come.
class BareWindow {
public:
    BareWindow() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        m_protocols = StartedApp::atom(m_connection, "WM_PROTOCOLS");
        m_ping = StartedApp::atom(m_connection, "_NET_WM_PING");
        xcb_flush(m_connection);
        m_thread = std::thread([this] { answer(); });
    }
    ~BareWindow()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }
    BareWindow(const BareWindow &) = delete;
    BareWindow &operator=(const BareWindow &) = delete;

    xcb_window_t window() const { return m_window; }

private:
    // As Qt answers: the message goes back to the root window.
    void answer()
    {
        while (!m_stop && !xcb_connection_has_error(m_connection)) {
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 20);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == m_protocols
                    && message->data.data32[0] == m_ping) {
                    message->window = m_root;
                    xcb_send_event(m_connection, 0, m_root,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                   reinterpret_cast<const char *>(message));
                    xcb_flush(m_connection);
                }
                std::free(event);
            }
        }
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
};

// The application's window and the bare window pinged side by side.
class Pings {
public:
    explicit Pings(xcb_window_t application) : m_application(application), m_bare(m_bareWindow.window()) {}

    bool answering() { return m_application.answered() > 0 && m_bare.answered() > 0; }
    int answered() { return m_application.answered(); }
    // How much later than the bare window's the application's longest
    // answer came: what its main thread waited for beyond the machine.
    double stallMs() { return m_application.longestMs() - m_bare.longestMs(); }
    std::string figures()
    {
        return "longest answer " + std::to_string(int(m_application.longestMs())) + " ms, the bare window's "
               + std::to_string(int(m_bare.longestMs())) + " ms";
    }

private:
    BareWindow m_bareWindow;
    PingWatch m_application;
    PingWatch m_bare;
};

// The threads of process `pid` waiting for an answer of a FUSE mount, and
// those of its children (`children` counts those).
int threadsWaitingOnMounts(qint64 pid, int *children = nullptr)
{
    const auto waiting = [](qint64 process) {
        int count = 0;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
            if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("request_wait_answer"))
                ++count;
        }
        return count;
    };
    int inChildren = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : list.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                inChildren += waiting(child.trimmed().toLongLong());
    }
    if (children)
        *children = inChildren;
    return waiting(pid) + inChildren;
}

// What process `pid` and its children wait for, thread by thread.
QString waitsOnMounts(qint64 pid)
{
    QStringList found;
    const auto describe = [&](qint64 process) {
        const QString name = QString::fromUtf8(TestSupport::readFile(QStringLiteral("/proc/%1/comm").arg(process))).trimmed();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found << name + QLatin1Char(':') + QString::fromUtf8(TestSupport::readFile(tasks.filePath(task + QStringLiteral("/wchan"))));
    };
    describe(pid);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray &child : TestSupport::readFile(tasks.filePath(task + QStringLiteral("/children"))).split(' '))
            if (!child.trimmed().isEmpty())
                describe(child.trimmed().toLongLong());
    return found.join(QLatin1Char(' '));
}

class SlowStorageX11Test : public StartedApp::StartedAppX11Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        source = home.filePath(QStringLiteral("source"));
        ASSERT_TRUE(QDir().mkpath(source));
        // A small JPEG photo and a 16-bit PNG, the newest first; more
        // pictures behind them, whose thumbnails are read too.
        QImage photo(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 255 / 160, y * 255 / 120, (x * y) % 256));
        const QDateTime now = QDateTime::currentDateTime();
        const auto save = [&](const QImage &image, const QString &name, int minutesOld) {
            const QString path = source + QLatin1Char('/') + name;
            ASSERT_TRUE(image.save(path));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * minutesOld), QFileDevice::FileModificationTime));
        };
        const auto age = [&](const QString &name, int minutesOld) {
            QFile file(source + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * minutesOld), QFileDevice::FileModificationTime));
        };
        ASSERT_NO_FATAL_FAILURE(save(photo, QStringLiteral("photo.jpg"), 1));
        ASSERT_NO_FATAL_FAILURE(save(photo.convertToFormat(QImage::Format_RGBA64), QStringLiteral("deep.png"), 2));
        // A one-page PDF of a few hundred bytes and a short video: the
        // third and fourth tiles.
        ASSERT_TRUE(TestSupport::writeLongPdf(source + QStringLiteral("/paper.pdf"), 1));
        ASSERT_NO_FATAL_FAILURE(age(QStringLiteral("paper.pdf"), 3));
        // (A minute long: its thumbnailer reads it for a while.)
        TestSupport::writeFile(source + QStringLiteral("/clip.avi"), motionJpegAvi(QColor(220, 20, 30), 64, 48, 600));
        ASSERT_NO_FATAL_FAILURE(age(QStringLiteral("clip.avi"), 4));
        // The desktop's thumbnail cache cannot be written (a full or
        // read-only disk): each picture of the video is made anew, by the
        // system's thumbnailer reading the video where it lies.
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("cache"))));
        TestSupport::writeFile(home.filePath(QStringLiteral("cache/thumbnails")), QByteArray());
        for (int i = 0; i < 6; ++i)
            ASSERT_NO_FATAL_FAILURE(save(photo.mirrored(i % 2, i / 2 % 2), QStringLiteral("more-%1.png").arg(i), 10 + i));
    }

    // Whether the preview card shows: its fill (0.12, 0.12, 0.14) over much
    // of the island's middle.
    bool cardShown() const
    {
        const QImage screen = StartedApp::screenshot();
        if (screen.isNull())
            return false;
        const QRect island = StartedApp::shapeExtents(panel).translated(frame.topLeft());
        const QRect area = QRect(island.center() - QPoint(180, 100), QSize(360, 200)).intersected(screen.rect());
        int fill = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                fill += std::abs(qRed(pixel) - 31) <= 2 && std::abs(qGreen(pixel) - 31) <= 2
                                && std::abs(qBlue(pixel) - 36) <= 2
                            ? 1
                            : 0;
            }
        return fill > area.width() * area.height() / 3;
    }

    // Whether the first file's tile shows its picture (colours, not the
    // grey placeholder): the tab shows its tiles.
    bool firstTileShown() const
    {
        const QImage screen = StartedApp::screenshot();
        const QRect tile(frame.center().x() + firstCellDx - 16, frame.top() + cellY - 28, 32, 32);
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

    // Whether the application holds a file of the shelf open (it is reading it).
    bool readsShelf() const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(app.processId()));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().startsWith(shelf + QLatin1Char('/')))
                return true;
        return false;
    }

    QTemporaryDir home;
    QString source;
    QString shelf;
};

TEST_F(SlowStorageX11Test, PreviewsOnSlowOrHungStorageNeverHoldTheIslandNorItsQuit)
{
#ifndef TARROWIN_SLOW_FOLDER
    GTEST_SKIP() << "built without libfuse3 (libfuse3-dev): no slow folder";
#else
    SlowFolder slow(QStringLiteral(TARROWIN_SLOW_FOLDER), source, home.filePath(QStringLiteral("shelf")), readDelayMs);
    if (!slow.failure().isEmpty())
        GTEST_SKIP() << "no slow folder: " << slow.failure().toStdString();
    shelf = slow.path();
    // The tab shows its tiles with their pictures, read from the slow folder.
    ASSERT_NO_FATAL_FAILURE(startOnTheShelf(home, shelf, [this] { return firstTileShown(); }));
    const xcb_window_t pinged = pingableWindow(app.processId());
    ASSERT_NE(pinged, XCB_WINDOW_NONE) << "no window of the application takes _NET_WM_PING";
    Pings pings(pinged);
    ASSERT_TRUE(waitWhileRunning([&] { return pings.answering(); })) << "a window never answered a ping";
    // A storage call on the main thread holds it for a read at least.
    const double stallBound = readDelayMs / 2.0;
    const QString shots = TestSupport::outputDirectory(QStringLiteral("app"));
    // The file of tile `index` (from 0) is previewed: a click on its tile,
    // Space, the card shows.
    const auto preview = [&](int index) {
        const int x = frame.center().x() + firstCellDx + index * columnPitch;
        StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x),
                                                    QString::number(frame.top() + cellY), QStringLiteral("click"),
                                                    QStringLiteral("1")});
        ASSERT_TRUE(waitWhileRunning([&] { return x11test::hasInputFocus(panel); }))
            << "the page did not take the keyboard after the tile was clicked";
        StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
        const bool shown = waitWhileRunning([&] { return cardShown(); });
        if (!shown)
            StartedApp::screenshot().save(shots + QStringLiteral("/slow-storage-preview.png"));
        ASSERT_TRUE(shown) << "Space showed no preview";
    };
    const auto close = [&] {
        StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitWhileRunning([&] { return !cardShown(); })) << "Escape did not close the preview";
    };
    // The photo, the 16-bit PNG and the PDF in turn, twice; each card
    // closes while its file is still being read.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(preview(round % 3));
        ASSERT_NO_FATAL_FAILURE(close());
    }
    EXPECT_LT(pings.stallMs(), stallBound) << "the main thread waited for the slow disk: " << pings.figures();

    // The video's picture is being made by the system's thumbnailer when
    // the mount hangs; then the 16-bit PNG and the PDF are previewed: a
    // reading thread and the page's renderer wait on it for good too.
    int children = 0;
    const auto waiting = [&](int threads, int ofChildren) {
        return waitWhileRunning([&] {
            const int all = threadsWaitingOnMounts(app.processId(), &children);
            return all - children >= threads && children >= ofChildren;
        });
    };
    ASSERT_NO_FATAL_FAILURE(preview(3));
    ASSERT_TRUE(waiting(0, 1)) << "no thumbnailer reads the video";
    slow.hang();
    ASSERT_NO_FATAL_FAILURE(close());
    ASSERT_NO_FATAL_FAILURE(preview(1));
    ASSERT_NO_FATAL_FAILURE(close());
    ASSERT_NO_FATAL_FAILURE(preview(2));
    const bool pending = waiting(1, 2);
    if (!pending)
        StartedApp::screenshot().save(shots + QStringLiteral("/slow-storage-pending.png"));
    ASSERT_TRUE(pending) << "the renderer and the thumbnailer do not both wait on the mount: "
                         << waitsOnMounts(app.processId()).toStdString();
    EXPECT_GT(pings.answered(), 20);
    EXPECT_LT(pings.stallMs(), stallBound) << "the main thread waited for the disk: " << pings.figures();

    // Told to end, the application ends (its main thread gone: a thread
    // still inside a request the mount took before it hung ends only once
    // it answers), though none of those can ever end.
    const qint64 pid = app.processId();
    app.terminate();
    EXPECT_TRUE(TestSupport::waitFor([&] { return StartedApp::processGone(pid); }))
        << "quitting waited for the hung disk";
    slow.resume();
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs)) << "SIGTERM did not end the application";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
#endif
}

} // namespace
