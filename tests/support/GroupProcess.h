#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "support/TestSupport.h"

// A helper process that leads a process group of its own: whatever it
// starts (the commands of a shell loop) is in that group, and ends with it.
// QProcess::kill() ends the process alone; a command its shell was running
// would go on by itself, still talking to the peers the test checks (an
// `xclip -o` keeping the clipboard's owner busy after the test has moved
// on). Going out of scope, it ends the whole group and waits for its own
// process.
class GroupProcess : public QProcess {
public:
    GroupProcess()
    {
        setChildProcessModifier([] { ::setpgid(0, 0); });
        // Kept: the group outlives its leader while a command it started runs.
        QObject::connect(this, &QProcess::started, this, [this] { m_group = pid_t(processId()); });
    }
    ~GroupProcess() override { killGroup(); }
    GroupProcess(const GroupProcess &) = delete;
    GroupProcess &operator=(const GroupProcess &) = delete;

    // KILL to the process and everything in its group; true once the
    // process itself has ended (what it started may end a moment later).
    bool killGroup()
    {
        if (m_group > 0)
            ::kill(-m_group, SIGKILL);
        if (state() == QProcess::NotRunning)
            return true;
        kill();
        return waitForFinished(TestSupport::eventBoundMs) || state() == QProcess::NotRunning;
    }

private:
    pid_t m_group = 0;
};
