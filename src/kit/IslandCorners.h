#pragma once

// The open island's bottom corners are rounded with this radius (its shape
// grows to it as it opens). Pieces laid against the island's bottom edge,
// such as a grid's scroll bar, keep clear of them.
namespace IslandCorners {
inline constexpr double openBottomRadius = 20;
} // namespace IslandCorners
