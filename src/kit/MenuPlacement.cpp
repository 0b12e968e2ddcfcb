/*
 * Works out the global point at which to open a menu.
 */
#include "kit/MenuPlacement.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace MenuPlacement {

QPoint below(const QMenu &menu, const QWidget &anchor, const QWidget &within, int gap)
{
    const QPoint anchorAt = anchor.mapToGlobal(QPoint(0, anchor.height() + gap));
    const int left = within.mapToGlobal(QPoint(0, 0)).x();
    const int right = left + within.width();
    // Applying the left limit last makes it win: edges 100 and 300 with a 250-wide menu give 100,
    // not 50.
    const int x = std::max(left, std::min(anchorAt.x(), right - menu.sizeHint().width()));
    return QPoint(x, anchorAt.y());
}

} // namespace MenuPlacement
