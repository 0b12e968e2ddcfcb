/*
 * Value bundle of a playback snapshot, the current and next lyric lines with optional timings, and
 * two display settings; the defaults describe an idle player without lines.
 */
#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "lyrics/LyricTimingEstimator.h"

#include <QString>

#include <optional>

// What the capsule's lyrics mode shows.
struct CompactCapsuleLyricState {
    PlaybackSnapshot snapshot = PlaybackSnapshot::idle();
    std::optional<QString> currentLyricText;
    std::optional<QString> nextLyricText;
    std::optional<EstimatedLyricLine> currentLyricTiming;
    std::optional<EstimatedLyricLine> nextLyricTiming;
    std::optional<int> activeLyricSourceIndex;
    bool showsLyrics = true;
    double lyricFontSize = 11;
};
