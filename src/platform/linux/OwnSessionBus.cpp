#include "platform/linux/OwnSessionBus.h"
#include "platform/ChildProcess.h"
#include "platform/linux/BusKeeperName.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

// The keeper's first line: the bus's address. It starts the bus first, so
// the bound is wide (a busy machine); a keeper that ends says nothing.
QByteArray readAddressLine(int fd)
{
    QByteArray line;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    constexpr long bound = 150000;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= bound)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(bound - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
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

// A connection to the running keeper of this place, or -1.
int joinKeeper()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    socklen_t length = 0;
    const sockaddr_un address = BusKeeper::socketAddress(BusKeeper::socketName(), length);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 || !BusKeeper::peerIsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray keeperProgram()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "tarrowin-bus-keeper";
    QByteArray self(path, n);
    return self.left(self.lastIndexOf('/') + 1) + "tarrowin-bus-keeper";
}

// Starts a keeper whose first holder is the returned connection; `keeper`
// receives its process id. -1 when it could not be started.
int startKeeper(pid_t &keeper)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const QByteArray program = keeperProgram();
    keeper = ::fork();
    if (keeper < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    if (keeper == 0) {
        // Only async-signal-safe calls until exec. No parent-death signal:
        // the keeper outlives us on purpose.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); // dup2 clears it on the copies
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (pair[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pair[1], 3); // the copy is not closed on exec
        ChildProcess::closeInheritedDescriptors(4);
        const char *const argv[] = {"tarrowin-bus-keeper", nullptr};
        ::execv(program.constData(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pair[1]);
    return pair[0];
}

} // namespace

OwnSessionBus::OwnSessionBus(int holder, pid_t keeper, QString address)
    : m_holder(holder)
    , m_keeper(keeper)
    , m_address(std::move(address))
{
}

OwnSessionBus::~OwnSessionBus()
{
    ::close(m_holder);
    // A keeper that already ended is not left a zombie; a running one is
    // left to run.
    if (m_keeper > 0)
        ::waitpid(m_keeper, nullptr, WNOHANG);
}

std::unique_ptr<OwnSessionBus> OwnSessionBus::startIfMissing(QString *refusal)
{
    if (sessionBusNamed())
        return nullptr;
    // Twice: a keeper started at the same moment by another start wins
    // the socket, and ours then joins it.
    bool nameTaken = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        pid_t keeper = 0;
        int holder = joinKeeper();
        if (holder < 0)
            holder = startKeeper(keeper);
        if (holder < 0)
            return nullptr;
        const QByteArray address = readAddressLine(holder);
        if (!address.isEmpty()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            // What we start from now on carries the mark that keeps the
            // bus for it after we have ended.
            qputenv(BusKeeper::holderVariable, address);
            return std::unique_ptr<OwnSessionBus>(
                new OwnSessionBus(holder, keeper, QString::fromLocal8Bit(address)));
        }
        ::close(holder);
        // Joined, yet no address: what listens there is no keeper.
        nameTaken = keeper == 0;
        if (keeper > 0) {
            ::kill(keeper, SIGTERM); // it stops the bus it may have started
            int status = 0;
            if (::waitpid(keeper, &status, 0) == keeper)
                nameTaken = WIFEXITED(status) && WEXITSTATUS(status) == BusKeeper::nameTakenStatus;
        }
    }
    // No bus then, for us and for what we start: never one the bus library
    // would autolaunch for the display, which nothing would ever end.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (nameTaken && refusal)
        *refusal = QStringLiteral("@") + QString::fromStdString(BusKeeper::socketName());
    return nullptr;
}
