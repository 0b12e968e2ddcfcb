#pragma once

// A compositing manager on the test display, as most desktops run one:
// Debian's picom with shadows on, so translucency and window-shape faults
// show in the screenshots of the tests that start one. For x11 tests only
// (they link the platform library).

#include <QProcess>
#include <QTest>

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
        if (m_process.waitForStarted(5000))
            QTest::qWaitFor([] { return isRunning(); }, 5000);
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
        QTest::qWaitFor([] { return !isRunning(); }, 3000);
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
