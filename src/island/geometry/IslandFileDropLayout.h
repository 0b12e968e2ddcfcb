#pragma once

#include "core/settings/SettingsEnums.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

// The two targets of the file-drop chooser: copy into the shelf, or send on.
enum class IslandFileDropTarget { staging, airDrop };

// Sizes and hit rectangles of the file-drop chooser.
namespace IslandFileDropLayout {

// The chooser's shell at full size.
inline constexpr double chooserWidth = 560;
inline constexpr double chooserHeight = 176;
inline QSizeF chooserShellSize() { return {chooserWidth, chooserHeight}; }

// The canvas through which the chooser opens from a shell of `source` size:
// per axis, v = source + (target − source) × f with the bounce level's factor,
// then max(source, max(target, v)). A 300 × 24 capsule at the standard level
// gives 567.28 × 178.888; a source larger than the chooser keeps its size.
QSizeF openingCanvasSize(QSizeF source, IslandBounceLevel bounce);

// The two target cards inside a chooser shell `shell` given in widget
// coordinates (y growing downward): each 92 tall with its top 42 below the
// shell's top, 26 from the sides and 12 apart.
QRectF stagingCardRect(const QRectF &shell);
QRectF airDropCardRect(const QRectF &shell);

// The target under `point` for a chooser shell `shell` (widget coordinates).
// None while the shell is narrower than 560 or lower than 176 (the chooser is
// not at full size yet), outside the shell and between or below the cards.
std::optional<IslandFileDropTarget> targetAt(const QRectF &shell, const QPointF &point);

} // namespace IslandFileDropLayout
