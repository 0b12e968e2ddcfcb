/*
 * Checks the pure arithmetic behind the quick apps card: how many pages a number of apps needs,
 * what each slot holds and how large a cell is. The add button takes the slot right after the last
 * app and so can open a page of its own, until the capacity for the column count is reached.
 */
#include <gtest/gtest.h>

#include "launcher/quickapps/QuickAppsCardLayout.h"

namespace CardL = QuickAppsCardLayout;
using C = QuickAppsColumnCount;

TEST(QuickAppsCardLayoutTest, PagesAndSlotsForEachCountAndLayout)
{
    struct Case {
        int apps;
        C columns;
        int pages;
        int addSlot; // -1: no add button
    } cases[] = {
        {0, C::two, 1, 0},   {3, C::two, 1, 3},    {4, C::two, 2, 4},    {15, C::two, 4, 15},
        {16, C::two, 4, -1}, {18, C::two, 4, -1},  {0, C::three, 1, 0},  {3, C::three, 1, 3},
        {4, C::three, 1, 4}, {15, C::three, 3, 15}, {16, C::three, 3, 16}, {18, C::three, 3, -1},
    };
    // Four apps in two columns fill page one, so the add button sits at index 4 on a second page.
    // Eighteen apps exceed the 16 that fit, which leaves four pages and no button.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.apps << " apps, " << int(c.columns) << " columns");
        EXPECT_EQ(CardL::pageCount(c.apps, c.columns), c.pages);
        EXPECT_EQ(CardL::showsAddButton(c.apps, c.columns), c.addSlot >= 0);
        const int slotCount = c.pages * CardL::slotsPerPage(c.columns);
        for (int i = 0; i < slotCount; ++i) {
            // Slots past the apps and the button up to the end of the last page must be empty, and
            // apps beyond the capacity get no slot.
            const CardL::Slot expected = i == c.addSlot                                     ? CardL::Slot::addButton
                                     : i < std::min(c.apps, CardL::capacity(c.columns)) ? CardL::Slot::app
                                                                                    : CardL::Slot::empty;
            EXPECT_EQ(CardL::slot(i, c.apps, c.columns), expected) << i;
        }
    }
    EXPECT_EQ(CardL::visibleItemCount(18, C::two), 16);
    EXPECT_EQ(CardL::visibleItemCount(18, C::three), 18);
}

TEST(QuickAppsCardLayoutTest, CellGeometry)
{
    const CardL::Cell c = CardL::cell(110, C::two);
    EXPECT_DOUBLE_EQ(c.width, 40);
    EXPECT_DOUBLE_EQ(c.height, 40);
    EXPECT_DOUBLE_EQ(c.icon, 36);
    // Without any width the sizes stop at 1 instead of going to zero or below.
    const CardL::Cell narrow = CardL::cell(0, C::three);
    EXPECT_DOUBLE_EQ(narrow.width, 1);
    EXPECT_DOUBLE_EQ(narrow.icon, 1);
}
