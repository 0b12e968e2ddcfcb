#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include "support/TestSupport.h"

// The descriptors beyond 0–2 that process `pid` holds without close-on-exec
// (so that a program it starts inherits them), by number, each with what it
// refers to ("socket:[123]", "/dev/null").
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
            kept.insert(fd, QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd))
                                .section(u'/', -1));
    }
    return kept;
}

// The test program's own such descriptors, handed down to it by whatever
// started it (the shell, ctest): not ours, and passed on to everything the
// test starts. Taken as the program starts, before it opens anything.
inline const QMap<int, QString> descriptorsFromTheTestsParent = descriptorsKeptAcrossExec(::getpid());

// Of `held`, the descriptors beyond 0–2 that the test program did not
// inherit itself, as "number target".
inline QStringList oursBeyondStandard(const QMap<int, QString> &held)
{
    QStringList ours;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.key() > 2 && descriptorsFromTheTestsParent.value(it.key()) != it.value())
            ours.append(QString::number(it.key()) + u' ' + it.value());
    return ours;
}
