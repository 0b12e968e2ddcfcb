/*
 * Exercises a module order list through pointer drags, accessibility actions and a new module
 * order. A finished drag reaches onMove, after a short glide or at once under reduce motion, and
 * an accessibility action reaches onStep. Both callbacks only record into moves and steps. Springs
 * advance with the virtual clock, so a check placed before an advance sees the starting position.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "foundation/Scheduler.h"
#include "kit/grid/ReorderDragState.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "settingswindow/home/HomeModuleOrderAccessibility.h"
#include "settingswindow/home/HomeModuleOrderSheet.h"

namespace {

using M = IslandPanelModule;

class OrderMotionTest : public ::testing::Test {
protected:
    // Modules go in before the resize because the height comes from sizeHint, which is to be read
    // with the four rows present.
    OrderMotionTest()
    {
        list.setModules(modules);
        list.resize(440, list.sizeHint().height());
        list.onMove = [this](M module, M target) { moves.append({module, target}); };
        list.onStep = [this](M module, int step) { steps.append({module, step}); };
    }
    // The clock and the preferences are declared before the list, so they are built first and
    // outlive it.
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    const QList<M> modules{M::todo, M::weather, M::media, M::quickApps};
    // One place is 52 + 6 = 58 high, which is the offset the tests expect of a row that moves by
    // one place.
    HomeModuleOrderList list{52, 6};
    QList<QPair<M, M>> moves;
    QList<QPair<M, int>> steps;
};

TEST_F(OrderMotionTest, RowsMakeRoomWithASpringAndTheDraggedRowFollowsThePointer)
{
    list.drag().dragChanged(0, 4, 0);
    EXPECT_LT(list.liftProgress(), 0.1); // lifts with its spring
    clock.advance(0.05);
    EXPECT_GT(list.liftProgress(), 0);
    // A row need not be dragged a whole place of 58: 40 is enough to take the next one.
    list.drag().dragChanged(0, 4, 40); // past 32.48: place 1
    // The dragged row is drawn at the pointer's offset with no spring, while its neighbour has not
    // started, as the clock stands still.
    EXPECT_EQ(list.drawnOffset(0), 40);
    EXPECT_EQ(list.drawnOffset(1), 0);
    clock.advance(0.05);
    EXPECT_LT(list.drawnOffset(1), 0);
    EXPECT_GT(list.drawnOffset(1), -58);
    clock.advance(1.0);
    EXPECT_NEAR(list.drawnOffset(1), -58, 1e-6);
    EXPECT_NEAR(list.liftProgress(), 1, 1e-6);

    // Released: the row glides to its place and lands once, 0.22 s later.
    list.drag().dragChanged(0, 4, 50);
    list.drag().finish();
    clock.advance(0.1);
    EXPECT_NE(list.drawnOffset(0), 50);
    EXPECT_TRUE(moves.isEmpty());
    // 0.1 + 0.12 reaches the 0.22 s at which the move is reported; the check before it shows that
    // nothing is reported during the glide.
    clock.advance(0.12);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first(), qMakePair(M::todo, M::weather));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.drawnOffset(i), 0) << i;
    EXPECT_EQ(list.liftProgress(), 0);
}

TEST_F(OrderMotionTest, ReduceMotionMovesAtOnceAndCommitsOnRelease)
{
    accessibility.setReduceMotion(true);
    // The drag state has its own switch, so reduce motion is set there as well as in the
    // preferences.
    list.drag().setReduceMotion(true);
    list.drag().dragChanged(1, 4, 0);
    EXPECT_EQ(list.liftProgress(), 1);
    list.drag().dragChanged(1, 4, 70);
    EXPECT_EQ(list.drawnOffset(2), -58);
    // No advance follows, so the move must be reported inside finish itself.
    list.drag().finish();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first(), qMakePair(M::weather, M::media));
}

TEST_F(OrderMotionTest, RowsOfferMoveUpAndMoveDown)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(iface);
    ASSERT_EQ(iface->childCount(), 4);
    QAccessibleInterface *first = iface->child(0);
    ASSERT_TRUE(first && first->actionInterface());
    EXPECT_EQ(first->actionInterface()->actionNames(), (QStringList{"上移", "下移"}));
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_FALSE(first->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(iface->indexOfChild(first), 0);

    first->actionInterface()->doAction(QStringLiteral("上移")); // cannot move: nothing
    first->actionInterface()->doAction(QStringLiteral("下移"));
    iface->child(3)->actionInterface()->doAction(QStringLiteral("下移")); // nothing
    iface->child(3)->actionInterface()->doAction(QStringLiteral("上移"));
    // Four actions ran but only two count: the top row cannot go up nor the bottom row down,
    // although the actions are offered. A step is +1 for down and -1 for up.
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps.at(0), qMakePair(M::todo, 1));
    EXPECT_EQ(steps.at(1), qMakePair(M::quickApps, -1));

    // An action hands a settling drag over first.
    list.drag().dragChanged(2, 4, 0);
    list.drag().dragChanged(2, 4, -40);
    list.drag().finish();
    // The clock has not moved since finish, so media's move to weather's place is still waiting.
    // The action must report that move first and then its own step, giving one move and a third
    // step.
    iface->child(1)->actionInterface()->doAction(QStringLiteral("下移"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first(), qMakePair(M::media, M::weather));
    EXPECT_EQ(steps.size(), 3);
}

TEST_F(OrderMotionTest, AStepSpringsTheTwoRowsIntoTheirNewPlaces)
{
    list.setModules({M::weather, M::todo, M::media, M::quickApps}); // todo stepped down
    EXPECT_EQ(list.drawnOffset(0), 58);  // weather starts where it stood
    EXPECT_EQ(list.drawnOffset(1), -58); // todo too
    EXPECT_EQ(list.drawnOffset(2), 0);
    clock.advance(0.05);
    EXPECT_GT(list.drawnOffset(0), 0);
    EXPECT_LT(list.drawnOffset(0), 58);
    clock.advance(1);
    EXPECT_NEAR(list.drawnOffset(0), 0, 1e-6);
    EXPECT_NEAR(list.drawnOffset(1), 0, 1e-6);

    // With reduce motion the rows stand in their places at once.
    accessibility.setReduceMotion(true);
    list.setModules(modules);
    EXPECT_EQ(list.drawnOffset(0), 0);
    EXPECT_EQ(list.drawnOffset(1), 0);
}

} // namespace
