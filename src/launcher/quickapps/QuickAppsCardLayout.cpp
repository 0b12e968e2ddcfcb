/*
 * Works out what the quick-apps card shows and how large its cells are, as pure functions of the
 * stored item count, the column setting and the page width. Paging and slot contents both rest on
 * the same capped item count, so the pages counted always have room for the add button.
 */
#include "launcher/quickapps/QuickAppsCardLayout.h"

#include <algorithm>
#include <cmath>

namespace QuickAppsCardLayout {
int columns(QuickAppsColumnCount count)
{
    return count == QuickAppsColumnCount::three ? 3 : 2;
}

int slotsPerPage(QuickAppsColumnCount count)
{
    return columns(count) * 2;
}

int capacity(QuickAppsColumnCount count)
{
    return count == QuickAppsColumnCount::three ? 18 : 16;
}

int visibleItemCount(int storedCount, QuickAppsColumnCount count)
{
    return std::clamp(storedCount, 0, capacity(count));
}

bool showsAddButton(int storedCount, QuickAppsColumnCount count)
{
    return visibleItemCount(storedCount, count) < capacity(count);
}

int pageCount(int storedCount, QuickAppsColumnCount count)
{
    // The add button takes a slot of its own. With two columns and 4 items, 5 slots are used and
    // (5 + 3) / 4 gives 2 pages; with 16 items the button is gone and 4 pages remain. No items
    // still fill one page.
    const int used = visibleItemCount(storedCount, count) + (showsAddButton(storedCount, count) ? 1 : 0);
    const int per = slotsPerPage(count);
    const int shown = std::min(std::max(used, per), capacity(count));
    return std::max(1, (shown + per - 1) / per);
}

// Expects an index counted across all pages, from zero up.
Slot slot(int index, int storedCount, QuickAppsColumnCount count)
{
    const int visible = visibleItemCount(storedCount, count);
    if (index < visible)
        return Slot::app;
    if (index == visible && showsAddButton(storedCount, count))
        return Slot::addButton;
    return Slot::empty;
}

Cell cell(double pageWidth, QuickAppsColumnCount count)
{
    const int n = columns(count);
    // A page 200 wide with two columns leaves 184, so cells are (184 - 14) / 2 = 85 wide and 40
    // high, with a 36 icon. The lower bounds keep very narrow pages from giving negative sizes.
    const double available = std::max(pageWidth - 2 * pageHorizontalInset, 1.0);
    Cell c;
    c.width = std::max((available - columnSpacing * (n - 1)) / n, 1.0);
    c.height = (pageHeight - rowSpacing) / 2;
    c.icon = std::min({c.height, c.width, maximumIconSize});
    return c;
}
} // namespace QuickAppsCardLayout
