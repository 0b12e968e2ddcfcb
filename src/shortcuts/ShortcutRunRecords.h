#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The runs of shortcuts, kept on disk while their tool runs, so that the
// next start of the application finds what an earlier one left running
// (after a quit, a crash or `kill -9`) and can show and stop it.
//
// One file per running shortcut, "<UUID>.json" in
// $XDG_DATA_HOME/com.personal.Tarrowin/running-shortcuts/: the tool's
// process number (it leads the run's process group), its start time in
// clock ticks after boot (/proc/<pid>/stat) and the boot's identifier. A
// record counts only while that number still names that very process: the
// same start time in the same boot, not ended, still leading its group; a
// number the system gave to another process since is never taken, nor one
// whose group is never a run's (see `maySignalGroup`).
// Any thread.
struct RecordedRun {
    QUuid id;
    qint64 pid = 0;
    quint64 startTime = 0;
    QByteArray bootId;
};

namespace ShortcutRunRecords {

QString folder();
// The record file of the shortcut `id` in `folder`.
QString pathFor(const QString &folder, const QUuid &id);

// This boot's identifier (/proc/sys/kernel/random/boot_id).
QByteArray bootId();
// The start time of the process `pid` when it runs (not a zombie) and leads
// its own process group.
std::optional<quint64> groupLeaderStartTime(qint64 pid);

// The record of the process `pid` that has just started, as this boot sees
// it; none when it is already gone.
std::optional<RecordedRun> describe(const QUuid &id, qint64 pid);
// Whether the group `pid` may be a run's and be signalled as one: never
// pid 1 or below (a signal to the group -1 reaches every process the user
// may signal), never the application's own group.
bool maySignalGroup(qint64 pid);
// Whether the recorded process is still the one recorded and runs.
bool isRunning(const RecordedRun &run);

// Writes the record; 0 or the error number.
int write(const QString &path, const RecordedRun &run);
// The records in `folder` that still name their running process. Every
// other record (ended, a reused number, another boot, unreadable) is
// removed.
QList<RecordedRun> readRunning(const QString &folder);

} // namespace ShortcutRunRecords
