#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "foundation/Scheduler.h"
#include "platform/linux/X11DragSessionMonitor.h"
#include "platform/linux/XInput2PointerMonitor.h"
#include "x11_test_support.h"
#include "support/TestSupport.h"

namespace {

void xdotool(const QStringList &arguments)
{
    x11test::run(QStringLiteral("xdotool"), arguments);
}

// Moves the pointer as a mouse does (a relative device motion, which
// makes raw events), ending at (x, y).
void moveMouseTo(int x, int y)
{
    const QString where = x11test::run(QStringLiteral("xdotool"), {"getmouselocation", "--shell"});
    int cx = 0;
    int cy = 0;
    for (const QString &line : where.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X=")))
            cx = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            cy = line.mid(2).toInt();
    }
    xdotool({"mousemove_relative", "--", QString::number(x - cx), QString::number(y - cy)});
}

bool sawMoveTo(const QSignalSpy &spy, QPointF p)
{
    for (const QList<QVariant> &args : spy) {
        if (args.first().toPointF() == p)
            return true;
    }
    return false;
}

// Another client that takes the drag-and-drop selection, as a drag source
// does when its drag starts.
class DragSourceClient {
public:
    DragSourceClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char *name = "XdndSelection";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        m_selection = reply->atom;
        std::free(reply);
    }
    ~DragSourceClient()
    {
        if (m_window != XCB_WINDOW_NONE)
            xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    void takeSelection()
    {
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    void destroyWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        m_window = XCB_WINDOW_NONE;
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

} // namespace

TEST(XInput2PointerMonitorTest, ReportsMovesAndButtonsAnywhereOnTheDesktop)
{
    XInput2PointerMonitor monitor;
    ASSERT_TRUE(monitor.usesRawEvents());
    QSignalSpy moved(&monitor, &PointerMonitor::moved);
    QSignalSpy pressed(&monitor, &PointerMonitor::buttonPressed);
    QSignalSpy released(&monitor, &PointerMonitor::buttonReleased);

    // Nothing is reported before it starts; the state is answered all the same.
    xdotool({"mousemove", "200", "150"});
    EXPECT_EQ(monitor.position(), QPointF(200, 150));
    monitor.start();
    moveMouseTo(300, 200);
    ASSERT_TRUE(x11test::waitFor([&] { return sawMoveTo(moved, QPointF(300, 200)); }));
    EXPECT_EQ(monitor.position(), QPointF(300, 200));

    // A burst of moves arrives as at most one report per turn, ending where the pointer is.
    moved.clear();
    QStringList burst;
    for (int i = 1; i <= 20; ++i)
        burst << "mousemove_relative" << "5" << "0";
    xdotool(burst);
    ASSERT_TRUE(x11test::waitFor([&] { return sawMoveTo(moved, QPointF(400, 200)); }));
    EXPECT_LE(moved.count(), 20);

    struct Case {
        const char *button;
        Qt::MouseButton expected;
    } cases[] = {{"1", Qt::LeftButton}, {"3", Qt::RightButton}, {"2", Qt::MiddleButton}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        pressed.clear();
        released.clear();
        xdotool({"mousedown", c.button});
        ASSERT_TRUE(x11test::waitFor([&] { return !pressed.isEmpty(); }));
        EXPECT_EQ(pressed.first().first().value<Qt::MouseButton>(), c.expected);
        EXPECT_EQ(monitor.pressedButtons(), Qt::MouseButtons(c.expected));
        xdotool({"mouseup", c.button});
        ASSERT_TRUE(x11test::waitFor([&] { return !released.isEmpty(); }));
        EXPECT_EQ(released.first().first().value<Qt::MouseButton>(), c.expected);
        EXPECT_EQ(monitor.pressedButtons(), Qt::MouseButtons());
    }

    // The wheel is no button.
    pressed.clear();
    xdotool({"click", "4", "mousemove_relative", "10", "0"});
    ASSERT_TRUE(x11test::waitFor([&] { return sawMoveTo(moved, QPointF(410, 200)); }));
    EXPECT_TRUE(pressed.isEmpty());

    // A program that warps the pointer onto one of the application's own
    // windows makes no raw event; the window's own events report it.
    QWidget window;
    window.setGeometry(700, 300, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventBoundMs));
    // Exposed is not placed: the window manager may still move it. Once it
    // has answered, and its answer is handled here, the window stays where
    // it is; the pointer goes to its middle, and the window saying the
    // pointer entered it is the server's word that it is under the pointer.
    ASSERT_TRUE(x11test::windowManagerAnswered());
    ASSERT_TRUE(x11test::handledSentEvents());
    const QPoint inside = window.mapToGlobal(window.rect().center());
    moved.clear();
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
    ASSERT_TRUE(x11test::waitFor([&] { return sawMoveTo(moved, QPointF(inside)); }));
    ASSERT_TRUE(x11test::waitFor([&] { return window.underMouse(); }))
        << "the pointer at " << inside.x() << "," << inside.y() << " is over the window";

    // A button's report carries the server's time of the press: the time
    // the window under the pointer got.
    quint32 reportedTime = 0;
    const QMetaObject::Connection timing = QObject::connect(
        &monitor, &PointerMonitor::buttonPressed, [&] { reportedTime = monitor.buttonEventTime(); });
    struct PressTime final : QObject {
        ulong time = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                time = static_cast<QMouseEvent *>(event)->timestamp();
            return false;
        }
    } windowPress;
    window.installEventFilter(&windowPress);
    xdotool({"click", "1"});
    ASSERT_TRUE(x11test::waitFor([&] { return reportedTime != 0 && windowPress.time != 0; }))
        << "the monitor's press at time " << reportedTime << ", the window's at time " << windowPress.time
        << " (0: none came)";
    EXPECT_EQ(reportedTime, windowPress.time);
    EXPECT_EQ(monitor.buttonEventTime(), 0u) << "only while a button is reported";
    QObject::disconnect(timing);

