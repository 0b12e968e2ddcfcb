#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

// What the descriptor at `fdPath` (/proc/<pid>/fd/<n>) refers to, as
// "<device>:<inode> <name>": the file's identity, which stays the same when
// the file is renamed (ctest renames the log every test program inherits
// when a run ends), then its last name for the reader.
inline QString describedDescriptor(const QString &fdPath)
{
    struct stat st {};
    const QString identity = ::stat(QFile::encodeName(fdPath).constData(), &st) == 0
                                 ? QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino))
                                 : QStringLiteral("?");
    return identity + u' ' + QFile::symLinkTarget(fdPath).section(u'/', -1);
}

// The descriptors beyond 0–2 that process `pid` holds without close-on-exec
// (so that a program it starts inherits them), by number, each described by
// `describedDescriptor`.
inline QMap<int, QString> descriptorsKeptAcrossExec(qint64 pid)
{
    QMap<int, QString> kept;
    const QString fdinfo = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    for (const QString &name : QDir(fdinfo).entryList(QDir::Files)) {
        const int fd = name.toInt();
        if (fd <= 2)
            continue;
        bool ok = false;
        qulonglong flags = 0;
        for (const QByteArray &line : TestSupport::readFile(fdinfo + u'/' + name).split('\n'))
            if (line.startsWith("flags:"))
                flags = line.mid(6).trimmed().toULongLong(&ok, 8);
        if (ok && !(flags & O_CLOEXEC))
            kept.insert(fd, describedDescriptor(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)));
    }
    return kept;
}

// The test program's own such descriptors, handed down to it by whatever
// started it (the shell, ctest): not ours, and passed on to everything the
// test starts. Taken as the program starts, before it opens anything.
inline const QMap<int, QString> descriptorsFromTheTestsParent = descriptorsKeptAcrossExec(::getpid());

// Of `held`, the descriptors beyond 0–2 that the test program did not
// inherit itself (the same file at the same number), as "number described".
inline QStringList oursBeyondStandard(const QMap<int, QString> &held)
{
    const auto identity = [](const QString &described) { return described.section(u' ', 0, 0); };
    QStringList ours;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const QString inherited = descriptorsFromTheTestsParent.value(it.key());
        const bool same = identity(it.value()) == QLatin1String("?") ? inherited == it.value()
                                                                    : identity(inherited) == identity(it.value());
        if (it.key() > 2 && !same)
            ours.append(QString::number(it.key()) + u' ' + it.value());
    }
    return ours;
}
