#include "shortcuts/OutputDrain.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

void drainOutputs(int *fds, int count) noexcept
{
    if (count > maximumDrainedOutputs)
        count = maximumDrainedOutputs;
    char buffer[4096];
    pollfd polled[maximumDrainedOutputs];
    while (count > 0) {
        for (int i = 0; i < count; ++i)
            polled[i] = pollfd{fds[i], POLLIN, 0};
        if (::poll(polled, nfds_t(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // From the back, so an ended descriptor's place can take the last one.
        for (int i = count - 1; i >= 0; --i) {
            if (polled[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                fds[i] = fds[count - 1];
                --count;
            }
        }
    }
}
