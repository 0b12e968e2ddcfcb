#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include "support/TestSupport.h"

#include <functional>
#include <optional>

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

// One line of /proc/<pid>/stat: the process's state, parent and group
// (nothing when it is gone).
struct ProcessStat {
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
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
    if (fields.size() < 3)
        return std::nullopt;
    return ProcessStat{fields[0].isEmpty() ? char(0) : fields[0][0], fields[1].toLongLong(), fields[2].toLongLong()};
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
