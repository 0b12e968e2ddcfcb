#pragma once

#include <QPoint>

class QMenu;
class QWidget;

// Where a menu opened from a button stands: `gap` below `anchor`, its left
// edge at the anchor's, moved left as far as needed to end at the right
// edge of `within` (the page it was opened from) and never past its left
// edge. A menu of the island that reached past the island's edge would
// take the pointer off the island, which closes it once the menu is gone.
namespace MenuPlacement {

QPoint below(const QMenu &menu, const QWidget &anchor, const QWidget &within, int gap);

} // namespace MenuPlacement
