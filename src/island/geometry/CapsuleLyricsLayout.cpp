/*
 * Maps the width setting linearly onto a pill width, then caps it.
 */
#include "island/geometry/CapsuleLyricsLayout.h"

#include "island/geometry/PixelGrid.h"

#include <algorithm>
#include <cmath>

double CapsuleLyricsLayout::continuousPillWidth(double capsuleLyricsWidth, double maximumWidth)
{
    const double w = capsuleLyricsWidth;
    const double excess = !std::isfinite(w) ? 60 : (w <= 400 ? 0 : std::min(w, 650.0) - 400);
    const double raw = PixelGrid::nearest(excess / 250 * 140 + 280);
    // Tested first because std::max would hand back a NaN given as its first argument.
    const double cap = std::isnan(maximumWidth) ? 180 : std::max(maximumWidth, 180.0);
    return std::min(cap, std::max(raw, std::min(cap, 280.0)));
}
