// The requests of the menu module: new files and terminals.

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderFileTemplateBuilder.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTerminals.h"
#include "findermenu/model/FinderNativePath.h"
#include "foundation/WorkThreads.h"

// Turns a menu request into a new file or an opened terminal. A request passes the preference
// switches first, then the check for repeated IDs, and only then reaches the method for its
// action. Both actions ask readyTarget for an authorised folder and emit actionAccepted once they
// have one. A file is created on a worker thread and its result is handled in the store
// afterwards, while a terminal is started directly. The user learns the outcome through a notice,
// and a failed creation or launch is also recorded in the diagnostics.
bool FinderMenuStore::markRequestHandledIfNew(const QString &requestID)
{
    // An empty ID counts as new each time and is not stored, so two requests without an ID both
    // run.
    if (requestID.isEmpty())
        return true;
    if (m_handledRequestIDs.contains(requestID))
        return false;
    m_handledRequestIDs.append(requestID);
    // The oldest IDs go first. One that has been pushed out would count as new again.
    while (m_handledRequestIDs.size() > maxTrackedRequestIDs)
        m_handledRequestIDs.removeFirst();
    return true;
}

void FinderMenuStore::handleIncomingActionRequest(const FinderMenuActionRequest &request)
{
    if (!m_preferences.isEnabled)
        return;
    // A switched-off action is ignored like a switched-off menu: a stale
    // menu or a crafted link must not act.
    const bool isNewFile = request.kind == FinderMenuActionRequest::Kind::newFile;
    if (isNewFile ? !m_preferences.isNewFileEnabled : !m_preferences.isOpenTerminalEnabled)
        return;
    // Checked after the switches, so a request ignored while its action is off does not use up its
    // ID. From here on the ID is spent, even if the action then fails.
    if (!markRequestHandledIfNew(request.requestID))
        return;
    if (!isNewFile) {
        executeOpenTerminalAction(request);
        return;
    }
    if (!request.descriptorID)
        return;
    if (const std::optional<FinderFileTypeDescriptor> descriptor = FinderFileTypeDescriptor::parse(*request.descriptorID))
        executeNewFileAction(request, *descriptor);
}

void FinderMenuStore::executeNewFileAction(const FinderMenuActionRequest &request,
                                           const FinderFileTypeDescriptor &descriptor)
{
    // readyTarget has already shown its notice when it returns nothing.
    const std::optional<QString> target = readyTarget(request, Readiness::writable);
    if (!target)
        return;
    // Says that a folder was found, not that the file exists: creation has yet to start.
    emit actionAccepted(request, *target);
    using Result = std::variant<QString, FinderFileCreationError>;
    // Copied out so that the job does not reach through the store. What it points to must outlive
    // the job, which runs on even if the store and its watcher are destroyed.
    FinderFileOperations *operations = m_env.fileOperations;
    auto *watcher = new QFutureWatcher<Result>(this);
    // Connected before setFuture, so that a job that ends quickly is not missed.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Result result = watcher->result();
        if (const auto *path = std::get_if<QString>(&result)) {
            if (m_env.revealFile)
                m_env.revealFile(*path);
            showNotice(QStringLiteral("已创建“") + FinderNativePath::forDisplay(QFileInfo(*path).fileName())
                           + QStringLiteral("”"),
                       false);
            emit fileCreated(*path);
            return;
        }
        const QString description = std::get<FinderFileCreationError>(result).errorDescription();
        AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule), QStringLiteral("新建文件失败"),
                                            description, Scheduler::instance().wallClock());
        showNotice(description, true);
        showFailureAlert(QStringLiteral("无法新建文件"), description);
    });
    // The folder and the descriptor are captured by value because the caller's references may be
    // gone when the job runs.
    watcher->setFuture(QtConcurrent::run(&WorkThreads::pool(), [directory = *target, descriptor, operations]() -> Result {
        return FinderFileTemplateBuilder::createFile(directory, descriptor, *operations);
    }));
}

void FinderMenuStore::executeOpenTerminalAction(const FinderMenuActionRequest &request)
{
    // A terminal named in the request wins over the preferred one.
    const FinderTerminalApp chosen = request.terminal.value_or(m_preferences.preferredTerminal);
    FinderTerminalApp used = chosen;
    // Whether a terminal exists at all is known before any folder is tried.
    if (!FinderTerminals::command(used, QStringLiteral("/"))) {
        // Falls back to this terminal when the chosen one gives no command. If that fails too, the
        // message names the chosen one, since that is the setting to change.
        used = FinderTerminalApp::terminal;
        if (!FinderTerminals::command(used, QStringLiteral("/"))) {
            const QString message = QStringLiteral("未找到可用的终端应用（") + FinderTerminals::displayName(chosen)
                                    + QStringLiteral("），请在设置中更换默认终端。");
            showNotice(message, true);
            showFailureAlert(QStringLiteral("无法在终端中打开"), message);
            return;
        }
    }
    const std::optional<QString> target = readyTarget(request, Readiness::readable);
    if (!target)
        return;
    emit actionAccepted(request, *target);
    const QString name = FinderTerminals::displayName(used);
    const QString folderName = FinderNativePath::forDisplay(QFileInfo(*target).fileName());
    // A folder whose name is not UTF-8 is the terminal's working directory
    // (entered by its bytes) and named to it as ".": its name as text would
    // be another folder.
    const std::optional<FinderTerminals::Command> command =
        FinderTerminals::command(used, FinderNativePath::hasRawBytes(*target) ? QStringLiteral(".") : *target);
    QString error;
    if (command && m_env.startDetached(command->program, command->arguments, *target, &error)) {
        showNotice(QStringLiteral("已在 ") + name + QStringLiteral(" 中打开“") + folderName + QStringLiteral("”"), false);
        return;
    }
    // Also reached when no command could be built, which leaves the error empty.
    if (error.isEmpty())
        error = QStringLiteral("未知错误");
    AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule),
                                        QStringLiteral("在 ") + name + QStringLiteral(" 中打开目录失败"), error,
                                        Scheduler::instance().wallClock());
    const QString message =
        QStringLiteral("无法在 ") + name + QStringLiteral(" 中打开“") + folderName + QStringLiteral("”：") + error;
    showNotice(message, true);
    showFailureAlert(QStringLiteral("无法在终端中打开"), message);
}
