#include "shortcuts/ShortcutsCommandRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Scheduler.h"
#include "platform/ChildProcess.h"
#include "shortcuts/ShortcutRunRecords.h"
#include "shortcuts/ShortcutsToolProcess.h"

QString ShortcutsCommandRunner::missingToolText()
{
    return QStringLiteral("缺少 Tarrowin 的快捷指令助手 tarrowin-shortcuts，请重新安装 Tarrowin。");
}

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
// refused) or while the child is ours (which is then signalled). The tool
// runs in a session of its own, so its process number is also its group's:
// a stop ends the whole group, first asking (SIGTERM), then, after a grace
// on the Scheduler, forcing (SIGKILL). The waiting thread lets the tool be
// reaped only after it has set `hasExited` and, once a stop was asked, only
// after the group was forced: until then the number stays the tool's and
// its group's, so no signal can reach a process outside the group.
struct ProcessExecutionState {
    std::mutex lock;
    std::condition_variable changed;
    pid_t pid = 0;
    int pidfd = -1;
    bool didLaunch = false;
    bool hasExited = false;
    bool isFinished = false;
    // A stop signalled the group and its forced end is still to come.
    bool groupEndPending = false;
    std::optional<ProcessInterruption> interruption;
    ProcessTestHooks hooks = currentHooks();

    ~ProcessExecutionState()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }

    // Asks the tool's group to end; true when it was signalled, and the
    // caller then owes `forceGroupEnd` (after the grace).
    bool stop(ProcessInterruption reason, bool owesForcedEnd = true)
    {
        std::lock_guard guard(lock);
        if (isFinished || interruption)
            return false;
        if (!didLaunch) {
            interruption = reason;
            return false;
        }
        if (hasExited || !ShortcutRunRecords::maySignalGroup(pid))
            return false;
        interruption = reason;
        if (hooks.signalling)
            hooks.signalling(pid);
        ::kill(-pid, SIGTERM);
        groupEndPending = owesForcedEnd;
        return owesForcedEnd;
    }

    // Kills what is left of the group; the tool is not reaped before this.
    void forceGroupEnd()
    {
        std::lock_guard guard(lock);
        if (!groupEndPending)
            return;
        if (ShortcutRunRecords::maySignalGroup(pid))
            ::kill(-pid, SIGKILL);
        groupEndPending = false;
        changed.notify_all();
    }

    // A stop asked the group to end and its forced end is still to come.
    bool forcedEndPending()
    {
        std::lock_guard guard(lock);
        return groupEndPending;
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
        changed.notify_all();
    }

    // On the waiting thread before reaping: a group being stopped keeps its
    // number until it was forced to end.
    void waitForGroupEnd()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return !groupEndPending; });
    }

    // Whether the tool ended before `deadline`.
    bool waitForExit(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock guard(lock);
        return changed.wait_until(guard, deadline, [this] { return hasExited || !didLaunch || isFinished; });
    }
};

} // namespace detail

ShortcutsCommandRun::ShortcutsCommandRun(std::shared_ptr<detail::ProcessExecutionState> state)
    : m_state(std::move(state))
{
}

QString ShortcutsCommandRunner::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarrowin-shortcuts"));
}

QString ShortcutsCommandRunner::defaultRelay()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarrowin-drain"));
}

ShortcutsCommandRunner::ShortcutsCommandRunner(QString program, QString relay)
    : m_program(std::move(program))
    , m_relay(std::move(relay))
{
    openStopPipe();
}

ShortcutsCommandRunner::~ShortcutsCommandRunner()
{
    handOver();
    for (int fd : m_stopReading)
        if (fd >= 0)
            ::close(fd);
}

void ShortcutsCommandRunner::openStopPipe()
{
    for (int &fd : m_stopReading) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (::pipe2(m_stopReading, O_CLOEXEC | O_NONBLOCK) != 0)
        m_stopReading[0] = m_stopReading[1] = -1;
}

void ShortcutsCommandRunner::joinFinished()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->finished->load()) {
            ++it;
            continue;
        }
        it->thread.join(); // it has nothing left to do
        it = m_workers.erase(it);
    }
}

