// tarrowin-drain FD…: reads each given descriptor to its end and keeps
// nothing. When Tarrowin quits, the outputs of the programs its shortcuts
// still run (or left running) pass to this small process, so those
// programs never block on a full pipe nor die of a closed one. Tarrowin
// starts it in a session of its own, reaped by the system.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

#include "shortcuts/OutputDrain.h"

int main(int argc, char **argv)
{
    int fds[maximumDrainedOutputs];
    int count = 0;
    for (int i = 1; i < argc && count < maximumDrainedOutputs; ++i) {
        char *end = nullptr;
        errno = 0;
        const long fd = std::strtol(argv[i], &end, 10);
        if (errno != 0 || end == argv[i] || *end != '\0' || fd < 3 || fd > 1 << 20)
            return 2;
        if (::fcntl(int(fd), F_GETFD) < 0)
            continue; // not open: nothing to read
        fds[count++] = int(fd);
    }
    drainOutputs(fds, count);
    return 0;
}
