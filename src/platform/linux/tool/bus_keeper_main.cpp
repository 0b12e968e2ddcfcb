// tarrowin-bus-keeper: the session bus of a Tarrowin started without one.
//
// Programs that Tarrowin starts (a shortcut's editor, a file opened from the
// shelf) inherit the bus's address, and GTK programs end when their bus
// goes, so the bus must live as long as any of them may still use it, not
// as long as Tarrowin. This small process starts `dbus-daemon --session` in
// a session of its own and keeps it:
// - while a Tarrowin holds a connection to the keeper's socket (descriptor
//   3 is the first, from the Tarrowin that started it; a later start that
//   finds the socket connects and gets the same bus), and
// - after that, while a process outside the bus's own session carries the
//   bus's address and the mark of what Tarrowin started
//   (BusKeeper::holderVariable) in its environment. What the bus started
//   for itself never carries the mark, also when it left the bus's session
//   (the document store's FUSE helper, a daemon forking itself away). The
//   processes found are waited for, and the others looked for again only
//   once they have all ended.
// Then it ends the bus and every process the bus started, and exits. It
// ends the same way on SIGTERM, SIGINT or SIGHUP, and when the bus ends.
// Every connection answers with the bus's address on one line; only
// processes of the same user are answered. Exit status 3: the socket's
// name is another process's.

#include "platform/linux/BusKeeperName.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int firstHolder = 3;
constexpr int lingerCheckMs = 2000;

long long elapsedMs(const timespec &start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void pauseMs(long ms)
{
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// The first line the bus prints: its address. Bounded so that a bus that
// never answers does not keep its starter waiting for ever.
std::string readAddressLine(int fd)
{
    std::string line;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    constexpr long long bound = 120000;
    while (elapsedMs(start) < bound) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(bound - elapsedMs(start)));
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
        line.append(buffer, std::size_t(n));
        if (const std::size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            return line;
        }
        if (line.size() > 4096)
            return {};
    }
    return {};
}

pid_t startBus(int &addressFd)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        // The bus leads a session (and process group) of its own; what it
        // starts belongs to it unless it leaves on purpose.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); // dup2 clears it on the copies
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (pipeFds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(pipeFds[1], 3); // the copy is not closed on exec
        for (int fd = 4; fd < 1024; ++fd)
            ::close(fd);
        const char *const argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=3", nullptr};
        ::execvp(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    addressFd = pipeFds[0];
    return pid;
}

// What /proc/PID/stat says after "pid (comm) ": state ppid pgrp session.
struct ProcessStat {
    long parent = -1;
    long session = -1;
};

// False for a process that is gone or a zombie.
bool readStat(long pid, ProcessStat &out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char *close = std::strrchr(text, ')');
    if (close == nullptr)
        return false;
    char state = 0;
    long group = 0;
    if (std::sscanf(close + 1, " %c %ld %ld %ld", &state, &out.parent, &group, &out.session) != 4)
        return false;
    return state != 'Z' && state != 'X';
}

// Passes every process id in /proc to `visit`.
template<typename Visit>
void eachProcess(Visit visit)
{
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return;
    while (dirent *item = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (end != item->d_name && *end == '\0')
            visit(pid);
    }
    ::closedir(proc);
}

// Whether the environment a process was started with holds every one of
// `entries` ("NAME=value").
bool environmentHolds(long pid, const std::vector<std::string> &entries)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/environ", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > (4u << 20))
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    std::size_t found = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        for (const std::string &entry : entries)
            if (text.compare(at, end - at, entry) == 0)
                ++found;
        at = end + 1;
    }
    return found >= entries.size();
}

// What the keeper is the parent of: the bus and, since the keeper adopts
// orphans, whatever the bus's services left running when their parent
// ended (a service that forked itself away, the document store's FUSE
// helper). So every process the bus started stays the keeper's
// descendant, in its session or not.
struct BusProcesses {
    pid_t bus;
    bool busEnded = false;

    // Collects those that ended; false once none is left.
    bool reap()
    {
        for (;;) {
            const pid_t done = ::waitpid(-1, nullptr, WNOHANG);
            if (done == bus)
                busEnded = true;
            if (done > 0)
                continue;
            return !(done < 0 && errno == ECHILD);
        }
    }

    // Signals the bus's session and every process the keeper adopted.
    void signalAll(int signal) const
    {
        ::kill(-bus, signal);
        const long self = long(::getpid());
        eachProcess([&](long pid) {
            ProcessStat stat;
            if (readStat(pid, stat) && (stat.parent == self || stat.session == long(bus)))
                ::kill(pid_t(pid), signal);
        });
    }

    // Reaps until nothing of the bus is left or `ms` passed; whether
    // nothing is left.
    bool waitForAll(long ms)
    {
        for (long waited = 0; reap(); waited += 10) {
            if (waited >= ms)
                return false;
            pauseMs(10);
        }
        return true;
    }

    // Ends the bus and everything it started: TERM, a moment to save, then
    // KILL, and waits until they are gone (not left dying after us). The
    // FUSE helper ignores signals and ends by itself, unmounting, once its
    // file system's server has ended: it is killed only when it does not.
    void stop()
    {
        signalAll(SIGTERM);
        if (waitForAll(1000))
            return;
        signalAll(SIGKILL);
        waitForAll(2000);
    }
};

