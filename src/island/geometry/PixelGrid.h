#pragma once

#include <cmath>

// Rounding of lengths to a screen's device-pixel grid. Every rounding of
// island geometry goes through these helpers.
namespace PixelGrid {

// The scale to compute with: 1 when below 1 or not a finite number.
inline double effectiveScale(double scale)
{
    return std::isfinite(scale) && scale >= 1 ? scale : 1;
}

// v taken to the nearest whole number, halves away from zero.
inline double nearest(double v)
{
    return std::round(v);
}

// v on the pixel grid of `scale`: nearest(v × scale) / scale.
inline double nearestPixel(double v, double scale)
{
    return std::round(v * scale) / scale;
}

// v raised to a whole device pixel: ceil(v × scale) / scale.
inline double ceilPixel(double v, double scale)
{
    return std::ceil(v * scale) / scale;
}

// v lowered to a whole device pixel: floor(v × scale) / scale.
inline double floorPixel(double v, double scale)
{
    return std::floor(v * scale) / scale;
}

} // namespace PixelGrid
