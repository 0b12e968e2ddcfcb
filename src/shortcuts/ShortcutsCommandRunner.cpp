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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Scheduler.h"

QString processInterruptionText(ProcessInterruption interruption)
{
    switch (interruption) {
    case ProcessInterruption::cancelled:
        return QStringLiteral("操作已取消");
    case ProcessInterruption::timedOut:
        return QStringLiteral("读取快捷指令文件夹超时，请重试。");
    }
    return {};
}

namespace detail {
namespace {
std::mutex hooksLock;
ProcessTestHooks hooks;

ProcessTestHooks currentHooks()
{
    std::lock_guard guard(hooksLock);
    return hooks;
}

// A descriptor that refers to the process `pid` itself, so that a signal
// sent through it can never reach another process that later gets the same
// number; -1 where the kernel has none (before Linux 5.3).
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Still our child and not yet reaped, so the number was the tool's when
    // the descriptor was opened.
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    Q_UNUSED(pid);
    return -1;
#endif
}
} // namespace

void setProcessTestHooks(ProcessTestHooks newHooks)
{
    std::lock_guard guard(hooksLock);
    hooks = std::move(newHooks);
}

// Shared by the waiting thread, the time-out, the cancellation and the
// caller; every flag is read and written under the lock, and the process is
// started under it, so a stop comes either before the start (which is then
// refused) or while the child is ours (which is then killed). The waiting
// thread lets the tool be reaped only after it has set `hasExited`: until
// then the tool's process number cannot be given to another process.
struct ProcessExecutionState {
    std::mutex lock;
    pid_t pid = 0;
    int pidfd = -1;
    bool didLaunch = false;
    bool hasExited = false;
    bool isFinished = false;
    std::optional<ProcessInterruption> interruption;
    ProcessTestHooks hooks = currentHooks();

    ~ProcessExecutionState()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }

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
        if (hooks.signalling)
            hooks.signalling(pid);
#ifdef SYS_pidfd_send_signal
        if (pidfd >= 0) {
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            return;
        }
#endif
        ::kill(pid, SIGKILL);
    }

    // Called on the waiting thread once the tool has ended (not reaped yet).
    void markExited()
    {
        std::lock_guard guard(lock);
        hasExited = true;
        if (pidfd >= 0) {
            ::close(pidfd);
            pidfd = -1;
        }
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

// Reads from the start of `fd` up to `limit` bytes; `truncated` tells
// whether there was more.
std::optional<QByteArray> readAll(int fd, qint64 limit, QString *error, bool *truncated = nullptr)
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
    if (truncated) {
        char probe;
        ssize_t n;
        do {
            n = ::read(fd, &probe, 1);
        } while (n < 0 && errno == EINTR);
        *truncated = n > 0;
    }
    return bytes;
}

// Output cut at the size cap may end inside a character: that partial
// character is dropped rather than the whole output.
void dropCutCharacter(QByteArray &bytes)
{
    qsizetype start = bytes.size();
    int continuation = 0;
    while (start > 0 && continuation < 3 && (uchar(bytes[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    if (start == 0)
        return;
    const uchar lead = uchar(bytes[start - 1]);
    const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (size > 1 && continuation + 1 < size)
        bytes.truncate(start - 1);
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

ProcessResult failed(const QString &text) { return ProcessResult{-1, QByteArray(), text}; }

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
        state->pidfd = detail::openPidfd(state->pid);
        state->didLaunch = true;
    }
    // Waits for the end without reaping: until `markExited` the process
    // number stays the tool's, so a stop that gets the lock first signals the
    // tool (running or ended), never a newcomer.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(state->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (state->hooks.childEnded)
        state->hooks.childEnded([state] { state->stop(ProcessInterruption::cancelled); });
    state->markExited();
    process.waitForFinished(-1);
    std::optional<ProcessInterruption> interruption;
    {
        std::lock_guard guard(state->lock);
        state->isFinished = true;
        interruption = state->interruption;
    }
    if (interruption)
        return failed(processInterruptionText(*interruption));
    if (process.exitStatus() != QProcess::NormalExit)
        return failed(process.errorString());
    const int status = process.exitCode();
    QString error;
    bool outTruncated = false;
    auto out = readAll(fds.readOut, ShortcutsCommandRunner::maximumOutputBytes, &error, &outTruncated);
    if (!out)
        return failed(error);
    if (outTruncated)
        dropCutCharacter(*out);
    // Output that is not UTF-8 counts as empty.
    if (!out->isValidUtf8())
        out->clear();
    auto err = readAll(fds.readErr, ShortcutsCommandRunner::maximumOutputBytes, &error);
    if (!err)
        return failed(error);
    return ProcessResult{status, std::move(*out), decodeUtf8(*err)};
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