// The processes that may still use the bus while no Tarrowin holds it:
// those started with its address and the mark of a program Tarrowin
// started (or one such a program started in turn), outside the bus's own
// session.
std::vector<long> markedProcesses(const std::vector<std::string> &marks, pid_t busSession)
{
    std::vector<long> found;
    const long self = long(::getpid());
    eachProcess([&](long pid) {
        ProcessStat stat;
        if (pid != self && environmentHolds(pid, marks) && readStat(pid, stat) && stat.session != long(busSession))
            found.push_back(pid);
    });
    return found;
}

// A descriptor that becomes readable when the process ends, or -1.
int processEndDescriptor(long pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void answer(int holder, const std::string &line)
{
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(holder, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

} // namespace

int main()
{
    ::setsid();
    // The bus hands its own environment to every service it starts: the
    // mark of what Tarrowin started must not be in it.
    ::unsetenv(BusKeeper::holderVariable);
    // Orphans of the bus's services come to the keeper (and are ended with
    // the bus), not to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t watchedSignals;
    sigemptyset(&watchedSignals);
    sigaddset(&watchedSignals, SIGTERM);
    sigaddset(&watchedSignals, SIGINT);
    sigaddset(&watchedSignals, SIGHUP);
    sigaddset(&watchedSignals, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &watchedSignals, nullptr);
    const int signals = ::signalfd(-1, &watchedSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    // Nothing that anyone reads: the standard three go nowhere.
    if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
    std::vector<int> holders;
    if (::fcntl(firstHolder, F_GETFD) >= 0) {
        ::fcntl(firstHolder, F_SETFD, FD_CLOEXEC);
        holders.push_back(firstHolder);
    }

    // The socket is also the lock: a second keeper for the same place
    // cannot bind it, and its starter then joins the first.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    socklen_t length = 0;
    const sockaddr_un address = BusKeeper::socketAddress(BusKeeper::socketName(), length);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), length) != 0
        || ::listen(listener, 16) != 0)
        return BusKeeper::nameTakenStatus;

    int addressFd = -1;
    BusProcesses bus{startBus(addressFd)};
    if (bus.bus < 0)
        return 1;
    const std::string busAddress = readAddressLine(addressFd);
    ::close(addressFd);
    if (busAddress.empty()) {
        bus.stop();
        return 1;
    }
    const std::string line = busAddress + "\n";
    for (int holder : holders)
        answer(holder, line);
    const std::vector<std::string> marks{"DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                         std::string(BusKeeper::holderVariable) + "=" + busAddress};

    // With no holder left, the marked processes found are waited for, and
    // /proc is looked through again only once all of them have ended:
    // whatever is marked by then was started by one of them (or by a
    // Tarrowin that held the bus meanwhile).
    std::vector<int> lingering;
    bool rescanEachTime = false; // no process descriptors: a look every two seconds
    for (;;) {
        if (holders.empty() && lingering.empty()) {
            const std::vector<long> marked = markedProcesses(marks, bus.bus);
            if (marked.empty())
                break;
            for (long pid : marked) {
                const int ended = processEndDescriptor(pid);
                if (ended < 0) {
                    rescanEachTime = errno == ENOSYS;
                    continue;
                }
                // The id may have passed to another process meanwhile.
                if (environmentHolds(pid, marks))
                    lingering.push_back(ended);
                else
                    ::close(ended);
            }
            if (lingering.empty() && !rescanEachTime)
                continue;
        }
        std::vector<pollfd> watched;
        watched.push_back({listener, POLLIN, 0});
        watched.push_back({signals, POLLIN, 0});
        for (int holder : holders)
            watched.push_back({holder, POLLIN, 0});
        for (int ended : lingering)
            watched.push_back({ended, POLLIN, 0});
        const int timeout = holders.empty() && rescanEachTime ? lingerCheckMs : -1;
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0) {
            signalfd_siginfo said{};
            bool stop = false;
            while (::read(signals, &said, sizeof said) == ssize_t(sizeof said))
                stop = stop || said.ssi_signo != SIGCHLD;
            bus.reap();
            if (stop || bus.busEnded)
                break;
        }
        if (watched[0].revents & POLLIN) {
            for (;;) {
                const int holder = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (holder < 0)
                    break;
                if (!BusKeeper::peerIsThisUser(holder)) {
                    ::close(holder);
                    continue;
                }
                answer(holder, line);
                holders.push_back(holder);
            }
        }
        const std::size_t firstEnded = 2 + holders.size();
        for (std::size_t i = 2; i < firstEnded; ++i) {
            if (watched[i].revents == 0)
                continue;
            char buffer[64];
            const ssize_t n = ::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                continue; // anything said is ignored
            ::close(watched[i].fd);
            holders.erase(std::remove(holders.begin(), holders.end(), watched[i].fd), holders.end());
        }
        for (std::size_t i = firstEnded; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            ::close(watched[i].fd);
            lingering.erase(std::remove(lingering.begin(), lingering.end(), watched[i].fd), lingering.end());
        }
    }
    ::close(listener);
    bus.stop();
    return 0;
}
