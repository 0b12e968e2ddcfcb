/*
 * Keeps a small JSON record per started process and later decides whether that process is still
 * the same one. A record is built from a live pid by describe, which pairs the start time from
 * /proc with the boot identifier, and is stored by write. Reading a folder back runs each record
 * through isRunning, which looks both values up again, and deletes the files that fail.
 */
#include "shortcuts/ShortcutRunRecords.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"

namespace ShortcutRunRecords {
namespace {
constexpr qint64 maximumRecordBytes = 4096;

// The fields of /proc/<pid>/stat after the command's name (which may hold
// blanks and parentheses): state, parent, group, … (index 19 is the start
// time).
QList<QByteArray> statFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The last parenthesis ends the name even when the name holds some itself: "7 (a) b) S 1 7"
    // leaves "S 1 7", so state is index 0 and group index 2.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).trimmed().split(' ');
}
} // namespace

QString folder() { return QDir(AppIdentity::dataDirectory()).filePath(QStringLiteral("running-shortcuts")); }

QString pathFor(const QString &folder, const QUuid &id)
{
    return QDir(folder).filePath(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
}

QByteArray bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

std::optional<quint64> groupLeaderStartTime(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // Index 19 is read below, so at least 20 fields are needed; an empty list from a vanished
    // process ends here too.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    const char state = fields[0][0];
    if (state == 'Z' || state == 'X' || state == 'x')
        return std::nullopt;
    bool ok = false;
    if (fields[2].toLongLong(&ok) != pid || !ok)
        return std::nullopt;
    const quint64 started = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return started;
}

std::optional<RecordedRun> describe(const QUuid &id, qint64 pid)
{
    const auto started = groupLeaderStartTime(pid);
    if (!started)
        return std::nullopt;
    return RecordedRun{id, pid, *started, bootId()};
}

bool maySignalGroup(qint64 pid) { return pid > 1 && pid != qint64(::getpgrp()) && pid != qint64(::getpid()); }

bool isRunning(const RecordedRun &run)
{
    // An empty identifier is refused first, since two failed reads would otherwise compare equal
    // and pass as the same boot.
    if (!maySignalGroup(run.pid) || run.bootId.isEmpty() || run.bootId != bootId())
        return false;
    const auto started = groupLeaderStartTime(run.pid);
    return started && *started == run.startTime;
}

int write(const QString &path, const RecordedRun &run)
{
    // The start time is stored as text because a JSON number read as a double is exact only up to
    // 2^53.
    const QJsonObject object{{QStringLiteral("pid"), run.pid},
                             {QStringLiteral("startTime"), QString::number(run.startTime)},
                             {QStringLiteral("bootId"), QString::fromLatin1(run.bootId)}};
    return SafeDataFile::write(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QList<RecordedRun> readRunning(const QString &folder)
{
    QList<RecordedRun> running;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        // Chops the five characters of ".json"; a name that is not a UUID gives a null id, and its
        // file is removed below.
        const QUuid id = QUuid::fromString(QStringView(name).chopped(5));
        const SafeDataFile::ReadResult read = SafeDataFile::read(path, maximumRecordBytes);
        const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
        bool ok = false;
        RecordedRun run{id, object.value(QStringLiteral("pid")).toInteger(),
                        object.value(QStringLiteral("startTime")).toString().toULongLong(&ok),
                        object.value(QStringLiteral("bootId")).toString().toLatin1()};
        // A missing or non-numeric start time leaves ok false, and a missing pid becomes 0, which
        // maySignalGroup rejects.
        if (!id.isNull() && read.isRead() && ok && isRunning(run))
            running.append(run);
        else
            QFile::remove(path);
    }
    return running;
}

} // namespace ShortcutRunRecords
