#pragma once

// A folder on slow storage for the tests: tests/support/slow_folder.cpp
// (FUSE) shows a source folder's files at a mount point, each open and each
// read answered a set delay late, as a slow network mount answers; with
// `Options::slowMetadata` each status and listing too, and with
// `Options::writable` files can be created and written there.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <signal.h>
#include <sys/mount.h>

#include "support/TestSupport.h"

struct SlowFolderOptions {
    bool slowMetadata = false;
    bool writable = false;
};

class SlowFolder {
public:
    // Mounts `source` at `mountPoint` (made when missing); `program` is the
    // built slow_folder. When it cannot be mounted (no FUSE device, no
    // permission to mount) `failure()` says why.
    using Options = SlowFolderOptions;
    SlowFolder(const QString &program, const QString &source, const QString &mountPoint, int delayMs,
               Options options = {})
        : m_mountPoint(QDir::cleanPath(mountPoint))
    {
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_failure = QStringLiteral("there is no /dev/fuse here");
            return;
        }
        QDir().mkpath(m_mountPoint);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{source, m_mountPoint, QString::number(delayMs)};
        if (options.slowMetadata)
            arguments << QStringLiteral("metadata");
        if (options.writable)
            arguments << QStringLiteral("writable");
        m_process.start(program, arguments);
        // Mounted, or the program ended (it could not mount).
        const bool mounted = TestSupport::waitFor(
            [this] { return isMounted() || m_process.state() == QProcess::NotRunning; });
        if (!mounted || !isMounted()) {
            m_failure = QStringLiteral("FUSE cannot mount here (%1 ended with %2)")
                            .arg(program)
                            .arg(m_process.exitCode());
            stop();
        }
    }
    ~SlowFolder() { stop(); }
    SlowFolder(const SlowFolder &) = delete;
    SlowFolder &operator=(const SlowFolder &) = delete;

    QString failure() const { return m_failure; }
    QString path() const { return m_mountPoint; }

    // The mount hangs, as one whose server stopped answering: its process
    // is stopped (SIGSTOP) and answers nothing, a request it was serving
    // included, until `resume()` (done at the latest when this goes).
    void hang()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
    void resume()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGCONT);
    }

    bool isMounted() const
    {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4 && fields[4] == QFile::encodeName(m_mountPoint) && line.contains("tarrowin-slow"))
                return true;
        }
        return false;
    }

private:
    void stop()
    {
        resume();
        if (m_process.state() != QProcess::NotRunning) {
            // SIGTERM: it unmounts on its way out.
            m_process.terminate();
            if (!m_process.waitForFinished(TestSupport::eventBoundMs)) {
                m_process.kill();
                m_process.waitForFinished(TestSupport::eventBoundMs);
            }
        }
        if (isMounted())
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }

    QString m_mountPoint;
    QProcess m_process;
    QString m_failure;
};
