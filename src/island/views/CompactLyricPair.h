#pragma once

#include "island/views/CompactMusicPresentation.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/LyricsModels.h"

#include <QList>
#include <QString>

#include <optional>

// The two lyric lines the capsule shows together. Lines pair up by their
// position among the lines that have text (1st with 2nd, 3rd with 4th, …),
// so the capsule turns over two lines at a time.
struct CompactLyricPair {
    int firstIndex = 0;
    std::optional<int> secondIndex;

    friend bool operator==(const CompactLyricPair &, const CompactLyricPair &) = default;

    // The pair holding the line at `index`; none for an index outside the
    // lines, without any line that has text, or before the first such line.
    static std::optional<CompactLyricPair> resolve(std::optional<int> index, const QList<LyricLine> &lines);
    // The line's words trimmed, else its translation trimmed, else empty.
    static QString displayText(const LyricLine &line);
};

// The one line the floating lyrics pill shows.
struct CompactSingleLineLyric {
    QString text;
    std::optional<EstimatedLyricLine> timing; // drives the progressive reveal; absent for track text
    bool isFallbackTrackText = false;         // the track's title and artist rather than a lyric

    friend bool operator==(const CompactSingleLineLyric &, const CompactSingleLineLyric &) = default;

    // The pill's line: the second line of the pair once the singer reached
    // it, else the first, else the second; without any lyric, "title · artist"
    // of a live track; otherwise none.
    static std::optional<CompactSingleLineLyric> choose(const std::optional<CompactMusicPresentation> &presentation,
                                                        std::optional<int> activeLyricSourceIndex,
                                                        const std::optional<EstimatedLyricLine> &currentLyricTiming,
                                                        const std::optional<EstimatedLyricLine> &nextLyricTiming,
                                                        const CompactMusicTrackSnapshot &track);
};
