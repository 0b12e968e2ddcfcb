#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"

#include <algorithm>

// Where playback stood at a moment of the Scheduler's monotonic clock: the
// playback time at host time t is max(mediaTime + playbackRate ×
// max(t − hostTime, 0), 0). Views that reveal lyrics compute their time from
// it at each redraw, so nothing is published per frame.
struct PlaybackTimeAnchor {
    double mediaTime = 0;
    double hostTime = 0;
    double playbackRate = 0;

    double playbackTime(double now) const
    {
        return std::max(mediaTime + playbackRate * std::max(now - hostTime, 0.0), 0.0);
    }
    double playbackTimeNow() const { return playbackTime(Scheduler::instance().now()); }

    // (max(elapsed, 0), now, 1 while playing else 0).
    static PlaybackTimeAnchor from(const PlaybackSnapshot &snapshot)
    {
        return {std::max(snapshot.elapsed, 0.0), Scheduler::instance().now(),
                snapshot.state == PlaybackState::playing ? 1.0 : 0.0};
    }

    friend bool operator==(const PlaybackTimeAnchor &, const PlaybackTimeAnchor &) = default;
};
