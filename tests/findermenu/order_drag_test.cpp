/*
 * Drives the drag that reorders template rows, feeding it vertical distances and reading back the
 * target slot, the row offsets and the commits. A drag starts with dragChanged, ends with finish,
 * and then settles for a short time on a virtual clock before its one commit. The tests cover the
 * slot thresholds, the limits of the list, early commits, drags that change nothing and the mode
 * without motion.
 */
#include <gtest/gtest.h>

#include "findermenu/FinderTemplateOrderDrag.h"
#include "foundation/Scheduler.h"

namespace {

// The callbacks capture this, so the fixture must not be copied or moved. Commits are only
// recorded and rows keeps its order, so later drags in a test still start from a, b, c, d.
struct DragFixture {
    QStringList rows{"a", "b", "c", "d"};
    QList<QPair<QString, QString>> commits;
    FinderTemplateOrderDrag drag{[this] { return rows; },
                                 [this](const QString &id, const QString &to) { commits.append({id, to}); }};
};

} // namespace

TEST(FinderTemplateOrderDrag, HysteresisAt30And20And15Points)
{
    VirtualScheduler clock;
    DragFixture f;
    f.drag.dragChanged("a", f.rows, 4);
    EXPECT_TRUE(f.drag.isLifted());
    EXPECT_EQ(f.drag.targetIndex(), 0);
    // The steps build on each other, so their order matters. Rows are 44 points high: 30 reaches
    // slot 1, going back to 20 keeps it, and only 15 returns to slot 0. At 200 the target stops at
    // the last slot, 3.
    const struct {
        double y;
        int target;
        double rowOneOffset;
    } steps[] = {{30, 1, -44}, {20, 1, -44}, {15, 0, 0}, {70, 2, -44}, {200, 3, -44}};
    for (const auto &s : steps) {
        f.drag.dragChanged("a", f.rows, s.y);
        EXPECT_EQ(f.drag.targetIndex(), s.target) << s.y;
        EXPECT_EQ(f.drag.rowOffsetY(1, 4, false), s.rowOneOffset) << s.y;
    }
    // The dragged row never leaves the list.
    EXPECT_EQ(f.drag.rowOffsetY(0, 4, true), 3 * 44.0);
    // Dragging above the first row is held at slot 0 with no offset.
    f.drag.dragChanged("a", f.rows, -90);
    EXPECT_EQ(f.drag.targetIndex(), 0);
    EXPECT_EQ(f.drag.rowOffsetY(0, 4, true), 0.0);
    // Another row's changes are ignored while one is dragged.
    f.drag.dragChanged("c", f.rows, 100);
    EXPECT_EQ(f.drag.draggingID(), "a");
}

TEST(FinderTemplateOrderDrag, RowsBetweenMoveDownWhenDraggingUp)
{
    VirtualScheduler clock;
    DragFixture f;
    f.drag.dragChanged("d", f.rows, -4);
    // From row 3, 70 points up is about 1.6 rows and reaches slot 1. Rows 1 and 2 each make room
    // by one height, and row 0 is not touched.
    f.drag.dragChanged("d", f.rows, -70);
    EXPECT_EQ(f.drag.targetIndex(), 1);
    EXPECT_EQ(f.drag.rowOffsetY(0, 4, false), 0.0);
    EXPECT_EQ(f.drag.rowOffsetY(1, 4, false), 44.0);
    EXPECT_EQ(f.drag.rowOffsetY(2, 4, false), 44.0);
    // The last row dragged down stays in place.
    f.drag.dragChanged("d", f.rows, 80);
    EXPECT_EQ(f.drag.targetIndex(), 3);
    EXPECT_EQ(f.drag.rowOffsetY(3, 4, true), 0.0);
}

TEST(FinderTemplateOrderDrag, CommitsOnce0_22SecondsAfterRelease)
{
    VirtualScheduler clock;
    DragFixture f;
    f.drag.dragChanged("a", f.rows, 4);
    f.drag.dragChanged("a", f.rows, 50);
    f.drag.finish();
    EXPECT_FALSE(f.drag.isLifted());
    // On release the row moves from 50 to 44 points, the exact place of slot 1, and stays there
    // until the commit.
    EXPECT_EQ(f.drag.translationY(), 44.0);
    EXPECT_TRUE(f.drag.isSettling());
    clock.advance(0.21);
    EXPECT_TRUE(f.commits.isEmpty());
    clock.advance(0.01);
    // The second ID names the row whose slot was taken, not an index.
    EXPECT_EQ(f.commits, (QList<QPair<QString, QString>>{{"a", "b"}}));
    EXPECT_TRUE(f.drag.isIdle());
    clock.advance(1);
    EXPECT_EQ(f.commits.size(), 1);
}

TEST(FinderTemplateOrderDrag, FlushesCommitAtOnceExactlyOnce)
{
    // An arrow, a removal or the list going away call flush; a new drag
    // flushes by itself.
    for (const bool byNewDrag : {false, true}) {
        VirtualScheduler clock;
        DragFixture f;
        f.drag.dragChanged("b", f.rows, 4);
        f.drag.dragChanged("b", f.rows, 30);
        f.drag.finish();
        if (byNewDrag)
            f.drag.dragChanged("d", f.rows, 4);
        else
            f.drag.flushPendingSettle();
        // Checked before the clock moves, so the commit must come from the flush itself. Advancing
        // afterwards shows that the settle it replaced does not commit a second time.
        EXPECT_EQ(f.commits, (QList<QPair<QString, QString>>{{"b", "c"}})) << byNewDrag;
        clock.advance(1);
        EXPECT_EQ(f.commits.size(), 1) << byNewDrag;
        EXPECT_EQ(f.drag.draggingID(), byNewDrag ? std::optional<QString>("d") : std::nullopt);
    }
}

TEST(FinderTemplateOrderDrag, NoSlotChangeCommitsNothing)
{
    VirtualScheduler clock;
    DragFixture f;
    f.drag.dragChanged("c", f.rows, 4);
    // Coming from its own slot, 20 points is too little to reach the next one, although the same
    // distance is enough to keep a slot already reached.
    f.drag.dragChanged("c", f.rows, 20);
    f.drag.finish();
    clock.advance(1);
    EXPECT_TRUE(f.commits.isEmpty());
    EXPECT_TRUE(f.drag.isIdle());
    // A release without a drag just resets; an unknown row starts nothing.
    f.drag.finish();
    f.drag.dragChanged("zz", f.rows, 4);
    EXPECT_TRUE(f.drag.isIdle());
}

TEST(FinderTemplateOrderDrag, ReduceMotionCommitsAtReleaseWithoutMotion)
{
    VirtualScheduler clock;
    DragFixture f;
    QList<FinderTemplateOrderDrag::Motion> motions;
    f.drag.reduceMotion = true;
    f.drag.changed = [&](FinderTemplateOrderDrag::Motion m) { motions.append(m); };
    f.drag.dragChanged("a", f.rows, 4);
    EXPECT_TRUE(f.drag.isLifted());
    f.drag.dragChanged("a", f.rows, 100);
    f.drag.finish();
    // 100 points is about 2.3 rows, so "a" takes the slot of "c". The commit is there without
    // advancing the clock, and no settle task is left pending.
    EXPECT_EQ(f.commits, (QList<QPair<QString, QString>>{{"a", "c"}}));
    EXPECT_EQ(clock.pendingCount(), 0);
    for (const auto m : motions)
        EXPECT_EQ(m, FinderTemplateOrderDrag::Motion::none);
}
