/*
 * Keeps a started program from inheriting open descriptors, by marking them close-on-exec in the
 * child between fork and exec.
 */
#include "platform/ChildProcess.h"

#include <QProcess>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ChildProcess {

void closeInheritedDescriptors(int first) noexcept
{
    // Marking instead of closing leaves the descriptors usable until exec, among them the pipe
    // over which QProcess reports a failed start.
    if (::close_range(unsigned(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without close_range (before 5.11): each possible descriptor.
    rlimit limit{};
    int last = 65535;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20)) - 1;
    for (int fd = first; fd <= last; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

void prepare(QProcess &process, std::function<void()> inChild)
{
    process.setChildProcessModifier([inChild = std::move(inChild)] {
        // The caller's step runs first, so descriptors it opens are marked as well.
        if (inChild)
            inChild();
        closeInheritedDescriptors();
    });
}

} // namespace ChildProcess
