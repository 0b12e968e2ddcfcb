#pragma once

#include <QProcess>
#include <QtGlobal>

#include "support/TestSupport.h"

// A process of the test's own for a window to name as its application
// (_NET_WM_PID): no other program on the machine holds its pid while it runs,
// as any program may hold a made-up number. Its executable (sleep) has no
// desktop entry, so the window's class names the application.
class OtherProcess {
public:
    OtherProcess()
    {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("infinity")});
        m_process.waitForStarted(TestSupport::eventBoundMs);
    }
    ~OtherProcess()
    {
        m_process.kill();
        m_process.waitForFinished(TestSupport::eventBoundMs);
    }
    OtherProcess(const OtherProcess &) = delete;
    OtherProcess &operator=(const OtherProcess &) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }
    quint32 pid() const { return quint32(m_process.processId()); }

private:
    QProcess m_process;
};
