#pragma once

#include "lyrics/LyricTimingEstimator.h"

#include <QString>

#include <optional>

class LyricsProvider;

// What the tray lyrics show: the line at the desktop index (else the
// current one), or a status text.
struct MenuBarLyricPresentation {
    QString identity;
    QString text;
    std::optional<EstimatedLyricLine> timing;
    friend bool operator==(const MenuBarLyricPresentation &, const MenuBarLyricPresentation &) = default;

    static MenuBarLyricPresentation of(const LyricsProvider &provider);
};

namespace MenuBarLyricsLayout {
inline constexpr double controlsZoneWidth = 73;
inline constexpr double fontSize = 13;
// The setting clamped to 100…147 with controls, 100…200 without.
double lyricWidth(double setting, bool showsControls);
// Lyric width + 8, plus 73 with controls.
double itemLength(double setting, bool showsControls);
// The text elided to `width` in the 13-pt medium font.
QString label(const QString &text, double width);
} // namespace MenuBarLyricsLayout
