// The menu module's status and the file manager's restart.

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QXmlStreamReader>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "platform/linux/DBusCalls.h"
#include "platform/ChildProcess.h"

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

namespace {
enum class RestartPhase { checking, quitting, waitingToRelaunch, relaunching, back };

// Asks the bus whether the file manager holds its name; the answer comes
// back on the main thread (false when the bus cannot tell).
void askWhetherFileManagerRuns(const QDBusConnection &bus, QObject *context, std::function<void(bool)> answer)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message << QString::fromLatin1(FinderMenuStore::fileManagerBusName);
    DBusCalls::whenAnswered(bus, message, context, [answer = std::move(answer)](const QDBusMessage &replyMessage) {
        const QDBusReply<bool> reply(replyMessage);
        answer(reply.isValid() && reply.value());
    });
}

// Asks the file manager whether it shows a window: GTK publishes each
// application window at "<application path>/window/<n>", so its windows are
// the child nodes of that path. The answer (false when it cannot tell) comes
// back on the main thread.
void askWhetherFileManagerShowsAWindow(const QDBusConnection &bus, QObject *context, std::function<void(bool)> answer)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(FinderMenuStore::fileManagerBusName),
        QString::fromLatin1(FinderMenuStore::fileManagerObjectPath) + QStringLiteral("/window"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    DBusCalls::whenAnswered(bus, message, context, [answer = std::move(answer)](const QDBusMessage &replyMessage) {
        const QDBusReply<QString> reply(replyMessage);
        if (!reply.isValid()) {
            answer(false);
            return;
        }
        QXmlStreamReader xml(reply.value());
        int depth = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // A child node of the root <node>.
                if (++depth == 2 && xml.name() == QLatin1String("node")) {
                    answer(true);
                    return;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        answer(false);
    });
}

// Asks the file manager which folders its windows show: Nautilus publishes
// them as the property OpenWindowsWithLocations of org.freedesktop.FileManager1
// (window path to the locations of its tabs) on its own connection. The
// locations come back in window order, each once (none when it cannot tell).
void askWhichFoldersFileManagerShows(const QDBusConnection &bus, QObject *context,
                                     std::function<void(QStringList)> answer)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(FinderMenuStore::fileManagerBusName), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
    DBusCalls::whenAnswered(bus, message, context, [answer = std::move(answer)](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            answer({});
            return;
        }
        const QVariant value = DBusCalls::unwrapped(reply.arguments().first());
        if (value.userType() != qMetaTypeId<QDBusArgument>()) {
            answer({});
            return;
        }
        // "/org/gnome/Nautilus/window/<n>" → its locations, by n.
        QMap<qulonglong, QStringList> windows;
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sas}")) {
            answer({});
            return;
        }
        argument.beginMap();
        while (!argument.atEnd()) {
            QString window;
            QStringList locations;
            argument.beginMapEntry();
            argument >> window >> locations;
            argument.endMapEntry();
            windows.insert(window.section(u'/', -1).toULongLong(), locations);
        }
        argument.endMap();
        QStringList shown;
        for (const QStringList &locations : std::as_const(windows))
            for (const QString &location : locations)
                if (!location.isEmpty() && !shown.contains(location))
                    shown.append(location);
        answer(shown);
    });
}
} // namespace

