#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>

// What one run of the shortcuts tool gave. Status -1 means the run failed
// before the tool's status was known; `errorOutput` then says why.
// `output` is the tool's standard output as it wrote it, known to be UTF-8
// (output that is not is empty); the listing is parsed from these bytes.
// `errorOutput` is the end of standard error: the last lines that fit in
// `ShortcutsCommandRunner::maximumErrorBytes`.
struct ProcessResult {
    int status = -1;
    QByteArray output;
    QString errorOutput;
};

enum class ProcessInterruption { cancelled, timedOut };
QString processInterruptionText(ProcessInterruption interruption);

namespace detail {
struct ProcessExecutionState;

// Test seams of the waiting thread. `childEnded` is called once the tool
// has ended and before it is reaped, with a function that asks the run to
// stop (as a time-out or cancellation arriving at that moment would);
// `signalling` is called under the run's lock right before a signal goes to
// the tool's process `pid`. Set them before a run starts.
struct ProcessTestHooks {
    std::function<void(const std::function<void()> &stop)> childEnded;
    std::function<void(qint64 pid)> signalling;
};
void setProcessTestHooks(ProcessTestHooks hooks);
} // namespace detail

// A run under way. The tool runs in a session of its own, so it and every
// process it starts form one process group. Cancelling (main thread) ends
// that group while the tool runs: SIGTERM at once, SIGKILL to whatever is
// left after `ShortcutsCommandRunner::terminationGrace` on the Scheduler;
// the run reports "操作已取消" as soon as the tool itself has ended. A stop
// never signals a process outside the group: the tool (the group's leader)
// is reaped only after the run has recorded under its lock that it ended
// and, once a stop was asked, after the group was killed, so the group's
// number cannot pass to another process before.
class ShortcutsCommandRun {
public:
    explicit ShortcutsCommandRun(std::shared_ptr<detail::ProcessExecutionState> state);
    void cancel();

private:
    friend class ShortcutsCommandRunner;
    std::shared_ptr<detail::ProcessExecutionState> m_state;
};

// Starts the shortcuts tool by absolute path with an argument list (never a
// shell), in a session of its own, its standard input from /dev/null (a
// script reads an end of file at once, never the application's input).
// Its standard output and error come through two pipes, read while it runs
// on a thread of its own. No run depends on the application staying alive:
// each has a relay (`tarrowin-drain`, beside the application binary, a
// process of its own in a session of its own) that holds a second read end
// of both pipes from before the tool starts and, once the application hands
// the run over or is gone however it ended, reads them to their end, so
// nothing the run started blocks on a full pipe or dies of SIGPIPE. While
// it runs: standard output is kept up to
// `maximumOutputBytes` and only drained past that, standard error keeps its
// last `maximumErrorBytes` (whole lines where it can), so a flooding tool
// neither fills a disk or the memory nor blocks, and the main thread only
// ever sees the small result. Once the tool has ended (its result then
// goes out), whatever it left running keeps its outputs: they are read to
// their end and nothing more is kept. The result comes back on the main thread
// through `completion` (dropped when `context` is gone). A time-out (on the
// Scheduler) ends the tool's group as a cancellation does and reports "读取快捷指令文件夹超时，请重试。"; a tool ended by a
// signal reports "快捷指令意外结束（信号 N）。". Without a time-out a run
// lasts as long as its tool: only a cancellation ends it.
//
// `handOver` (quitting) leaves every run running: the runs' relays read the
// outputs on, of tools still running and of what ended tools left behind,
// and the runs' threads end; those runs report nothing more. Only a group already
// asked to stop (by a cancellation or a time-out) is ended first, killed
// once its grace is over, as the Scheduler no longer runs. Destroying the
// runner hands over in the same way, so no thread outlives it.
// Main thread only.
class ShortcutsCommandRunner {
public:
    static constexpr qint64 maximumOutputBytes = 4 * 1024 * 1024;
    static constexpr qint64 maximumErrorBytes = 8 * 1024;
    // Between asking a stopped tool's group to end and killing it.
    static constexpr double terminationGrace = 2;

    // The tool beside the application binary.
    static QString defaultProgram();
    // The runs' relay beside the application binary.
    static QString defaultRelay();
    // What a run reports when that tool is missing.
    static QString missingToolText();

    explicit ShortcutsCommandRunner(QString program = defaultProgram(), QString relay = defaultRelay());
    ~ShortcutsCommandRunner();
    ShortcutsCommandRunner(const ShortcutsCommandRunner &) = delete;
    ShortcutsCommandRunner &operator=(const ShortcutsCommandRunner &) = delete;

    QString program() const { return m_program; }
    void setProgram(const QString &program) { m_program = program; }

    // A run given `recordPath` is recorded there (`ShortcutRunRecords`)
    // from its tool's start until its tool has ended; a run handed over
    // keeps its record.
    std::shared_ptr<ShortcutsCommandRun> run(const QStringList &arguments, std::optional<double> timeout,
                                             QObject *context, std::function<void(ProcessResult)> completion,
                                             const QString &recordPath = {});

    // For quitting: see above; a group asked to stop has up to `grace`
    // seconds to end before it is killed. Returns once every run's thread
    // has ended; the runner takes new runs afterwards.
    void handOver(double grace = terminationGrace);

private:
    // One run's thread; `finished` is set as the thread's last act.
    struct Worker {
        std::thread thread;
        std::shared_ptr<ShortcutsCommandRun> run;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Joins the threads that are done.
    void joinFinished();
    void openStopPipe();

    QString m_program;
    QString m_relay;
    std::list<Worker> m_workers;
    // Written once by `handOver`: every thread still reading ends, and the
    // runs' relays (whose lifeline it is; it hangs up when the application
    // is gone) read the outputs on.
    int m_stopReading[2] = {-1, -1};
};
