#include "shortcuts/OutputDrain.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

void relayOutputs(int lifeline, int *fds, int count) noexcept
{
    if (count > maximumDrainedOutputs)
        count = maximumDrainedOutputs;
    char buffer[4096];
    pollfd polled[maximumDrainedOutputs + 1];
    // Until the application lets go, it reads the outputs itself: only
    // their hang-up is watched (no event asked for, as POLLHUP always comes).
    bool draining = lifeline < 0;
    while (count > 0) {
        for (int i = 0; i < count; ++i)
            polled[i] = pollfd{fds[i], short(draining ? POLLIN : 0), 0};
        nfds_t watched = nfds_t(count);
        if (!draining)
            polled[watched++] = pollfd{lifeline, POLLIN, 0};
        if (::poll(polled, watched, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!draining && polled[count].revents != 0) {
            draining = true;
            ::close(lifeline);
            lifeline = -1;
        }
        // From the back, so an ended descriptor's place can take the last one.
        for (int i = count - 1; i >= 0; --i) {
            const short events = polled[i].revents;
            if (events == 0)
                continue;
            bool ended = (events & (POLLERR | POLLNVAL)) != 0;
            if (!ended && draining) {
                const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
                ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
            } else if (!ended) {
                ended = (events & POLLHUP) != 0; // the application reads what is left
            }
            if (ended) {
                ::close(fds[i]);
                fds[i] = fds[count - 1];
                --count;
            }
        }
    }
}
