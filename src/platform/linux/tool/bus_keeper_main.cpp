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
// - after that, while any process outside the bus's own session carries
//   the bus's address in its environment (checked every two seconds).
// Then it ends the bus's session (the services the bus started) and exits.
// It ends the same way on SIGTERM or SIGINT, and exits when the bus ends.
// Every connection answers with the bus's address on one line; only
// processes of the same user are answered.

#include "platform/linux/BusKeeperName.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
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

bool reaped(pid_t pid)
{
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
}

// Ends the bus's session: TERM, a moment to save, then KILL, and waits
// until the bus is gone (not left dying after us).
void stopSession(pid_t leader)
{
    ::kill(-leader, SIGTERM);
    for (int i = 0; i < 40 && !reaped(leader); ++i)
        pauseMs(25);
    ::kill(-leader, SIGKILL);
    for (int i = 0; i < 200 && !reaped(leader); ++i)
        pauseMs(10);
}

// The session a process belongs to, or -1.
long sessionOf(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char *close = std::strrchr(text, ')');
    if (close == nullptr)
        return -1;
    // After "pid (comm) ": state ppid pgrp session
    char state = 0;
    long ppid = 0, group = 0, session = -1;
    if (std::sscanf(close + 1, " %c %ld %ld %ld", &state, &ppid, &group, &session) != 4)
        return -1;
    return session;
}

bool environmentNames(long pid, const std::string &entry)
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
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, end - at, entry) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Whether a process outside the bus's own session may still use the bus:
// it was started with its address (a program Tarrowin started, or one
// that program started in turn).
bool busStillNamed(const std::string &address, pid_t busSession)
{
    const std::string entry = "DBUS_SESSION_BUS_ADDRESS=" + address;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return false;
    const long self = long(::getpid());
    bool named = false;
    while (dirent *item = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid == self)
            continue;
        if (sessionOf(pid) == long(busSession))
            continue;
        if (environmentNames(pid, entry)) {
            named = true;
            break;
        }
    }
    ::closedir(proc);
    return named;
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
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &stopping, nullptr);
    const int signals = ::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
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
        return 3;

    int addressFd = -1;
    const pid_t bus = startBus(addressFd);
    if (bus < 0)
        return 1;
    const std::string busAddress = readAddressLine(addressFd);
    ::close(addressFd);
    if (busAddress.empty()) {
        stopSession(bus);
        return 1;
    }
    const std::string line = busAddress + "\n";
    for (int holder : holders)
        answer(holder, line);
#ifdef SYS_pidfd_open
    const int busEnded = int(::syscall(SYS_pidfd_open, bus, 0));
#else
    const int busEnded = -1;
#endif

    for (;;) {
        if (holders.empty() && !busStillNamed(busAddress, bus)) {
            ::close(listener);
            stopSession(bus);
            return 0;
        }
        std::vector<pollfd> watched;
        watched.push_back({listener, POLLIN, 0});
        watched.push_back({signals, POLLIN, 0});
        watched.push_back({busEnded, POLLIN, 0});
        for (int holder : holders)
            watched.push_back({holder, POLLIN, 0});
        // Without a pidfd the bus's end is looked for at each check.
        const int timeout = holders.empty() || busEnded < 0 ? lingerCheckMs : -1;
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0) {
            ::close(listener);
            stopSession(bus);
            return 0;
        }
        if (watched[2].revents != 0 || (busEnded < 0 && reaped(bus))) {
            reaped(bus);
            return 0;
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
        for (std::size_t i = 3; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            char buffer[64];
            const ssize_t n = ::recv(watched[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                continue; // anything said is ignored
            ::close(watched[i].fd);
            holders.erase(std::remove(holders.begin(), holders.end(), watched[i].fd), holders.end());
        }
    }
    ::close(listener);
    stopSession(bus);
    return 1;
}
