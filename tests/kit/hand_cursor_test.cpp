/*
 * Sends synthetic enter and leave events to two sibling children of one window, then checks a
 * hover count shared by both and the cursor left on their parent window. That count is reached
 * through static calls, so it outlives any single test; the fixture resets it before and after
 * each one. The hand is expected while at least one child is hovered, and the arrow once the count
 * is back at zero.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "kit/HandCursor.h"

namespace {

class HandCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HandCursorCoordinator::reset();
        window.resize(200, 100);
        // The window owns both children and deletes those still alive when the fixture goes.
        first = new QWidget(&window);
        second = new QWidget(&window);
        HandCursor::install(first);
        HandCursor::install(second);
        window.show();
    }
    void TearDown() override { HandCursorCoordinator::reset(); }

    static void enter(QWidget *w)
    {
        QEvent e(QEvent::Enter);
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    // WA_SetCursor is set only when the window has a cursor of its own; without it the window
    // counts as showing the arrow.
    Qt::CursorShape shape() const
    {
        return window.testAttribute(Qt::WA_SetCursor) ? window.cursor().shape() : Qt::ArrowCursor;
    }

    // Declared before the window and so destroyed after it: the scheduler is still there while the
    // widgets are torn down.
    VirtualScheduler clock;
    QWidget window;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

TEST_F(HandCursorTest, MovingBetweenNeighboursInEitherOrder)
{
    // Entry reported before the exit: no flicker.
    enter(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 1);
    EXPECT_EQ(shape(), Qt::PointingHandCursor);
    enter(second);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 2);
    leave(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 1);
    EXPECT_EQ(shape(), Qt::PointingHandCursor);
    leave(second);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
    EXPECT_EQ(shape(), Qt::ArrowCursor);

    // Exit reported before the entry: the arrow, then the hand again.
    enter(first);
    leave(first);
    EXPECT_EQ(shape(), Qt::ArrowCursor);
    enter(second);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 1);
    EXPECT_EQ(shape(), Qt::PointingHandCursor);
}

TEST_F(HandCursorTest, RepeatedOrUnmatchedExitsNeverGoBelowZero)
{
    leave(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
    enter(first);
    enter(first); // repeated report of the same state
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 1);
    leave(first);
    leave(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
}

TEST_F(HandCursorTest, AnotherCursorSetMeanwhileIsLeftAlone)
{
    enter(first);
    // Replaces the hand while the count is still 1, so the leave that follows must not simply
    // unset whatever cursor the window has.
    window.setCursor(Qt::SizeHorCursor);
    leave(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
    EXPECT_EQ(shape(), Qt::SizeHorCursor);
}

TEST_F(HandCursorTest, HiddenOrDestroyedWhileHoveredGivesBackItsCount)
{
    enter(first);
    first->hide();
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
    EXPECT_EQ(shape(), Qt::ArrowCursor);

    enter(second);
    EXPECT_EQ(shape(), Qt::PointingHandCursor);
    // A deleted child takes itself out of its parent's list, so the window will not delete it
    // again.
    delete second;
    second = nullptr;
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 0);
    // The count is checked straight after the deletion, the cursor only once scheduled work has
    // run.
    clock.runPending();
    EXPECT_EQ(shape(), Qt::ArrowCursor);
}

TEST_F(HandCursorTest, InstallIsIdempotent)
{
    HandCursor::install(first);
    EXPECT_TRUE(HandCursor::isInstalled(first));
    enter(first);
    EXPECT_EQ(HandCursorCoordinator::activeHoverCount(), 1);
}

} // namespace