namespace {
QString errnoText(const char *what, int error)
{
    return QStringLiteral("%1：%2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(error)));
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
    void closeWriting()
    {
        for (int *fd : {&writeOut, &writeErr})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
    ~Descriptors()
    {
        for (int fd : {readOut, readErr, writeOut, writeErr})
            if (fd >= 0)
                ::close(fd);
    }
};

ProcessResult failed(const QString &text) { return ProcessResult{-1, QByteArray(), text}; }

// One output of the tool, read from its pipe while it runs. Standard output
// is kept from its start up to its cap, then only drained; standard error
// keeps its end, as a terminal shows it: past its cap the oldest bytes go,
// so what stays is the last lines that fit. Nothing past a cap is stored
// and the tool is never blocked or killed for writing more.
struct OutputPipe {
    int fd = -1;
    qint64 cap = ShortcutsCommandRunner::maximumOutputBytes;
    bool keepsEnd = false;
    QByteArray bytes;
    bool truncated = false;
    bool ended = false;
    int error = 0;

    // Reads what the pipe holds now (the descriptor is non-blocking).
    void readAvailable()
    {
        char buffer[65536];
        while (!ended) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    error = errno;
                    ended = true;
                }
                return;
            }
            if (n == 0) {
                ended = true;
                return;
            }
            if (keepsEnd) {
                keepEnd(buffer, n);
                continue;
            }
            const qint64 room = cap - bytes.size();
            if (n > room)
                truncated = true;
            if (room > 0)
                bytes.append(buffer, std::min<qint64>(n, room));
        }
    }

    void keepEnd(const char *data, qint64 n)
    {
        if (n >= cap) {
            bytes = QByteArray(data + n - cap, cap);
            truncated = true;
            return;
        }
        bytes.append(data, n);
        // Dropped in steps of at least a cap, so each byte moves at most once.
        if (bytes.size() >= 2 * cap) {
            bytes.remove(0, bytes.size() - cap);
            truncated = true;
        }
    }

    // The end that fits, starting at a line when one starts inside it, and
    // never inside a character.
    void finishEnd()
    {
        if (!keepsEnd || !truncated)
            return;
        if (bytes.size() > cap)
            bytes.remove(0, bytes.size() - cap);
        const qsizetype lineBreak = bytes.indexOf('\n');
        if (lineBreak >= 0 && lineBreak + 1 < bytes.size()) {
            bytes.remove(0, lineBreak + 1);
            return;
        }
        qsizetype start = 0;
        while (start < bytes.size() && start < 3 && (uchar(bytes[start]) & 0xC0) == 0x80)
            ++start;
        bytes.remove(0, start);
    }
};

// Whether the tool has ended (without reaping it); `info` then tells how.
bool toolHasEnded(pid_t pid, siginfo_t &info)
{
    info = siginfo_t{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR)
            return true; // not our child any more: nothing to wait for
    }
    return info.si_pid != 0;
}

enum class Collected { toolEnded, handedOver };

// Whether `stop` (the runner's quit) has been written.
bool stopAsked(const pollfd &polled) { return polled.revents != 0; }

// Reads both outputs while the tool runs and returns once it has ended and
// what it wrote before is read, or once `stop` asks for the hand-over. A
// descendant that keeps an output open does not hold the run up.
Collected collectOutputs(pid_t pid, int pidfd, OutputPipe &out, OutputPipe &err, siginfo_t &info, int stop)
{
    for (;;) {
        if (toolHasEnded(pid, info)) {
            out.readAvailable();
            err.readAvailable();
            return Collected::toolEnded;
        }
        pollfd fds[4];
        nfds_t count = 0;
        for (OutputPipe *pipe : {&out, &err})
            if (!pipe->ended)
                fds[count++] = pollfd{pipe->fd, POLLIN, 0};
        if (pidfd >= 0)
            fds[count++] = pollfd{pidfd, POLLIN, 0};
        fds[count++] = pollfd{stop, POLLIN, 0};
        // Without a pidfd the end is looked for every 50 ms.
        const int wait = pidfd >= 0 ? -1 : 50;
        if (::poll(fds, count, wait) < 0 && errno != EINTR)
            return Collected::toolEnded;
        out.readAvailable();
        err.readAvailable();
        // A tool that has just ended still gives its result.
        if (stopAsked(fds[count - 1]) && !toolHasEnded(pid, info))
            return Collected::handedOver;
    }
}

// What the tool left behind (a program it started in the background) may
// keep writing into the outputs long after the tool ended. They are read to
// their end, keeping nothing, until `stop` (the runner's quit) lets the
// run's relay read them on.
void drainToEnd(OutputPipe &out, OutputPipe &err, int stop)
{
    for (OutputPipe *pipe : {&out, &err}) {
        pipe->bytes.clear();
        pipe->bytes.squeeze();
        pipe->cap = 0;
        pipe->keepsEnd = false;
    }
    while (!out.ended || !err.ended) {
        pollfd fds[3];
        nfds_t count = 0;
        for (OutputPipe *pipe : {&out, &err})
            if (!pipe->ended)
                fds[count++] = pollfd{pipe->fd, POLLIN, 0};
        fds[count++] = pollfd{stop, POLLIN, 0};
        if (::poll(fds, count, -1) < 0 && errno != EINTR)
            return;
        if (stopAsked(fds[count - 1]))
            return;
        out.readAvailable();
        err.readAvailable();
    }
}

