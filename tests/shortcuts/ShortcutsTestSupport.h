#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include "shortcuts/ShortcutsStore.h"
#include "support/TestSupport.h"

#include <functional>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Writes an executable shell script.
inline QString writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Waits for work that comes back from another thread (real processes);
// never used for timing behaviour, which runs on the virtual clock.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = TestSupport::eventBoundMs)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

// What the store's tool lists, once the listing is in (a failure saying so
// when none came).
inline ShortcutListResult listedShortcuts(ShortcutsStore &store)
{
    std::optional<ShortcutListResult> listing;
    store.fetchAvailableShortcuts(nullptr, [&](ShortcutListResult result) { listing = std::move(result); });
    if (!waitUntil([&] { return listing.has_value(); })) {
        ShortcutListResult none;
        none.errorMessage = QStringLiteral("no listing came");
        return none;
    }
    return *listing;
}

// Lets a program waiting on the FIFO `gate` (`read go < gate`) go on: writes
// a line once it reads. False when nothing ever opens the other end (the
// program is gone), where a plain open would wait for ever.
inline bool openGate(const QString &gate)
{
    int fd = -1;
    if (!waitUntil([&] {
            fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        }))
        return false;
    const bool written = ::write(fd, "go\n", 3) == 3;
    ::close(fd);
    return written;
}

// One line of /proc/<pid>/stat: the process's state, parent, group and
// start time (nothing when it is gone).
struct ProcessStat {
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
    quint64 started = 0; // clock ticks after boot: tells a reused number apart
};
inline std::optional<ProcessStat> processStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return ProcessStat{fields[0].isEmpty() ? char(0) : fields[0][0], fields[1].toLongLong(), fields[2].toLongLong(),
                       fields[19].toULongLong()};
}

// Whether the process runs (a zombie has ended).
inline bool processRuns(qint64 pid)
{
    const auto stat = processStat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

// The processes (not zombies) of one process group, or the children of
// one process.
inline QList<qint64> processesWhere(const std::function<bool(qint64 pid, const ProcessStat &)> &wanted)
{
    QList<qint64> found;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        const auto stat = processStat(pid);
        if (stat && stat->state != 'Z' && stat->state != 'X' && wanted(pid, *stat))
            found.append(pid);
    }
    return found;
}
inline QList<qint64> groupMembers(qint64 group)
{
    return processesWhere([group](qint64, const ProcessStat &stat) { return stat.group == group; });
}
inline QList<qint64> childrenOf(qint64 parent)
{
    return processesWhere([parent](qint64, const ProcessStat &stat) { return stat.parent == parent; });
}

// Ends what a test started on every way out of it, a failed assertion
// included: each noted process that is still the one noted, and every
// process of a group a noted process leads (never the test's own group).
// Declared after the runner whose tools it notes, it goes first, so a
// runner waiting for a tool that was never stopped is not left waiting.
class StartedProcesses {
public:
    StartedProcesses() = default;
    ~StartedProcesses() { endAll(); }
    StartedProcesses(const StartedProcesses &) = delete;
    StartedProcesses &operator=(const StartedProcesses &) = delete;

    void note(qint64 pid)
    {
        if (const std::optional<ProcessStat> stat = processStat(pid))
            m_noted.append({pid, stat->started});
    }

    // Kills them and waits until none runs; true when none does.
    bool endAll()
    {
        const auto running = [this] {
            QList<qint64> found;
            for (const Noted &noted : std::as_const(m_noted)) {
                const std::optional<ProcessStat> stat = processStat(noted.pid);
                if (stat && stat->started == noted.started && processRuns(noted.pid))
                    found.append(noted.pid);
                if (noted.pid != ::getpgrp())
                    found.append(groupMembers(noted.pid));
            }
            return found;
        };
        for (const qint64 pid : running())
            ::kill(pid, SIGKILL);
        return waitUntil([&] { return running().isEmpty(); });
    }

private:
    struct Noted {
        qint64 pid = 0;
        quint64 started = 0;
    };
    QList<Noted> m_noted;
};
