#pragma once

// Widths of the capsule while it shows a lyric line.
namespace CapsuleLyricsLayout {

// The width of the lyrics capsule on a screen without a camera housing, from
// the capsule-lyrics width setting w and a maximum: 280 for w ≤ 400 up to
// 420 for w ≥ 650 (314 at the default 460; a w that is not finite counts as
// 460), never wider than max(maximumWidth, 180) (a maximum that is not a
// number counts as 180).
double continuousPillWidth(double capsuleLyricsWidth, double maximumWidth);

} // namespace CapsuleLyricsLayout
