#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>
#include "support/TestSupport.h"

#if defined(TARROWIN_NAUTILUS_MODULE) && defined(TARROWIN_NAUTILUS_HOST)

// One run of the host: its menu lines, then it serves until closed.
class HostRun {
public:
    explicit HostRun(const QStringList &arguments)
    {
        process.setProgram(QStringLiteral(TARROWIN_NAUTILUS_HOST));
        process.setArguments(QStringList{QStringLiteral(TARROWIN_NAUTILUS_MODULE)} + arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~HostRun()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(TestSupport::eventBoundMs))
            process.kill();
    }
    // The menu lines, once the host has built the menu and acted; `tick`
    // runs while waiting (a virtual clock's pending work).
    QStringList waitReady(const std::function<void()> &tick = {})
    {
        QByteArray output;
        (void)QTest::qWaitFor(
            [&] {
                if (tick)
                    tick();
                output += process.readAllStandardOutput();
                return output.contains("READY\n") || process.state() == QProcess::NotRunning;
            }, TestSupport::eventBoundMs);
        QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("READY"));
        for (QString &line : lines)
            line = line.section(QLatin1Char('\t'), 0, 0);
        return lines;
    }
    QProcess process;
};


#endif
