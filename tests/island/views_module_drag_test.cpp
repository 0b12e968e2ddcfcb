/*
 * Follows a card drag from pointer positions to a target slot, a new order and automatic scrolling
 * at the row's edges. A drag begins with the card's index, the pointer, the resting centres and
 * the row's size; later moves update the target, which the drop and the rearranged layout then
 * read. The scrolling tests add a real scroll bar and let virtual time drive the frames.
 */
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "island/views/ModuleDragController.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using M = IslandPanelModule;

namespace {

const QList<double> threeCards{50, 160, 270}; // resting centres, 100 wide, 10 apart

} // namespace

// The midpoints are (50 + 160) / 2 = 105 and (160 + 270) / 2 = 215, and a centre exactly on one
// belongs to the right-hand slot. Positions beyond the row clamp to the first or last slot, and an
// empty row gives 0.
TEST(ModuleDrag, TheTargetSwitchesAtTheMidpointsBetweenRestingCentres)
{
    const struct {
        double x;
        int target;
    } cases[] = {{-500, 0}, {104.9, 0}, {105, 1}, {214.9, 1}, {215, 2}, {9000, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(ModuleDragController::targetFor(c.x, threeCards), c.target) << c.x;
    EXPECT_EQ(ModuleDragController::targetFor(10, {}), 0);

    // Dragging the first card: the pointer keeps its distance to the card's centre.
    ModuleDragController drag;
    // Grabbed at 40 with the card's centre at 50, so the preview stays 10 to the right of the
    // pointer.
    drag.begin(0, {40, 30}, threeCards, {600, 100}, false);
    EXPECT_EQ(drag.sourceIndex(), 0);
    EXPECT_EQ(drag.targetIndex(), 0);
    EXPECT_DOUBLE_EQ(drag.previewCenterX(), 50);
    int changes = 0;
    QObject::connect(&drag, &ModuleDragController::dragChanged, [&changes] { ++changes; });
    drag.move({60, 30});
    EXPECT_EQ(changes, 0) << "moving within the slot leaves the row alone";
    EXPECT_DOUBLE_EQ(drag.previewCenterX(), 70);
    // The jump passes over slot 1, yet the change is signalled once, for the final target.
    drag.move({40 + 166, 30}); // centre 216: past the second midpoint
    EXPECT_EQ(drag.targetIndex(), 2);
    EXPECT_EQ(changes, 1);
}

TEST(ModuleDrag, DropsStoreOnlyAChangedOrderWithinRange)
{
    const QList<M> modules{M::weather, M::media, M::deviceInfo};
    ModuleDragController drag;
    EXPECT_FALSE(drag.commitDrop(modules)) << "no drag";
    drag.begin(1, {160, 10}, threeCards, {600, 100}, false);
    EXPECT_FALSE(drag.commitDrop(modules)) << "dropped in place";
    drag.move({-1000, 10});
    // Committing neither ends the drag nor alters the list passed in. The second drop below
    // therefore starts again from the original order, not from this result.
    EXPECT_EQ(drag.commitDrop(modules), (QList<M>{M::media, M::weather, M::deviceInfo}));
    drag.move({5000, 10});
    EXPECT_EQ(drag.commitDrop(modules), (QList<M>{M::weather, M::deviceInfo, M::media}));
    EXPECT_FALSE(drag.commitDrop({M::weather})) << "source out of range";
    drag.reset();
    EXPECT_FALSE(drag.isDragging());
    EXPECT_FALSE(drag.targetIndex());
    EXPECT_FALSE(drag.commitDrop(modules));
}

TEST(ModuleDrag, TheRearrangedLayoutKeepsEachCardsIndex)
{
    const QList<M> modules{M::weather, M::media, M::deviceInfo};
    auto widthFor = [](M m) { return m == M::media ? 200.0 : 100.0; };
    ModuleDragController drag;
    const ModuleDragController::Layout resting = drag.rearrangedLayout(modules, 8, widthFor);
    // Each offset is the previous one plus its width and the gap: 0, 100 + 8 = 108, 108 + 200 + 8
    // = 316.
    EXPECT_EQ(resting.offsets, (QList<double>{0, 108, 316}));
    drag.begin(0, {50, 10}, {50, 208, 366}, {600, 100}, false);
    drag.move({400, 10});
    ASSERT_EQ(drag.targetIndex(), 2);
    const ModuleDragController::Layout moved = drag.rearrangedLayout(modules, 8, widthFor);
    // On screen the order is now media, device info, weather, but entries stay at the cards'
    // original indices: weather, entry 0, sits at 100 + 200 + 2 × 8 = 316.
    EXPECT_EQ(moved.offsets, (QList<double>{316, 0, 208}));
    EXPECT_EQ(moved.widths, (QList<double>{100, 200, 100}));
    EXPECT_EQ(drag.rearrangedLayout({M::weather}, 8, widthFor), drag.normalLayout({M::weather}, 8, widthFor))
        << "out of range falls back to the resting layout";
}

// Inside the 48-point zone the speed is 45 + 775 × depth², with depth running from 0 at the border
// to 1 at the edge. Negative values scroll towards the start. At 24 points depth is 0.5, giving
// 238.75.
TEST(ModuleDrag, EdgeSpeedGrowsFrom45To820InsideTheZone)
{
    const QSizeF view(400, 100);
    const struct {
        QPointF pointer;
        double speed;
    } cases[] = {
        {{400 - 48, 50}, 0},                         // exactly on the zone's border
        {{400 - 47.9, 50}, 45 + 775 * std::pow(0.1 / 48, 2)},
        {{400, 50}, 820},                            // at the edge
        {{0, 50}, -820},
        {{24, 50}, -(45 + 775 * 0.25)},
        {{200, 50}, 0},
        {{401, 50}, 0},                              // outside the row
        {{390, -1}, 0},
        {{390, 101}, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ModuleDragController::edgeScrollVelocity(c.pointer, view), c.speed, 1e-9) << c.pointer.x();
    // Below 96 points the zone is half the width.
    EXPECT_NEAR(ModuleDragController::edgeScrollVelocity({80 - 20, 10}, {80, 20}), 45 + 775 * 0.25, 1e-9);
    EXPECT_EQ(ModuleDragController::edgeScrollVelocity({40, 10}, {80, 20}), 0);
    // A row without width has a zone of zero, which must not be divided by.
    EXPECT_EQ(ModuleDragController::edgeScrollVelocity({0, 0}, {0, 20}), 0);
}

class ModuleDragScrollTest : public ::testing::Test {
public:
    ModuleDragScrollTest()
    {
        window.resize(400, 100);
        bar = new QScrollBar(Qt::Horizontal, &window);
        bar->setRange(0, 600);
        window.show();
        drag.setScrollBar(bar);
        // The controller asks for the button's state through this callback, so a test can release
        // it without sending a mouse event.
        drag.setLeftButtonDown([this] { return buttonDown; });
    }

    VirtualScheduler clock;
    QWidget window;
    QScrollBar *bar = nullptr;
    bool buttonDown = true;
    ModuleDragController drag;
};

TEST_F(ModuleDragScrollTest, HoldingAtTheEdgeScrollsOnTheFrameClockUntilTheEnd)
{
    drag.begin(2, {300, 50}, {50, 160, 270, 380, 490, 600}, {400, 100}, false);
    EXPECT_FALSE(drag.isAutoScrolling());
    drag.move({400, 50}); // at the right edge: 820 pt/s
    EXPECT_TRUE(drag.isAutoScrolling());
    clock.advance(0.5);
    EXPECT_NEAR(bar->value(), 820 * 0.5, 820 * 0.05 + 1) << "about half a second of movement";
    // The grip sat 30 right of the centre at 270, so pointer 400 alone gives 370. Only the
    // scrolled distance lifts the preview above 400.
    const double preview = drag.previewCenterX();
    EXPECT_GT(preview, 400) << "the target follows the moving content";
    clock.advance(1);
    EXPECT_EQ(bar->value(), 600) << "stops at the content's end";
    EXPECT_FALSE(drag.isAutoScrolling());
    EXPECT_FALSE(FrameTicker::instance().contains(&drag));
}

TEST_F(ModuleDragScrollTest, ALateStepMovesAtMostFiftyMillisecondsWorth)
{
    drag.begin(0, {300, 50}, threeCards, {400, 100}, false);
    drag.move({400, 50});
    ASSERT_TRUE(drag.isAutoScrolling());
    // One frame comes 0.3 s late: only 0.05 s of movement.
    FrameTicker::instance().setRefreshRate(1 / 0.3);
    // At full speed 0.3 s would be 246 points; the cap leaves about 41.
    clock.advance(0.3);
    EXPECT_LE(bar->value(), int(std::ceil(820 * 0.05)));
    // The ticker is shared by the whole process, so the rate is put back for later tests.
    FrameTicker::instance().setRefreshRate(60);
}

TEST_F(ModuleDragScrollTest, LeavingTheRowReleasingOrResettingStopsAutoScroll)
{
    drag.begin(0, {300, 50}, threeCards, {400, 100}, false);
    drag.move({399, 50});
    ASSERT_TRUE(drag.isAutoScrolling());
    drag.move({399, 120}); // below the row
    EXPECT_FALSE(drag.isAutoScrolling());

    drag.move({399, 50});
    ASSERT_TRUE(drag.isAutoScrolling());
    buttonDown = false; // released outside the card
    // No move event follows the release, so a frame has to notice it.
    clock.advance(0.05);
    EXPECT_FALSE(drag.isAutoScrolling());

    buttonDown = true;
    drag.move({398, 50});
    ASSERT_TRUE(drag.isAutoScrolling());
    drag.reset();
    EXPECT_FALSE(drag.isAutoScrolling());
    EXPECT_FALSE(FrameTicker::instance().contains(&drag));

    // Scrolling towards the start at offset 0 never starts.
    drag.begin(0, {300, 50}, threeCards, {400, 100}, false);
    // The bar is still at 0 because the clock advanced only while the button was up.
    drag.move({0, 50});
    EXPECT_FALSE(drag.isAutoScrolling());
}