// The file manager quits ("nautilus -q") and starts again: with a window
// on each folder its windows showed (its quit closes them all; a folder
// shown in tabs comes back in a window of its own, the only way to open one
// from outside), with a window on the home folder when it showed one but
// could not say which folders, else as a service without one. What counts is its name on the session bus going away and
// coming back, not the quit command's exit status (Nautilus 43 exits 255
// after quitting). The whole restart is bounded by `restartTimeout`: a file
// manager that hangs (stopped, or stuck on its quit) ends it with a failure
// notice.
void FinderMenuStore::restartFinder()
{
    if (m_isRestartingFinder)
        return;
    setRestarting(true);
    endRestart();
    const quint64 generation = ++m_restartGeneration;
    auto *run = new QObject(this);
    m_restartRun = run;
    auto phase = std::make_shared<RestartPhase>(RestartPhase::checking);
    // Whether the file manager showed a window before it quit, and on which
    // folders.
    auto showedWindow = std::make_shared<bool>(false);
    auto shownFolders = std::make_shared<QStringList>();
    const auto current = [this, generation] { return generation == m_restartGeneration && m_isRestartingFinder; };

    m_restartDeadline.set(Scheduler::instance().after(restartTimeout, run, [this, current, phase] {
        if (!current())
            return;
        const bool quit = *phase != RestartPhase::checking && *phase != RestartPhase::quitting;
        failRestart(quit ? QStringLiteral("文件管理器没有重新启动") : QStringLiteral("文件管理器没有退出"));
    }));

    const auto cameBack = [this, run, current, phase] {
        *phase = RestartPhase::back;
        m_restartTask.set(Scheduler::instance().after(resendDelay, run, [this, current] {
            if (!current())
                return;
            endRestart();
            refreshExtensionStatus();
            broadcastPreferencesToExtension();
            setRestarting(false);
            // The menu came back only when the module is there (the page's
            // header says so too); without it the restart says no more than
            // what happened.
            showNotice(m_isExtensionEnabledInSystem ? QStringLiteral("已重启文件管理器，右键扩展已重新载入。")
                                                    : QStringLiteral("已重启文件管理器。"),
                       false);
        }));
    };
    const auto relaunch = [this, run, current, phase, showedWindow, shownFolders, cameBack] {
        *phase = RestartPhase::waitingToRelaunch;
        m_restartTask.set(Scheduler::instance().after(relaunchDelay, run, [this, run, current, phase, showedWindow,
                                                                           shownFolders, cameBack] {
            if (!current())
                return;
            *phase = RestartPhase::relaunching;
            // Back as it was: on the folders it showed, with a window (on
            // the home folder) when it could not say which, else as a
            // service without one.
            const QStringList arguments =
                !shownFolders->isEmpty() ? QStringList{QStringLiteral("--new-window")} + *shownFolders
                : *showedWindow          ? QStringList()
                                         : QStringList{QStringLiteral("--gapplication-service")};
            QString error;
            if (!m_env.startDetached(QStringLiteral("nautilus"), arguments, QDir::homePath(), &error)) {
                failRestart(error.isEmpty() ? QStringLiteral("未知错误") : error);
                return;
            }
            // The name may have come back before the watcher could see it.
            askWhetherFileManagerRuns(m_env.bus, run, [current, phase, cameBack](bool runs) {
                if (current() && runs && *phase == RestartPhase::relaunching)
                    cameBack();
            });
        }));
    };

    auto *watcher = new QDBusServiceWatcher(QString::fromLatin1(fileManagerBusName), m_env.bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, run);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, run,
            [current, phase, relaunch, cameBack](const QString &, const QString &, const QString &newOwner) {
                if (!current())
                    return;
                if (*phase == RestartPhase::quitting && newOwner.isEmpty())
                    relaunch();
                else if (*phase == RestartPhase::relaunching && !newOwner.isEmpty())
                    cameBack();
            });
    askWhetherFileManagerRuns(m_env.bus, run, [this, run, current, phase, showedWindow, shownFolders,
                                               relaunch](bool runs) {
        if (!current())
            return;
        if (!runs) {
            // Not running: nothing to quit.
            relaunch();
            return;
        }
        *phase = RestartPhase::quitting;
        // Asked before the quit command exists, so the file manager answers
        // before it reads the quit; the answer arrives before its name goes.
        askWhetherFileManagerShowsAWindow(m_env.bus, run, [showedWindow](bool shows) { *showedWindow = shows; });
        askWhichFoldersFileManagerShows(m_env.bus, run,
                                        [shownFolders](QStringList folders) { *shownFolders = std::move(folders); });
        // Its exit status and output say nothing reliable: only the name counts.
        auto *process = new QProcess(run);
        process->setProgram(QStringLiteral("nautilus"));
        process->setArguments({QStringLiteral("-q")});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        ChildProcess::prepare(*process);
        connect(process, &QProcess::errorOccurred, run, [this, current](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && current())
                failRestart(QStringLiteral("未找到 nautilus"));
        });
        process->start();
    });
}

void FinderMenuStore::endRestart()
{
    m_restartTask.cancel();
    m_restartDeadline.cancel();
    if (!m_restartRun)
        return;
    // A quit command still waiting is killed, and goes once it has ended.
    for (QProcess *process : m_restartRun->findChildren<QProcess *>()) {
        process->disconnect(m_restartRun);
        if (process->state() == QProcess::NotRunning)
            continue;
        process->setParent(nullptr);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
    m_restartRun->deleteLater();
    m_restartRun = nullptr;
}

void FinderMenuStore::failRestart(const QString &detail)
{
    endRestart();
    AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), QStringLiteral("重启文件管理器失败"),
                                        detail, Scheduler::instance().wallClock());
    setRestarting(false);
    showNotice(QStringLiteral("重启文件管理器失败（") + detail
                   + QStringLiteral("），也可在终端运行 nautilus -q 后重新打开文件管理器。"),
               true);
}
