#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QString>

#include <array>
#include <optional>

// The numbers of the media card and its parts, all derived from the height
// the island grants the card and the width it is given. Pure functions.
namespace MediaCardMetrics {

// The live card's fonts, line heights and boxes for a granted height h and
// a container width W.
struct Live {
    double titleFontSize = 0;
    double titleLineHeight = 0;
    double artistFontSize = 0;
    double artistLineHeight = 0;
    double lyricFontSize = 0;
    double lyricLineHeight = 0;
    double timeFontSize = 0;
    double timeLineHeight = 0;
    // All rows, the lyric line always counted: 101…111.
    double informationHeight = 0;
    double cardHeight = 0;
    double artworkSide = 0;
    double columnWidth = 0;
};
Live live(double availableHeight, double containerWidth);

// Space between the artwork and the information column.
inline constexpr double columnSpacing = 11;

// The idle card for a granted height h.
struct Idle {
    double tileSide = 0;      // clamp(0.36 h, 44, 62)
    double rowSpacing = 0;    // 0.22 × tile side
    double headingSize = 0;   // "换个心情"
    double subheadingSize = 0; // "从一首歌开始"
    double cardSpacing = 0;   // clamp(h ÷ 12, 10, 18)
};
Idle idle(double availableHeight);

// The progress fraction a snapshot shows: elapsed ÷ duration clamped to
// 0…1 when the duration is above 0; 0 otherwise, and for any value that is
// not finite.
double snapshotProgress(const PlaybackSnapshot &snapshot);
// A finite duration above 0, else 0.
double usableDuration(double duration);
// The elapsed label: the clamped progress × duration, "--:--" without a
// usable duration or with a progress that is not finite.
QString elapsedText(double progress, double duration);
QString durationText(double duration);

// The progress bar drawn `width` wide (at least 1) at fraction `progress`.
struct Scrubber {
    double fillWidth = 0;
    double knobSize = 0;
    double knobX = 0;
};
Scrubber scrubber(double width, double progress, bool isDragging);
// The fraction under the pointer at x on a bar `width` wide: 0…1.
double scrubFraction(double x, double width);

// The state glyph: each bar's vertical scale at time t (seconds), moving
// only when animating, with reduce motion off and while playing.
inline constexpr std::array<double, 3> glyphFrequencies{2.35, 1.85, 2.65};
inline constexpr std::array<double, 3> glyphPhaseOffsets{0.0, 1.75, 3.55};
inline constexpr std::array<double, 3> glyphMinimumScales{0.28, 0.38, 0.24};
inline constexpr std::array<double, 3> glyphAmplitudes{0.62, 0.58, 0.68};
inline constexpr std::array<double, 3> glyphStillScales{0.38, 0.62, 0.46};
bool glyphMoves(const PlaybackSnapshot &snapshot, bool isAnimating, bool reduceMotion);
double glyphBarScale(int bar, double t, bool moves);
// Opacity of the middle and the outer bars.
struct GlyphOpacities {
    double middle = 0;
    double outer = 0;
    double whole = 0;
};
GlyphOpacities glyphOpacities(const PlaybackSnapshot &snapshot);
QString glyphTooltip(PlaybackState state);

// The lyric line's slide: none when it overflows by 2 points or less, else
// clamp(overflow ÷ 18, 3.2, 9) seconds after a 0.65 s wait.
inline constexpr double lyricSlideDelay = 0.65;
std::optional<double> lyricSlideDuration(double overflow);

} // namespace MediaCardMetrics
