/*
 * Fits as many columns of the minimum width as the padded width holds, then shares the leftover
 * width equally among them.
 */
#include "kit/grid/AdaptiveGrid.h"

#include <algorithm>
#include <cmath>

AdaptiveGridMetrics AdaptiveGridConfiguration::metrics(double width) const
{
    double available = width - 2 * horizontalPadding;
    // Negated so that NaN is caught too.
    if (!(available > 1))
        available = 1;
    const double pitch = columnSpacing + minimumItemWidth;
    int columnCount = 1;
    if (pitch > 0 && std::isfinite(available)) {
        // The last column needs no gap, so one is added before dividing: at 900, (14 + 852) / 98 =
        // 8.8, hence 8.
        const double columns = std::floor((columnSpacing + available) / pitch);
        columnCount = int(std::clamp(columns, 1.0, 100000.0));
    }
    AdaptiveGridMetrics m;
    m.columnCount = columnCount;
    m.itemWidth = std::max((available - columnSpacing * (columnCount - 1)) / columnCount, 1.0);
    m.itemPitch = columnSpacing + m.itemWidth;
    return m;
}