// A tool that did not exit by itself, in the page's language.
QString endedBySignalText(int signal)
{
    if (signal <= 0)
        return QStringLiteral("快捷指令意外结束。");
    return QStringLiteral("快捷指令意外结束（信号 %1）。").arg(signal);
}

// Why the tool could not start: our own helper missing says so, not the
// system's error text.
QString startFailureText(const QString &program, int error)
{
    const QFileInfo tool(program);
    if (!tool.exists() || !tool.isFile() || !tool.isExecutable())
        return ShortcutsCommandRunner::missingToolText();
    return errnoText("无法启动快捷指令助手", error);
}

// Runs the tool, hands its result to `deliver` once it has ended and,
// after a stop, reaps it only once its group was forced to end. The run's
// relay (`relay`, see `relayOutputs`) holds the outputs from before the
// start, with `stop` as its lifeline: at the runner's quit, or when the
// application is gone, it reads them on and the tool is left running. A run
// given a `recordPath` is recorded there while its tool runs.
void execute(const QString &program, const QStringList &arguments, const QString &relay, const QString &recordPath,
             const std::shared_ptr<detail::ProcessExecutionState> &state, int stop,
             const std::function<void(ProcessResult)> &deliver)
{
    auto refuse = [&](const QString &text) {
        {
            std::lock_guard guard(state->lock);
            state->isFinished = true;
            state->changed.notify_all();
        }
        deliver(failed(text));
    };
    {
        std::lock_guard guard(state->lock);
        if (state->interruption) {
            state->isFinished = true;
            return deliver(failed(processInterruptionText(*state->interruption)));
        }
    }
    // Without the runner's quit signal the run could not be handed over.
    if (stop < 0)
        return refuse(errnoText("无法创建输出通道", EMFILE));
    // The outputs go through pipes, read as they come: nothing is written
    // to disk and nothing past the caps is kept.
    Descriptors fds;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return refuse(errnoText("无法创建输出通道", errno));
    fds.readOut = outPipe[0];
    fds.writeOut = outPipe[1];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return refuse(errnoText("无法创建输出通道", errno));
    fds.readErr = errPipe[0];
    fds.writeErr = errPipe[1];
    if (!ShortcutsToolProcess::moveAboveStandard(fds.writeOut) || !ShortcutsToolProcess::moveAboveStandard(fds.writeErr))
        return refuse(errnoText("无法创建输出通道", errno));
    for (int fd : {fds.readOut, fds.readErr})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The relay holds the outputs before anything writes into them, so no
    // write ever finds them without a reader, whatever becomes of us.
    if (int error = 0; !ShortcutsToolProcess::startRelay(stop, {fds.readOut, fds.readErr}, relay, error))
        return refuse(errnoText("无法创建输出通道", error));

    int pidfd = -1;
    {
        std::lock_guard guard(state->lock);
        if (state->interruption) {
            state->isFinished = true;
            return deliver(failed(processInterruptionText(*state->interruption)));
        }
        int error = 0;
        const pid_t pid = ShortcutsToolProcess::startTool(program, arguments, fds.writeOut, fds.writeErr, error);
        if (pid < 0) {
            state->isFinished = true;
            state->changed.notify_all();
            return deliver(failed(startFailureText(program, error)));
        }
        state->pid = pid;
        state->pidfd = detail::openPidfd(state->pid);
        if (state->pidfd >= 0)
            pidfd = ::fcntl(state->pidfd, F_DUPFD_CLOEXEC, 0);
        state->didLaunch = true;
    }
    // Only the tool writes into the pipes now.
    fds.closeWriting();
    // Recorded only while the tool is ours and unreaped, so the number is
    // its own; removed before it is reaped.
    bool recorded = false;
    if (!recordPath.isEmpty()) {
        if (const auto run = ShortcutRunRecords::describe(QUuid(), state->pid))
            recorded = ShortcutRunRecords::write(recordPath, *run) == 0;
    }
    // Waits for the end without reaping: until `markExited` the process
    // number stays the tool's, so a stop that gets the lock first signals the
    // tool's group (running or ended), never a newcomer.
    OutputPipe out;
    out.fd = fds.readOut;
    OutputPipe err;
    err.fd = fds.readErr;
    err.cap = ShortcutsCommandRunner::maximumErrorBytes;
    err.keepsEnd = true;
    siginfo_t info{};
    const Collected collected = collectOutputs(state->pid, pidfd, out, err, info, stop);
    if (pidfd >= 0)
        ::close(pidfd);
    if (collected == Collected::handedOver) {
        // Left running, its record kept for the next start: nothing signals
        // it from now on, and it is never reaped here (the system reaps it
        // once the application is gone); the relay reads its outputs on.
        std::lock_guard guard(state->lock);
        state->isFinished = true;
        state->changed.notify_all();
        return;
    }
    if (recorded)
        QFile::remove(recordPath);
    if (state->hooks.childEnded)
        state->hooks.childEnded([state] { state->stop(ProcessInterruption::cancelled, false); });
    state->markExited();
    std::optional<ProcessInterruption> interruption;
    {
        std::lock_guard guard(state->lock);
        state->isFinished = true;
        interruption = state->interruption;
    }
    deliver([&] {
        if (interruption)
            return failed(processInterruptionText(*interruption));
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
            return failed(endedBySignalText(info.si_status));
        if (info.si_code != CLD_EXITED)
            return failed(endedBySignalText(0));
        if (out.error)
            return failed(errnoText("无法读取输出", out.error));
        if (err.error)
            return failed(errnoText("无法读取输出", err.error));
        if (out.truncated)
            dropCutCharacter(out.bytes);
        err.finishEnd();
        // Output that is not UTF-8 counts as empty.
        if (!out.bytes.isValidUtf8())
            out.bytes.clear();
        return ProcessResult{info.si_status, std::move(out.bytes), decodeUtf8(err.bytes)};
    }());
    state->waitForGroupEnd();
    while (::waitpid(state->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    drainToEnd(out, err, stop);
}

void scheduleForcedEnd(const std::shared_ptr<detail::ProcessExecutionState> &state)
{
    Scheduler::instance().after(ShortcutsCommandRunner::terminationGrace, nullptr,
                                [state] { state->forceGroupEnd(); });
}
} // namespace

void ShortcutsCommandRun::cancel()
{
    if (m_state->stop(ProcessInterruption::cancelled))
        scheduleForcedEnd(m_state);
}

void ShortcutsCommandRunner::handOver(double grace)
{
    // Groups asked to stop (by the user or a time-out) still end: their
    // forced end, due on the Scheduler, which no longer runs, comes once
    // they have had the grace to end by themselves.
    QList<std::shared_ptr<detail::ProcessExecutionState>> stopping;
    for (const Worker &worker : m_workers)
        if (!worker.finished->load() && worker.run->m_state->forcedEndPending())
            stopping.append(worker.run->m_state);
    if (!stopping.isEmpty()) {
        const auto after = [](double seconds) {
            return std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000));
        };
        auto deadline = after(grace);
        for (const auto &state : std::as_const(stopping))
            state->waitForExit(deadline);
        for (const auto &state : std::as_const(stopping))
            state->forceGroupEnd();
        // Killed: their results go out before the hand-over.
        deadline = after(terminationGrace);
        for (const auto &state : std::as_const(stopping))
            state->waitForExit(deadline);
    }
    if (m_stopReading[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopReading[1], &byte, 1);
    }
    for (Worker &worker : m_workers)
        worker.thread.join();
    m_workers.clear();
    // The byte stays: every relay of these runs reads their outputs on.
    // Every thread that read the old one has ended.
    openStopPipe();
}

