// The menu module's status and the file manager's restart.

#include <QDir>
#include <QPointer>
#include <QProcess>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/model/FinderMenuIPC.h"

void FinderMenuStore::refreshExtensionStatus()
{
    if (m_env.isExtensionEnabledInSystem && m_env.isExtensionEnabledInSystem()) {
        markExtensionAliveFromIPC();
        return;
    }
    const quint64 generation = ++m_pingGeneration;
    m_pingTimeoutTask.cancel();
    sendSignal(FinderMenuIPC::extensionPing, QString());
    m_pingTimeoutTask.set(Scheduler::instance().after(pingTimeout, this, [this, generation] {
        if (generation != m_pingGeneration)
            return;
        setExtensionEnabled(m_env.isExtensionEnabledInSystem && m_env.isExtensionEnabledInSystem());
    }));
}

void FinderMenuStore::markExtensionAliveFromIPC()
{
    ++m_pingGeneration;
    m_pingTimeoutTask.cancel();
    setExtensionEnabled(true);
}

void FinderMenuStore::restartFinder()
{
    if (m_isRestartingFinder)
        return;
    setRestarting(true);
    m_restartTask.cancel();
    const quint64 generation = ++m_restartGeneration;

    // Quit: "nautilus -q", waited for without blocking the main thread.
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("nautilus"));
    process->setArguments({QStringLiteral("-q")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    auto done = std::make_shared<bool>(false);
    const auto finish = [this, process, generation, done](bool succeeded, const std::optional<QString> &error) {
        if (*done)
            return;
        *done = true;
        process->deleteLater();
        if (generation != m_restartGeneration)
            return;
        finishRestart(succeeded, error);
    };
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false, process->errorString());
    });
    connect(process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && exitCode == 0) {
            finish(true, std::nullopt);
            return;
        }
        const QString text = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        finish(false, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });
    process->start();
}

void FinderMenuStore::finishRestart(bool quitSucceeded, const std::optional<QString> &quitError)
{
    if (!quitSucceeded) {
        const QString detail = quitError.value_or(QStringLiteral("未知错误"));
        AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), QStringLiteral("重启文件管理器失败"),
                                            detail, Scheduler::instance().wallClock());
        setRestarting(false);
        showNotice(QStringLiteral("重启文件管理器失败（") + detail
                       + QStringLiteral("），也可在终端运行 nautilus -q 后重新打开文件管理器。"),
                   true);
        return;
    }
    const quint64 generation = m_restartGeneration;
    m_restartTask.set(Scheduler::instance().after(relaunchDelay, this, [this, generation] {
        if (generation != m_restartGeneration)
            return;
        // Back as a service without a window: the desktop keeps its state.
        QString error;
        const bool relaunched = m_env.startDetached(QStringLiteral("nautilus"),
                                                    {QStringLiteral("--gapplication-service")}, QDir::homePath(),
                                                    &error);
        m_restartTask.set(Scheduler::instance().after(resendDelay, this, [this, generation, relaunched, error] {
            if (generation != m_restartGeneration)
                return;
            refreshExtensionStatus();
            broadcastPreferencesToExtension();
            setRestarting(false);
            if (relaunched) {
                showNotice(QStringLiteral("已重启文件管理器，右键扩展已重新载入。"), false);
                return;
            }
            const QString detail = error.isEmpty() ? QStringLiteral("未知错误") : error;
            AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule),
                                                QStringLiteral("重启文件管理器失败"), detail,
                                                Scheduler::instance().wallClock());
            showNotice(QStringLiteral("重启文件管理器失败（") + detail
                           + QStringLiteral("），也可在终端运行 nautilus -q 后重新打开文件管理器。"),
                       true);
        }));
    }));
}
