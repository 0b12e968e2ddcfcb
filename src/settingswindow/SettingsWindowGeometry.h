#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

#include "kit/settings/SettingsLayoutTier.h"

// The settings window's frame arithmetic. Frames are window frames (title
// bar and border included); visible frames are a screen's available area.
namespace SettingsWindowGeometry {

inline constexpr QSize minimumSize{780, 560};
inline constexpr QSize defaultSize{980, 680};
inline constexpr double zoomDuration = 0.22;
// The expanded sidebar's width, taken off the window's width when the tier
// is held during a maximise or restore.
inline constexpr double expandedSidebarWidth = 192;
// Frames within this many points of each other count as the same.
inline constexpr double maximizedTolerance = 2;

// The window's minimum (its client area) on a screen whose visible frame is
// `visibleFrame`, the window manager's frame around the window being
// `decorations`: `minimumSize`, lowered where the screen is smaller (a
// 1080-pixel screen at twice the scale has 540 points), so that the whole
// window always fits; the pages scroll inside it. An empty visible frame
// leaves `minimumSize`.
QSize minimumSizeWithin(const QRect &visibleFrame, const QMargins &decorations);
// `size` (raised to the minimum) centred in `visibleFrame` and shrunk to it;
// at (0, 0) when there is no usable visible frame.
QRect centeredFrame(QSize size, const std::optional<QRect> &visibleFrame);
// x, y, width and height each within 2 points of the visible frame's.
bool isEffectivelyMaximized(const QRect &frame, const QRect &visibleFrame);
// `frame` kept where it fits, shrunk to the visible frame (never below the
// minimum before shrinking) and moved just inside it where it sticks out.
QRect fittedFrame(const QRect &frame, const QRect &visibleFrame);
// The tier a page column of `width` gets: compact below 640 (or for a width
// that is not a number of at least 0), regular below 940, else expanded.
SettingsLayoutTier tierForWidth(double width);
// The frame at `progress` (0…1) of an ease-out cubic from `start` to
// `target`, each edge rounded half away from zero.
QRect interpolatedFrame(const QRect &start, const QRect &target, double progress);

} // namespace SettingsWindowGeometry
