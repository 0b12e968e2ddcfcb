#include "shortcuts/ShortcutsToolProcess.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "shortcuts/OutputDrain.h"

namespace ShortcutsToolProcess {
namespace {

// A program's command line as the bytes exec takes.
struct CommandLine {
    std::vector<QByteArray> words;
    std::vector<char *> argv;

    explicit CommandLine(const QString &program, const QStringList &arguments = {})
    {
        words.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            words.push_back(QFile::encodeName(argument));
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
};

// In a child between fork and exec (async-signal-safe): standard input from
// /dev/null, SIGPIPE at its default (the application's sockets have it
// ignored, and an ignored signal stays ignored across exec), no signal
// blocked, and no descriptor beyond the standard three.
void becomeStartedProgram()
{
    if (const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC); null >= 0) {
        if (null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ChildProcess::closeInheritedDescriptors();
}

// Closes every descriptor from `first` upwards (async-signal-safe).
void closeFrom(int first)
{
    if (::close_range(unsigned(first), ~0U, 0) == 0)
        return;
    rlimit limit{};
    int last = 65535;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20)) - 1;
    for (int fd = first; fd <= last; ++fd)
        ::close(fd);
}

} // namespace

// Descriptors at 3 and above, so that none is in the way of the standard
// three that a child sets up.
bool moveAboveStandard(int &fd)
{
    if (fd > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    ::close(fd);
    fd = moved;
    return true;
}

// Starts the tool in a session of its own (it leads its group), its
// standard output and error into `out` and `err`. The process number, or
// -1 with the reason in `error`.
pid_t startTool(const QString &program, const QStringList &arguments, int out, int err, int &error)
{
    CommandLine command(program, arguments);
    // Why exec failed, from the child; closed on a successful exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        becomeStartedProgram();
        ::execv(command.argv[0], command.argv.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &reason, sizeof reason);
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0) {
        error = errno;
        ::close(report[0]);
        return -1;
    }
    int reason = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &reason, sizeof reason);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof reason)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = reason;
        return -1;
    }
    return child;
}

// Starts the relay of a run's outputs: see the header. Only
// async-signal-safe calls after the fork.
bool startRelay(int lifeline, const std::vector<int> &fds, const QString &relay, int &error)
{
    const int count = std::min<int>(int(fds.size()), maximumDrainedOutputs);
    // The lifeline first, then the outputs.
    std::vector<int> given{lifeline};
    given.insert(given.end(), fds.begin(), fds.begin() + count);
    const int total = int(given.size());
    QStringList numbers;
    std::vector<int> placed(static_cast<size_t>(total)), moved(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        placed[size_t(i)] = STDERR_FILENO + 1 + i;
        numbers.append(QString::number(placed[size_t(i)]));
    }
    CommandLine command(relay, numbers);
    const int clear = STDERR_FILENO + 1 + total; // above every place
    const pid_t child = ::fork();
    if (child == 0) {
        // The middle process ends at once, so the relay is the system's to
        // reap.
        if (::fork() != 0)
            ::_exit(0);
        ::setsid();
        for (int i = 0; i < total; ++i)
            moved[size_t(i)] = ::fcntl(given[size_t(i)], F_DUPFD, clear);
        for (int i = 0; i < total; ++i)
            ::dup2(moved[size_t(i)], placed[size_t(i)]);
        if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
            for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
                if (null != standard)
                    ::dup2(null, standard);
        }
        // Nothing that ends the application's or the run's programs ends the
        // relay (ignored signals stay ignored across exec).
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
            ::sigaction(signal, &ignored, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Every other descriptor goes now, not at exec (the fallback below
        // runs without one): above all the run's write ends, so its outputs
        // end once the run's programs let go of them.
        closeFrom(clear);
        ::execv(command.argv[0], command.argv.data());
        relayOutputs(placed[0], placed.data() + 1, total - 1);
        ::_exit(0);
    }
    if (child < 0) {
        error = errno;
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The middle process could not fork: nothing holds the outputs.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = EAGAIN;
        return false;
    }
    return true;
}

} // namespace ShortcutsToolProcess
