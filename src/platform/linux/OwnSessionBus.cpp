#include "platform/linux/OwnSessionBus.h"
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

bool sessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime + "/bus")).exists();
}

// Reads the first line the daemon prints, for at most five seconds.
QByteArray readAddressLine(int fd)
{
    QByteArray line;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= 5000)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(5000 - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        line.append(buffer, n);
        if (const qsizetype end = line.indexOf('\n'); end >= 0)
            return line.left(end).trimmed();
        if (line.size() > 4096)
            return {};
    }
}

void stopSession(pid_t leader)
{
    // The daemon leads a session (and process group) of its own; what it
    // started belongs to the same group unless it left on purpose.
    ::kill(-leader, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        const pid_t done = ::waitpid(leader, nullptr, WNOHANG);
        if (done == leader || (done < 0 && errno == ECHILD))
            break;
        ::usleep(25 * 1000);
    }
    ::kill(-leader, SIGKILL);
    // A killed process ends a moment later (the kernel tears it down);
    // once its status is taken it is gone, not left dying after us.
    for (int i = 0; i < 200; ++i) {
        const pid_t done = ::waitpid(leader, nullptr, WNOHANG);
        if (done == leader || (done < 0 && errno == ECHILD))
            break;
        ::usleep(10 * 1000);
    }
}

} // namespace

OwnSessionBus::OwnSessionBus(pid_t pid, QString address)
    : m_pid(pid)
    , m_address(std::move(address))
{
}

OwnSessionBus::~OwnSessionBus()
{
    stopSession(m_pid);
}

std::unique_ptr<OwnSessionBus> OwnSessionBus::startIfMissing()
{
    if (sessionBusNamed())
        return nullptr;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return nullptr;
    const QByteArray addressArgument = "--print-address=" + QByteArray::number(3);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec. The bus also ends
        // when the application dies without stopping it.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (pipeFds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], 3); // the copy is not closed on exec
        ChildProcess::closeInheritedDescriptors(4);
        const char *const argv[] = {"dbus-daemon", "--session", "--nofork", addressArgument.constData(), nullptr};
        ::execvp(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const QByteArray address = readAddressLine(pipeFds[0]);
    ::close(pipeFds[0]);
    if (address.isEmpty()) {
        stopSession(pid);
        return nullptr;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return std::unique_ptr<OwnSessionBus>(new OwnSessionBus(pid, QString::fromLocal8Bit(address)));
}
