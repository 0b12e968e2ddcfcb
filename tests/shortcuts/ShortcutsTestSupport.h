#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTest>
#include "support/TestSupport.h"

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
