/*
 * Feeds drag positions into a reorder state for rows 58 units apart and checks the target row, the
 * row offsets and the commits that come out. A drag starts with a dragChanged at 0, moves with
 * later calls and ends with finish, after which onCommit reports the source and target rows once a
 * settle delay is over. Time comes from a virtual clock, so that delay passes only when a test
 * advances it.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include "foundation/Scheduler.h"
#include "kit/grid/ReorderDragState.h"

namespace {

struct DragFixture {
    // The state is not handed the clock, so the clock is declared first: it exists before drag is
    // built and outlives it.
    VirtualScheduler clock;
    ReorderDragState drag{58};
    QList<QPair<int, int>> commits;
    DragFixture()
    {
        drag.onCommit = [this](int s, int t) { commits.append({s, t}); };
    }
};

TEST(ReorderDragState, TargetFlipsWithHysteresis)
{
    DragFixture f;
    f.drag.dragChanged(0, 4, 0);
    // The steps share one drag, so their order matters: half a row is 29, and the target moves
    // down above 32 but back only below 26, which is why 26.0 still gives 1.
    const struct {
        double y;
        int target;
    } steps[] = {{32.0, 0}, {32.5, 1}, {26.0, 1}, {25.5, 0}, {90.6, 2}, {500, 3}, {-500, 0}};
    for (const auto &step : steps) {
        f.drag.dragChanged(0, 4, step.y);
        EXPECT_EQ(f.drag.target(), step.target) << step.y;
    }
}

TEST(ReorderDragState, DraggedRowIsClampedAndOthersMakeRoom)
{
    DragFixture f;
    f.drag.dragChanged(1, 4, 0);
    f.drag.dragChanged(1, 4, -400);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(1), -58);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(0), 58);
    f.drag.dragChanged(1, 4, 400);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(1), 2 * 58);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(0), 0);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(2), -58);
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(3), -58);
}

TEST(ReorderDragState, ReleaseCommitsOnceAfterSettling)
{
    DragFixture f;
    f.drag.dragChanged(0, 4, 0);
    // 100 is past 90 (58 + 29 + 3), so the target is row 2 and the released row rests at 2 * 58 =
    // 116.
    f.drag.dragChanged(0, 4, 100);
    f.drag.finish();
    EXPECT_FALSE(f.drag.isLifted());
    EXPECT_DOUBLE_EQ(f.drag.rowOffset(0), 116);
    f.clock.advance(0.21);
    EXPECT_TRUE(f.commits.isEmpty());
    f.clock.advance(0.02);
    ASSERT_EQ(f.commits.size(), 1);
    EXPECT_EQ(f.commits[0], qMakePair(0, 2));
    f.drag.flush();
    f.clock.advance(1);
    EXPECT_EQ(f.commits.size(), 1);
    EXPECT_FALSE(f.drag.isDragging());
}

TEST(ReorderDragState, ReleaseInPlaceMovesNothing)
{
    DragFixture f;
    f.drag.dragChanged(2, 4, 0);
    f.drag.dragChanged(2, 4, 20);
    f.drag.finish();
    f.clock.advance(1);
    EXPECT_TRUE(f.commits.isEmpty());
    EXPECT_FALSE(f.drag.isDragging());
}

TEST(ReorderDragState, PendingSettleCommitsOnceBeforeANewDragOrFlush)
{
    for (int how = 0; how < 2; ++how) {
        DragFixture f;
        f.drag.dragChanged(0, 3, 0);
        f.drag.dragChanged(0, 3, 60);
        f.drag.finish();
        if (how == 0)
            f.drag.dragChanged(2, 3, 0); // a new drag
        else
            f.drag.flush();
        ASSERT_EQ(f.commits.size(), 1) << how;
        EXPECT_EQ(f.commits[0], qMakePair(0, 1));
        f.clock.advance(1);
        EXPECT_EQ(f.commits.size(), 1) << how;
    }
}

TEST(ReorderDragState, ReduceMotionCommitsAtOnce)
{
    DragFixture f;
    f.drag.setReduceMotion(true);
    f.drag.dragChanged(3, 4, 0);
    // -120 passes -90 but not -148, so row 3 goes up two places to 1.
    f.drag.dragChanged(3, 4, -120);
    f.drag.finish();
    ASSERT_EQ(f.commits.size(), 1);
    EXPECT_EQ(f.commits[0], qMakePair(3, 1));
    EXPECT_EQ(f.clock.pendingCount(), 0);
}

} // namespace
