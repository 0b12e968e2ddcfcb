#pragma once

#include "kit/AppFonts.h"
#include "lyrics/LyricTimingEstimator.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

// One timed unit placed on its line: the UTF-16 range, the offset of its
// start from the line's start and its width (never negative).
struct LyricUnitLayout {
    LyricTextRange range;
    double minX = 0;
    double width = 0;
    friend bool operator==(const LyricUnitLayout &, const LyricUnitLayout &) = default;
};

// A lyric line measured in the font that paints it.
struct LyricTextLayout {
    double totalWidth = 1; // ceiling of the line's natural width, at least 1
    QList<LyricUnitLayout> units;

    // The width sung at playback time `t`: the finished units, plus the
    // active unit's part; the whole width once the line is complete.
    double revealedWidth(double t, const EstimatedLyricLine &line) const;

    friend bool operator==(const LyricTextLayout &, const LyricTextLayout &) = default;
};

// Measures lyric text with the very QFont that paints it (one-line
// QTextLayout, `cursorToX` at UTF-16 offsets). Two process-wide caches of at
// most 128 entries each, emptied whole when full, so per-frame redraws of a
// line cost one lookup. Main thread only.
namespace LyricTextMeasurer {

inline constexpr int cacheLimit = 128;

QFont systemFont(double size, QFont::Weight weight, FontDesign design);
LyricTextLayout layout(const EstimatedLyricLine &line, double fontSize, QFont::Weight weight, FontDesign design);
// Always semibold; the key is "<size>|<design>|<text>".
double width(const QString &text, double fontSize, FontDesign design);

// For tests: the number of entries in each cache, and emptying both.
int widthCacheCount();
int layoutCacheCount();
void resetCaches();
// The width cache's key for a text.
QString widthKey(const QString &text, double fontSize, FontDesign design);

} // namespace LyricTextMeasurer
