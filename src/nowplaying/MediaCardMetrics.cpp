/*
 * Turns the height and width granted to the media card into fonts, boxes and positions, and
 * playback times into fractions, labels and glyph scales. No state is kept, so calls may come in
 * any order. Card sizes follow one pattern: replace a non-finite input, scale it, then clamp it.
 * Durations pass through usableDuration first, so a zero or NaN duration is never divided by.
 */
#include "nowplaying/MediaCardMetrics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MediaCardMetrics {

namespace {
// NaN passes through both comparisons unchanged, so callers must rule it out first.
double clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}
} // namespace

Live live(double availableHeight, double containerWidth)
{
    const double h = finiteOr(availableHeight, 0);
    const double W = finiteOr(containerWidth, 0);
    Live m;
    const double g = clamp(h / 8.8, 13, 16);
    m.titleFontSize = g - 1;
    m.titleLineHeight = std::ceil(g * 1.24);
    m.artistFontSize = clamp(h / 14.5, 9.5, 11.5);
    m.artistLineHeight = std::ceil(m.artistFontSize * 1.24);
    m.lyricFontSize = clamp(h / 14.5, 10.2, 11.8);
    m.lyricLineHeight = std::ceil(m.lyricFontSize * 1.28);
    m.timeFontSize = clamp(h / 18, 8, 9.5);
    m.timeLineHeight = std::ceil(m.timeFontSize * 1.25);
    m.informationHeight = m.titleLineHeight + m.artistLineHeight + m.lyricLineHeight + m.timeLineHeight + 26 + 8 + 14;
    // The first two candidates are at least 100 and the information height at least 101, so the
    // card is 100 to 111 high. With h = 120 and W = 300 they are 120, 118 and 101, giving 101.
    m.cardHeight = std::min({std::max(0.4 * W, 100.0), std::max(h - 2, 100.0), m.informationHeight});
    m.artworkSide = std::max(m.cardHeight - 2, 1.0);
    const double a = std::max(W - m.artworkSide - columnSpacing, 1.0);
    // The remaining width a wins over the 190 minimum. In the same example a = 300 − 99 − 11 =
    // 190, and 0.82 a = 155.8 is raised to 190.
    m.columnWidth = std::min(std::min(std::max(0.82 * a, 190.0), 286.0), a);
    return m;
}

Idle idle(double availableHeight)
{
    const double h = finiteOr(availableHeight, 0);
    Idle m;
    m.tileSide = clamp(0.36 * h, 44, 62);
    m.rowSpacing = 0.22 * m.tileSide;
    m.headingSize = clamp(h / 8.2, 14, 18);
    m.subheadingSize = clamp(h / 7, 15, 20);
    m.cardSpacing = clamp(h / 12, 10, 18);
    return m;
}

double usableDuration(double duration)
{
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

double snapshotProgress(const PlaybackSnapshot &snapshot)
{
    const double duration = usableDuration(snapshot.duration);
    if (duration <= 0 || !std::isfinite(snapshot.elapsed))
        return 0;
    return clamp(snapshot.elapsed / duration, 0, 1);
}

QString elapsedText(double progress, double duration)
{
    const double d = usableDuration(duration);
    if (d <= 0 || !std::isfinite(progress))
        return QStringLiteral("--:--");
    return PlaybackSnapshot::timeText(clamp(progress, 0, 1) * d);
}

QString durationText(double duration)
{
    const double d = usableDuration(duration);
    return d > 0 ? PlaybackSnapshot::timeText(d) : QStringLiteral("--:--");
}

Scrubber scrubber(double width, double progress, bool isDragging)
{
    const double W = std::max(finiteOr(width, 1), 1.0);
    const double raw = finiteOr(progress, 0);
    const double p = clamp(raw, 0, 1);
    Scrubber s;
    const double filled = W * p;
    // Progress above 0 shows at least 4 of fill: width 200 at 0.01 gives 2, raised to 4.
    s.fillWidth = std::max(filled, raw > 0 ? 4.0 : 0.0);
    s.knobSize = isDragging ? 8 : 6;
    // Centres the knob on the fill's end but keeps it inside the bar: at width 200 and progress 1,
    // 197 is cut to 194.
    s.knobX = std::min(std::max(W - s.knobSize, 0.0), std::max(filled - s.knobSize / 2, 0.0));
    return s;
}

double scrubFraction(double x, double width)
{
    const double W = std::max(finiteOr(width, 1), 1.0);
    return clamp(finiteOr(x, 0) / W, 0, 1);
}

bool glyphMoves(const PlaybackSnapshot &snapshot, bool isAnimating, bool reduceMotion)
{
    return isAnimating && !reduceMotion && snapshot.state == PlaybackState::playing;
}

double glyphBarScale(int bar, double t, bool moves)
{
    const int i = std::clamp(bar, 0, 2);
    if (!moves)
        return glyphStillScales[i];
    const double u = std::sin(glyphPhaseOffsets[i] + 2 * std::numbers::pi * glyphFrequencies[i] * t);
    // u swings between −1 and 1; the cosine eases that into 0…1, so bar 0 moves between 0.28 and
    // 0.90.
    const double e = 0.5 - 0.5 * std::cos(std::numbers::pi * (u + 1) / 2);
    return glyphMinimumScales[i] + glyphAmplitudes[i] * e;
}

GlyphOpacities glyphOpacities(const PlaybackSnapshot &snapshot)
{
    if (!snapshot.isLive)
        return {0.38, 0.38, 0.38};
    if (snapshot.state == PlaybackState::paused)
        return {0.72, 0.48, 1};
    return {0.88, 0.68, 1};
}

QString glyphTooltip(PlaybackState state)
{
    switch (state) {
    case PlaybackState::playing: return QStringLiteral("正在播放");
    case PlaybackState::paused: return QStringLiteral("已暂停");
    case PlaybackState::idle: return QStringLiteral("当前播放");
    }
    return {};
}

std::optional<double> lyricSlideDuration(double overflow)
{
    // The negated comparison makes NaN give no slide too. An overflow of 90 takes 5 seconds; 20
    // would take 1.1 and is raised to 3.2.
    if (!(overflow > 2))
        return std::nullopt;
    return clamp(overflow / 18, 3.2, 9);
}

} // namespace MediaCardMetrics
