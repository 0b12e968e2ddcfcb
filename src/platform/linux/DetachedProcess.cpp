#include "platform/DetachedProcess.h"
#include "platform/ChildProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace DetachedProcess {
namespace {

// What went wrong in the child, sent back through the pipe.
struct Failure {
    int step = 0; // 1: the folder, 2: the program
    int error = 0;
};

[[noreturn]] void fail(int fd, int step)
{
    const Failure failure{step, errno};
    [[maybe_unused]] const ssize_t written = ::write(fd, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

bool start(const QString &program, const QStringList &arguments, const QByteArray &workingDirectory, QString *error)
{
    return startWith(program, arguments, Options{workingDirectory, std::nullopt, false}, error);
}

bool startWith(const QString &program, const QStringList &arguments, const Options &options, QString *error)
{
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    const QByteArray file = QFile::encodeName(program);
    std::vector<QByteArray> words{file};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray folder = options.workingDirectory;
    std::vector<QByteArray> variables;
    std::vector<char *> envp;
    if (options.environment) {
        for (const QString &variable : *options.environment)
            variables.push_back(variable.toLocal8Bit());
        for (QByteArray &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
    const bool discardOutput = options.discardOutput;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The middle process ends at once, so the program is the system's
        // to reap.
        ::close(fds[0]);
        const pid_t program = ::fork();
        if (program < 0)
            fail(fds[1], 2);
        if (program > 0)
            ::_exit(0);
        ::setsid();
        // The program starts as it would from a terminal: SIGPIPE at its
        // default (the application's sockets have it ignored, and an ignored
        // signal stays ignored across exec) and only the standard
        // descriptors (the error pipe is closed on exec already).
        ::signal(SIGPIPE, SIG_DFL);
        ChildProcess::closeInheritedDescriptors();
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            fail(fds[1], 1);
        if (const int null = ::open("/dev/null", O_RDWR); null >= 0) {
            ::dup2(null, 0);
            if (discardOutput) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            if (null > 2)
                ::close(null);
        }
        if (envp.empty())
            ::execv(argv[0], argv.data());
        else
            ::execve(argv[0], argv.data(), envp.data());
        fail(fds[1], 2);
    }
    ::close(fds[1]);
    if (child < 0) {
        const int saved = errno;
        ::close(fds[0]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(saved));
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on the program's exec (nothing read) or carries why
    // it could not start.
    Failure failure;
    ssize_t got = 0;
    do {
        got = ::read(fds[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    if (got == ssize_t(sizeof failure)) {
        if (error) {
            const QString reason = QString::fromLocal8Bit(std::strerror(failure.error));
            *error = failure.step == 1 ? QStringLiteral("无法进入目录：") + reason : reason;
        }
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error)
            *error = QStringLiteral("无法启动进程");
        return false;
    }
    return true;
}

} // namespace DetachedProcess
