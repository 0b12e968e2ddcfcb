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

#include "platform/linux/X11Connection.h"

class TestCompositor
{
public:
    TestCompositor()
    {
        // The plain X rendering back end (the test display has no GL),
        // shadows on, no fading (the tests' clock is virtual), no user
        // configuration.
        m_process.setProgram(QStringLiteral("picom"));
        m_process.setArguments({QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--shadow"),
                                QStringLiteral("--no-fading-openclose"), QStringLiteral("--config"),
                                QStringLiteral("/dev/null")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // Whether it came up is for the test to check (isRunning()).
        if (m_process.waitForStarted(5000))
            (void)QTest::qWaitFor([] { return isRunning(); }, 5000);
    }
    ~TestCompositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        // Gone with its connection; a display that still shows one is the
        // next test's to find (isRunning()).
        (void)QTest::qWaitFor([] { return !isRunning(); }, 3000);
    }
    TestCompositor(const TestCompositor &) = delete;
    TestCompositor &operator=(const TestCompositor &) = delete;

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

// The screen's pixels in `area` once the server has everything sent so far
// and a compositor, if one runs, has painted.
inline QImage grabSettledScreenArea(const QRect &area)
{
    if (xcb_connection_t *c = X11::connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QCoreApplication::processEvents();
    QTest::qWait(150); // a compositor paints the screen on its own time
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}
