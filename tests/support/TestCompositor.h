#pragma once

// A compositing manager on the test display, as most desktops run one:
// Debian's picom with shadows on, so translucency and window-shape faults
// show in the screenshots of the tests that start one. For x11 tests only
// (they link the platform library).

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "platform/linux/X11Connection.h"
#include "support/TestSupport.h"

class TestCompositor
{
public:
    // `shadows` off: what lies behind a window is not darkened by its
    // shadow, so whatever of it shows through a window shows in full.
    explicit TestCompositor(bool shadows = true)
    {
        // The plain X rendering back end (the test display has no GL),
        // shadows on, no fading (the tests' clock is virtual), no user
        // configuration.
        m_process.setProgram(QStringLiteral("picom"));
        QStringList arguments {QStringLiteral("--backend"), QStringLiteral("xrender"),
                               QStringLiteral("--no-fading-openclose"), QStringLiteral("--config"),
                               QStringLiteral("/dev/null")};
        if (shadows)
            arguments << QStringLiteral("--shadow");
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // Whether it came up is for the test to check (isRunning()).
        if (m_process.waitForStarted(TestSupport::eventBoundMs))
            (void)QTest::qWaitFor([] { return isRunning(); }, TestSupport::eventBoundMs);
    }
    ~TestCompositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(TestSupport::eventBoundMs)) {
            m_process.kill();
            m_process.waitForFinished(TestSupport::eventBoundMs);
        }
        // Gone with its connection; a display that still shows one is the
        // next test's to find (isRunning()).
        (void)QTest::qWaitFor([] { return !isRunning(); }, TestSupport::eventBoundMs);
    }
    TestCompositor(const TestCompositor &) = delete;
    TestCompositor &operator=(const TestCompositor &) = delete;

    // For the tests that run once without and once with a compositor: a
    // started compositor when `composited`, else none. Whether it came up is
    // for the test to check (`isRunningIf`).
    static std::unique_ptr<TestCompositor> startedIf(bool composited)
    {
        return composited ? std::make_unique<TestCompositor>() : nullptr;
    }
    static bool isRunningIf(bool composited) { return !composited || isRunning(); }

    // Whether a compositing manager owns the display's compositing selection.
    static bool isRunning()
    {
        const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(X11::defaultScreenNumber());
        return X11::selectionOwner(selection.constData()) != XCB_WINDOW_NONE;
    }

private:
    QProcess m_process;
};

// A plain window of one colour to put behind the window under test (make it
// frameless and larger than that window, so a compositor's shadow of it
// falls outside the picture).
class TestBackdrop : public QWidget
{
public:
    QColor colour = Qt::white;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }
};

// Waits until the screen shows everything this process has drawn so far:
// a small window of its own, mapped in the bottom left corner in a new
// colour, shows; once the screen shows that colour, the server and a
// compositor, if one runs, have painted what was sent before it too. The
// window then goes again, and the wait lasts until the screen no longer
// shows it, so no later picture of the screen has it.
inline bool waitForScreenPainted()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr int side = 4;
    const int y = screen->height_in_pixels - side;
    static int turn = 0;
    const QRgb colour = ++turn % 2 ? qRgb(0xe0, 0x20, 0x60) : qRgb(0x20, 0xe0, 0x60);
    const uint32_t pixel = colour & 0xffffff;
    const auto showsMarker = [&] {
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, 1, y + 1, 1, 1).toImage();
        return !shown.isNull() && (shown.pixel(0, 0) & 0xffffff) == pixel;
    };
    const auto roundTrip = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    // Override-redirect: no window manager frames or moves it, and a window
    // mapped so goes on top of every other.
    const xcb_window_t marker = xcb_generate_id(c);
    const uint32_t values[] = {pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, marker, screen->root, 0, int16_t(y), side, side, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, marker);
    roundTrip();
    const bool painted = QTest::qWaitFor(showsMarker, TestSupport::eventBoundMs);
    xcb_destroy_window(c, marker);
    roundTrip();
    const bool gone = QTest::qWaitFor([&] { return !showsMarker(); }, TestSupport::eventBoundMs);
    return painted && gone;
}

// The screen's pixels in `area` once the server has everything sent so far
// and a compositor, if one runs, has painted.
inline QImage grabSettledScreenArea(const QRect &area)
{
    QCoreApplication::processEvents();
    waitForScreenPainted();
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Waits until the X server has `window` where Qt has it: a window manager
// places and frames a window in its own time, and a picture of the screen
// taken from Qt's idea of the window's place before that shows something else.
inline bool waitForWindowPlaced(QWidget &window)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    const auto id = xcb_window_t(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return QTest::qWaitFor(
        [&] {
            auto *reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
            const QPoint server = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
            std::free(reply);
            const qreal scale = window.devicePixelRatioF();
            const QPoint qt = window.mapToGlobal(QPoint(0, 0));
            return window.isVisible() && server == QPoint(qRound(qt.x() * scale), qRound(qt.y() * scale));
        },
        TestSupport::eventBoundMs);
}