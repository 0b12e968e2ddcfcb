#include "shortcuts/ShortcutsCommandRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QUuid>

#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Scheduler.h"

QString processInterruptionText(ProcessInterruption interruption)
{
    switch (interruption) {
    case ProcessInterruption::cancelled:
        return QStringLiteral("操作已取消");
    case ProcessInterruption::timedOut:
        return QStringLiteral("读取系统快捷指令超时，请重试。");
    }
    return {};
}

namespace detail {
// Shared by the waiting thread, the time-out, the cancellation and the
// caller; every flag is read and written under the lock, and the process is
// started under it, so a stop comes either before the start (which is then
// refused) or while the child runs (which is then killed).
struct ProcessExecutionState {
    std::mutex lock;
    pid_t pid = 0;
    bool didLaunch = false;
    bool hasExited = false;
    bool isFinished = false;
    std::optional<ProcessInterruption> interruption;

    void stop(ProcessInterruption reason)
    {
        std::lock_guard guard(lock);
        if (isFinished || interruption)
            return;
        if (!didLaunch) {
            interruption = reason;
            return;
        }
        if (hasExited || pid <= 0)
            return;
        interruption = reason;
        ::kill(pid, SIGKILL);
    }
};
} // namespace detail

ShortcutsCommandRun::ShortcutsCommandRun(std::shared_ptr<detail::ProcessExecutionState> state)
    : m_state(std::move(state))
{
}

void ShortcutsCommandRun::cancel() { m_state->stop(ProcessInterruption::cancelled); }

QString ShortcutsCommandRunner::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarrowin-shortcuts"));
}

ShortcutsCommandRunner::ShortcutsCommandRunner(QString program)
    : m_program(std::move(program))
{
}

namespace {
QString errnoText(const char *what, int error)
{
    return QStringLiteral("%1：%2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Reads from the start of `fd` up to `limit` bytes.
std::optional<QByteArray> readAll(int fd, qint64 limit, QString *error)
{
    QByteArray bytes;
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        *error = errnoText("无法读取输出", errno);
        return std::nullopt;
    }
    char buffer[65536];
    while (bytes.size() < limit) {
        const qint64 want = std::min<qint64>(sizeof buffer, limit - bytes.size());
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText("无法读取输出", errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

QString decodeUtf8(const QByteArray &bytes)
{
    // Invalid UTF-8 gives empty text rather than replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

struct Descriptors {
    int writeOut = -1, writeErr = -1, readOut = -1, readErr = -1;
    ~Descriptors()
    {
        for (int fd : {readOut, readErr, writeOut, writeErr})
            if (fd >= 0)
                ::close(fd);
    }
};

ProcessResult failed(const QString &text) { return ProcessResult{-1, QString(), text}; }

ProcessResult execute(const QString &program, const QStringList &arguments,
                      const std::shared_ptr<detail::ProcessExecutionState> &state)
{
    {
        std::lock_guard guard(state->lock);
        if (state->interruption) {
            state->isFinished = true;
            return failed(processInterruptionText(*state->interruption));
        }
    }
    const QString folder = QDir(QDir::tempPath())
                               .filePath(QStringLiteral("TarrowinShortcuts-")
                                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray folderPath = QFile::encodeName(folder);
    if (::mkdir(folderPath.constData(), 0700) != 0)
        return failed(errnoText("无法创建临时文件夹", errno));
    const QByteArray outPath = folderPath + "/stdout";
    const QByteArray errPath = folderPath + "/stderr";
    auto removeFolder = [&] {
        ::unlink(outPath.constData());
        ::unlink(errPath.constData());
        return ::rmdir(folderPath.constData()) == 0 || errno == ENOENT;
    };
    Descriptors fds;
    fds.writeOut = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    fds.writeErr = fds.writeOut < 0 ? -1 : ::open(errPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    fds.readOut = fds.writeErr < 0 ? -1 : ::open(outPath.constData(), O_RDONLY | O_CLOEXEC);
    fds.readErr = fds.readOut < 0 ? -1 : ::open(errPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fds.readErr < 0) {
        const int error = errno;
        removeFolder();
        return failed(errnoText("无法创建输出文件", error));
    }
    if (!removeFolder()) {
        const int error = errno;
        removeFolder();
        return failed(errnoText("无法移除临时文件夹", error));
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    const int childOut = fds.writeOut, childErr = fds.writeErr;
    process.setChildProcessModifier([childOut, childErr] {
        ::dup2(childOut, STDOUT_FILENO);
        ::dup2(childErr, STDERR_FILENO);
    });
    {
        std::lock_guard guard(state->lock);
        if (state->interruption) {
            state->isFinished = true;
            return failed(processInterruptionText(*state->interruption));
        }
        process.start();
        if (!process.waitForStarted(-1)) {
            state->isFinished = true;
            return failed(process.errorString());
        }
        state->pid = static_cast<pid_t>(process.processId());
        state->didLaunch = true;
    }
    process.waitForFinished(-1);
    std::optional<ProcessInterruption> interruption;
    {
        std::lock_guard guard(state->lock);
        state->hasExited = true;
        state->isFinished = true;
        interruption = state->interruption;
    }
    if (interruption)
        return failed(processInterruptionText(*interruption));
    if (process.exitStatus() != QProcess::NormalExit)
        return failed(process.errorString());
    const int status = process.exitCode();
    QString error;
    auto out = readAll(fds.readOut, ShortcutsCommandRunner::maximumOutputBytes, &error);
    if (!out)
        return failed(error);
    auto err = readAll(fds.readErr, ShortcutsCommandRunner::maximumOutputBytes, &error);
    if (!err)
        return failed(error);
    return ProcessResult{status, decodeUtf8(*out), decodeUtf8(*err)};
}
} // namespace

std::shared_ptr<ShortcutsCommandRun> ShortcutsCommandRunner::run(const QStringList &arguments,
                                                                 std::optional<double> timeout, QObject *context,
                                                                 std::function<void(ProcessResult)> completion)
{
    auto state = std::make_shared<detail::ProcessExecutionState>();
    auto handle = std::make_shared<ShortcutsCommandRun>(state);
    auto timer = std::make_shared<TaskHandle>();
    if (timeout) {
        *timer = Scheduler::instance().after(*timeout, nullptr,
                                             [state] { state->stop(ProcessInterruption::timedOut); });
    }
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QObject *receiver = QCoreApplication::instance();
    std::thread([program = m_program, arguments, state, timer, guard, hadContext, receiver,
                 completion = std::move(completion)]() mutable {
        ProcessResult result = execute(program, arguments, state);
        QMetaObject::invokeMethod(
            receiver,
            [result = std::move(result), timer, guard, hadContext, completion = std::move(completion)] {
                timer->cancel();
                if (hadContext && !guard)
                    return;
                if (completion)
                    completion(result);
            },
            Qt::QueuedConnection);
    }).detach();
    return handle;
}
