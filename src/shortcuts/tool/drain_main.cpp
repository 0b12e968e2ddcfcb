// tarrowin-drain LIFELINE FD…: the relay of one shortcut's run. Tarrowin
// starts it, in a session of its own and reaped by the system, before the
// run's tool, with a second read end of each of the run's outputs (FD…)
// and the read end of a pipe only Tarrowin writes into (LIFELINE). While
// Tarrowin reads the outputs it only waits; once Tarrowin hands the run
// over at a quit, or is gone however it ended (a crash, an out-of-memory
// kill, `kill -9`), it reads them to their end and keeps nothing, so the
// run and what it started never block on a full pipe nor die of SIGPIPE.
// It ends once nothing writes into the outputs any more.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>

#include "shortcuts/OutputDrain.h"

namespace {
// A descriptor number given on the command line, or -1.
int descriptor(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long fd = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || fd < 3 || fd > 1 << 20)
        return -1;
    return int(fd);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    // What ends a session's programs (its terminal going, a stop of the
    // run's group) is not for the relay: it ends with the outputs.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    int lifeline = descriptor(argv[1]);
    if (lifeline < 0)
        return 2;
    if (::fcntl(lifeline, F_GETFD) < 0)
        lifeline = -1; // not open: the application let go already
    int fds[maximumDrainedOutputs];
    int count = 0;
    for (int i = 2; i < argc && count < maximumDrainedOutputs; ++i) {
        const int fd = descriptor(argv[i]);
        if (fd < 0)
            return 2;
        if (::fcntl(fd, F_GETFD) < 0)
            continue; // not open: nothing to read
        fds[count++] = fd;
    }
    relayOutputs(lifeline, fds, count);
    return 0;
}
