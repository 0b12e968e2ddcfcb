#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

// Reads a window's _NET_WM_ICON property: a list of icons, each a width, a
// height and width × height ARGB pixels (one 32-bit cardinal each).
//
// The property comes from another program, so every width and height is
// checked against what is left of the list before a pixel is read. The
// icon nearest to `preferredSide` (at most `maxSide` on either side) is
// taken; malformed data gives a null image, never a read past the end.
namespace WindowIconData {

inline constexpr int maxSide = 256;

QImage parse(const std::uint32_t *values, std::size_t count, int preferredSide = 64);

} // namespace WindowIconData
