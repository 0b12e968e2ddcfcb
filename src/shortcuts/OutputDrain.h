#pragma once

// The most descriptors one drainer reads.
constexpr int maximumDrainedOutputs = 256;

// Reads every descriptor of `fds` (at most `maximumDrainedOutputs`) to its
// end and keeps nothing, so the programs writing into them never block on a
// full pipe nor die of a closed one; returns once every one has ended (or
// failed to read). Only poll and read: a child between fork and exec may
// run it. `fds` is reordered on the way.
void drainOutputs(int *fds, int count) noexcept;