std::shared_ptr<ShortcutsCommandRun> ShortcutsCommandRunner::run(const QStringList &arguments,
                                                                 std::optional<double> timeout, QObject *context,
                                                                 std::function<void(ProcessResult)> completion,
                                                                 const QString &recordPath)
{
    auto state = std::make_shared<detail::ProcessExecutionState>();
    auto handle = std::make_shared<ShortcutsCommandRun>(state);
    auto timer = std::make_shared<TaskHandle>();
    if (timeout) {
        *timer = Scheduler::instance().after(*timeout, nullptr, [state] {
            if (state->stop(ProcessInterruption::timedOut))
                scheduleForcedEnd(state);
        });
    }
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    // The application outlives the runner, which joins this thread before
    // it goes: the result is always posted to a living object.
    QObject *receiver = QCoreApplication::instance();
    joinFinished();
    if (m_stopReading[0] < 0)
        openStopPipe();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const int stop = m_stopReading[0];
    std::thread thread([program = m_program, relay = m_relay, recordPath, arguments, state, stop, timer, guard,
                        hadContext, receiver, finished, completion = std::move(completion)]() mutable {
        execute(program, arguments, relay, recordPath, state, stop, [&](ProcessResult result) {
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
        });
        finished->store(true);
    });
    m_workers.push_back(Worker{std::move(thread), handle, std::move(finished)});
    return handle;
}