    xdotool({"mousemove", "100", "100"});
    ASSERT_TRUE(x11test::waitFor([&] { return sawMoveTo(moved, QPointF(100, 100)); })) << "leaving it too";

    monitor.stop();
    moved.clear();
    xdotool({"mousemove", "50", "60"});
    x11test::roundTrip();
    QCoreApplication::processEvents();
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(monitor.position(), QPointF(50, 60));
}

// Asking the server where the pointer is (after a move over one of the
// application's windows) reads everything the server sent before its answer:
// a press and release that came in meanwhile are reported all the same,
// though nothing more arrives on the connection after them.
TEST(XInput2PointerMonitorTest, ButtonsThatCameWhileItAskedWhereThePointerIsAreReported)
{
    VirtualScheduler clock;
    XInput2PointerMonitor monitor;
    ASSERT_TRUE(monitor.usesRawEvents());
    QSignalSpy pressed(&monitor, &PointerMonitor::buttonPressed);
    QSignalSpy released(&monitor, &PointerMonitor::buttonReleased);
    xdotool({"mousemove", "300", "900"});
    monitor.start();
    clock.runPending();

    // A move over one of the application's windows: the monitor asks on its
    // next turn. The click's raw events are on the connection before that.
    QObject window;
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&window, &enter);
    xdotool({"click", "1"});
    clock.runPending();
    ASSERT_TRUE(x11test::waitFor([&] {
        clock.runPending();
        return !released.isEmpty();
    })) << "reported: " << pressed.count() << " presses, " << released.count() << " releases";
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.first().first().value<Qt::MouseButton>(), Qt::LeftButton);
}

TEST(X11DragSessionMonitorTest, ADragLastsFromTheSelectionTakenWithAButtonHeldToTheRelease)
{
    XInput2PointerMonitor pointer;
    pointer.start();
    X11DragSessionMonitor drags(pointer);
    drags.start();
    QSignalSpy started(&drags, &DragSessionMonitor::dragStarted);
    QSignalSpy ended(&drags, &DragSessionMonitor::dragEnded);
    DragSourceClient source;

    // Taken with no button held (a leftover of an earlier drag): no drag.
    source.takeSelection();
    x11test::roundTrip();
    QCoreApplication::processEvents();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(drags.isDragInProgress());

    // Button held, then the selection taken: a drag, until the release.
    xdotool({"mousemove", "500", "500", "mousedown", "1"});
    ASSERT_TRUE(x11test::waitFor([&] { return pointer.pressedButtons() != Qt::NoButton; }));
    source.takeSelection();
    ASSERT_TRUE(x11test::waitFor([&] { return started.count() == 1; }));
    EXPECT_TRUE(drags.isDragInProgress());
    EXPECT_EQ(drags.sequenceNumber(), 1u);
    xdotool({"mousemove", "600", "500"});
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(x11test::waitFor([&] { return ended.count() == 1; }));
    EXPECT_FALSE(drags.isDragInProgress());
    EXPECT_EQ(ended.first().first().toULongLong(), 1u);

    // The next drag gets the next number; the source going away ends it.
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(x11test::waitFor([&] { return pointer.pressedButtons() != Qt::NoButton; }));
    source.takeSelection();
    ASSERT_TRUE(x11test::waitFor([&] { return started.count() == 2; }));
    EXPECT_EQ(drags.sequenceNumber(), 2u);
    source.destroyWindow();
    ASSERT_TRUE(x11test::waitFor([&] { return ended.count() == 2; }));
    EXPECT_FALSE(drags.isDragInProgress());
    xdotool({"mouseup", "1"});
    x11test::roundTrip();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 2);
}
