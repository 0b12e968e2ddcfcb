#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>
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
        (void)QTest::qWaitFor(
            [&] {
                if (tick)
                    tick();
                output += process.readAllStandardOutput();
                return output.contains("READY\n") || process.state() == QProcess::NotRunning;
            },
            TestSupport::eventBoundMs);
        const qsizetype end = output.indexOf("READY\n");
        const QByteArray menu = end < 0 ? output : output.left(end);
        output = end < 0 ? QByteArray() : output.mid(end + 6);
        return labels(menu);
    }
    // The next menu printed after the module said its items changed
    // (--print-updates); nothing when none came within a minute.
    std::optional<QStringList> waitUpdate()
    {
        (void)QTest::qWaitFor(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains("END\n") || process.state() == QProcess::NotRunning;
            },
            TestSupport::eventBoundMs);
        const qsizetype start = output.indexOf("UPDATED\n");
        const qsizetype end = output.indexOf("END\n", start);
        if (start < 0 || end < 0)
            return std::nullopt;
        const QByteArray menu = output.mid(start + 8, end - start - 8);
        output = output.mid(end + 4);
        return labels(menu);
    }
    QProcess process;
    QByteArray output;

private:
    static QStringList labels(const QByteArray &menu)
    {
        QStringList lines = QString::fromUtf8(menu).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.section(QLatin1Char('\t'), 0, 0);
        return lines;
    }
};


#endif
