#pragma once

// How far the island's shell may reach beyond the size it is laid out at:
// the room its shadow takes, the opening spring's overshoot and the
// capsule's hover swell. The shell's canvas, the panel window that holds
// every state and the area that takes the pointer are all sized from these.
namespace IslandShellReach {

// Room around the canvas for the shadow, in each direction.
inline constexpr double shadowRoom = 40;
// The opening spring's largest reach beyond the open size.
inline constexpr double widthOvershootLimit = 1.055;
inline constexpr double heightOvershootLimit = 1.04;
// The capsule's scale while the pointer hovers it; the collapsed canvas
// keeps this much room for it.
inline constexpr double hoverSwellX = 1.08;
inline constexpr double hoverSwellY = 1.04;

} // namespace IslandShellReach
