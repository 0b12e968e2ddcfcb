#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>

#include <array>

class QPainter;

// The floating lyrics pill's measures and its two small drawings: the cover
// placeholder on the left and the three moving bars on the right. The line
// between them is the revealed lyric line or, without lyrics, the track's
// title and artist as plain text.
namespace CompactLyricsPill {

inline constexpr double spacing = 8;
inline constexpr double barSpacing = 1.8;
inline constexpr double barWidth = 2;
inline constexpr double barStackWidth = 10;
inline constexpr double minimumBarHeight = 2.5;
// The bars move at most this often.
inline constexpr double barFramesPerSecond = 12;

struct Metrics {
    double artworkSize = 0;      // min(max(h − 6, 13), 22)
    double barMaxHeight = 0;     // min(max(0.44 h, 8), 14)
    double horizontalPadding = 0; // max(min((h − a) / 2 + 3, 10), 6)
};
Metrics metrics(double height);

// Corner radius of the cover: max(min(0.28 × size, 6), 3.5).
double artworkCornerRadius(double size);
// Font size of the title-and-artist fallback line: at most 11.
double fallbackFontSize(double lyricFontSize);

// Whether the bars animate (and a frame clock runs).
bool barsAnimate(bool playing, bool visible, bool reduceMotion);
// Seconds since the first instant of 2001, UTC.
double referenceSeconds(const QDateTime &time);
// The three bar levels: moving between 0.28 and 1 while animating, else 0.4, 0.72 and 0.5.
std::array<double, 3> barLevels(bool animating, double t);
// A bar's height: max(maximum × min(max(level, 0.24), 1), 2.5).
double barHeight(double level, double maximum);
// Green while playing, dim white otherwise.
QColor barColor(bool playing);

// The three bars centred in `rect` (10 wide, `maximum` high).
void paintBars(QPainter &painter, const QRectF &rect, const std::array<double, 3> &levels, double maximum,
               bool playing);
// The cover placeholder: a soft white gradient with a note.
void paintArtworkPlaceholder(QPainter &painter, const QRectF &rect, bool isLive);

} // namespace CompactLyricsPill
