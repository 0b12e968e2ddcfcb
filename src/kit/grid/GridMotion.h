#pragma once

#include "foundation/Animation.h"

// The motion the island's painted grids (applications and files pages)
// share: how cells move to new slots, appear, leave and make way for a
// dragged cell, and when a press turns into a drag.
namespace GridMotion {

// Cells move to their new slots after the list changed.
inline Animation reflow() { return Animation::spring(0.36, 0.84, 0.04); }
// A cell appears.
inline Animation cellReveal() { return Animation::spring(0.32, 0.82, 0.02); }
// A cell leaves.
inline Animation cellExit() { return Animation::easeInOut(0.18); }
// Cells make way for a dragged cell, and its ghost follows.
inline Animation dragReorder() { return Animation::spring(0.30, 0.82, 0.04); }

// When a grid first fills, cells appear this many seconds apart, all
// together from `revealMaximumDelay` on.
constexpr double revealStagger = 0.018;
constexpr double revealMaximumDelay = 0.32;
// A press moves this many points before it drags a cell.
constexpr double minimumDragDistance = 4;
// A hidden cell's opacity while hidden cells are shown.
constexpr double hiddenOpacity = 0.55;

} // namespace GridMotion
