#pragma once

// The most descriptors one relay keeps.
constexpr int maximumDrainedOutputs = 256;

// Keeps a run's outputs readable for as long as anything writes into them,
// whatever becomes of the application: holds a second read end of each of
// `fds` (at most `maximumDrainedOutputs`) while the application reads them
// itself, and reads them to their end, keeping nothing, once `lifeline`
// (the read end of a pipe whose write end only the application holds)
// becomes readable (the application hands its runs over) or hangs up (the
// application is gone, however it ended). So the programs writing into the
// outputs never block on a full pipe nor die of SIGPIPE. An output whose
// writers have all closed it is dropped at once; returns once every one
// has. Only poll, read and close: a child between fork and exec may run
// it. `fds` is reordered on the way.
void relayOutputs(int lifeline, int *fds, int count) noexcept;
