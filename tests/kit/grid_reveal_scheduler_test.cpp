/*
 * Checks how a scheduler turns a list of cell identifiers into timed reveals, using a virtual
 * clock. The fixture records each change signal with its time, so a test calls schedule, advances
 * the clock and reads the log next to the current revealed set. Removals and unstaggered additions
 * happen inside the schedule call, while staggered additions wait for later turns. A newer
 * schedule, a cancel or the scheduler's destruction ends a reveal still under way.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "foundation/Scheduler.h"
#include "kit/grid/GridRevealScheduler.h"

namespace {

// Numbers the names from 0, so a name's number is also its position in the list, which decides its
// delay.
QStringList cellIDs(int count, const QString &prefix = QStringLiteral("cell"))
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << prefix + QString::number(i);
    return ids;
}

// The grids' values: 0.018 s apart, everything from 0.32 s on together.
class GridReveal : public testing::Test {
protected:
    void schedule(const QStringList &ids, bool staggered)
    {
        scheduler.schedule(ids, staggered, reveal, exit, 0.018, 0.32);
    }

    // The identifiers revealed at each moment they changed, with the time.
    struct Change {
        double time;
        QSet<QString> added;
        QSet<QString> removed;
        Animation animation;
    };
    // One entry per signal, so a removal and an addition from the same call are two entries, in
    // the order they were sent.
    std::vector<Change> changes;

    void SetUp() override
    {
        QObject::connect(&scheduler, &GridRevealScheduler::revealedIDsChanged, &scheduler,
                         [this](const QSet<QString> &added, const QSet<QString> &removed, const Animation &a) {
                             changes.push_back({clock.now(), added, removed, a});
                         });
    }

    // Declared before the scheduler, so it is destroyed after it and a pending reveal can still be
    // cancelled.
    VirtualScheduler clock;
    GridRevealScheduler scheduler;
    const Animation reveal = Animation::spring(0.3, 0.86);
    const Animation exit = Animation::easeOut(0.16);
};

// Position 17 is due at 0.306 s; position 18 would be due at 0.324 s, past the cap. That makes 18
// single reveals and one of the last 12 cells at 0.32 s, 19 changes in total.
TEST_F(GridReveal, ThirtyNewCellsRevealOneByOneThenTheRestTogetherAtTheCap)
{
    const QStringList ids = cellIDs(30);
    schedule(ids, true);
    EXPECT_TRUE(scheduler.revealedIDs().isEmpty()); // the reveal starts on the next turn
    EXPECT_TRUE(scheduler.isRevealing());

    clock.advance(1);
    ASSERT_EQ(changes.size(), 19u);
    for (int p = 0; p < 18; ++p) {
        EXPECT_NEAR(changes[p].time, 0.018 * p, 1e-9) << p;
        EXPECT_EQ(changes[p].added, QSet<QString>{ids[p]}) << p;
        EXPECT_EQ(changes[p].animation, reveal);
    }
    EXPECT_NEAR(changes[18].time, 0.32, 1e-9);
    EXPECT_EQ(changes[18].added, QSet<QString>(ids.begin() + 18, ids.end()));
    EXPECT_EQ(scheduler.revealedIDs().size(), 30);
    EXPECT_FALSE(scheduler.isRevealing());
}

TEST_F(GridReveal, BatchesSkipRevealedCellsButKeepTheirPositions)
{
    QSet<QString> revealed;
    const QStringList ids = cellIDs(12);
    for (int i = 0; i < 10; ++i)
        revealed.insert(ids[i]);
    const auto batches = GridRevealScheduler::staggeredBatches(ids, revealed, 0.018, 0.32);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_NEAR(batches[0].delay, 0.18, 1e-12); // position 10, not at once
    EXPECT_EQ(batches[0].ids, QStringList{ids[10]});
    EXPECT_NEAR(batches[1].delay, 0.198, 1e-12);

    // Delays less than 0.0005 s apart share a batch.
    const auto close = GridRevealScheduler::staggeredBatches(cellIDs(3), {}, 0.0004, 1);
    // The cells are due at 0, 0.0004 and 0.0008 s. The third is just 0.0004 s after the second yet
    // starts a new batch, so the gap is not measured between neighbours.
    ASSERT_EQ(close.size(), 2);
    EXPECT_EQ(close[0].ids.size(), 2);
}

TEST_F(GridReveal, UnstaggeredChangeRemovesAndAddsInTheSameTurn)
{
    schedule({"a", "c"}, false);
    // Drops the entries of the set-up call, so the indexes below count from the change under test.
    // The clock is not advanced in between: the results are there when schedule returns.
    changes.clear();
    schedule({"a", "b"}, false);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].removed, QSet<QString>{"c"});
    EXPECT_EQ(changes[0].animation, exit);
    EXPECT_EQ(changes[1].added, QSet<QString>{"b"});
    EXPECT_EQ(changes[1].animation, reveal);
    EXPECT_EQ(scheduler.revealedIDs(), (QSet<QString>{"a", "b"}));
    EXPECT_FALSE(scheduler.isRevealing());
}

// Even with nothing to reveal, a staggered call counts as revealing until the next turn, and then
// ends without a signal.
TEST_F(GridReveal, StaggeredScheduleOfRevealedCellsOnlyClearsItsHandle)
{
    schedule({"a", "b"}, false);
    changes.clear();
    schedule({"a", "b"}, true);
    EXPECT_TRUE(scheduler.isRevealing());
    clock.runPending();
    EXPECT_FALSE(scheduler.isRevealing());
    EXPECT_TRUE(changes.empty());
}

// Positions 0, 1 and 2 are due at 0, 0.018 and 0.036 s, and position 3 at 0.054 s is still
// waiting. The new list drops cell0 and cell2 at once, and the last second shows that no old batch
// brings them back.
TEST_F(GridReveal, NewerScheduleSupersedesThePendingReveal)
{
    schedule(cellIDs(30), true);
    clock.advance(0.05); // positions 0 to 2 shown
    EXPECT_EQ(scheduler.revealedIDs().size(), 3);
    const qint64 before = scheduler.generation();

    schedule({"cell1", "other"}, false);
    EXPECT_GT(scheduler.generation(), before);
    EXPECT_EQ(scheduler.revealedIDs(), (QSet<QString>{"cell1", "other"}));
    clock.advance(1);
    EXPECT_EQ(scheduler.revealedIDs(), (QSet<QString>{"cell1", "other"}));
}

TEST_F(GridReveal, CancelStopsFurtherBatchesAndKeepsWhatIsShown)
{
    schedule(cellIDs(30), true);
    clock.advance(0.05);
    scheduler.cancel();
    EXPECT_FALSE(scheduler.isRevealing());
    clock.advance(1);
    EXPECT_EQ(scheduler.revealedIDs(), (QSet<QString>{"cell0", "cell1", "cell2"}));
}

TEST_F(GridReveal, RemovedCellsLeaveWithTheExitAnimationDuringAStaggeredReveal)
{
    schedule(cellIDs(3), false);
    changes.clear();
    schedule({"cell2", "new0", "new1"}, true);
    // The removal is already logged before the clock moves, so leaving cells do not wait for the
    // stagger.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].removed, (QSet<QString>{"cell0", "cell1"}));
    EXPECT_EQ(changes[0].animation, exit);
    clock.advance(1);
    EXPECT_EQ(scheduler.revealedIDs(), (QSet<QString>{"cell2", "new0", "new1"}));
    // new0 sits at position 1: it waits one stagger step.
    EXPECT_NEAR(changes[1].time, 0.018, 1e-9);
}

// At 0.02 s two cells are out and the next is due at 0.036 s, so there is a live reveal to cancel.
// A pending count of 0 shows that no callback is left that could reach the destroyed object.
TEST(GridRevealRelease, ReleasingTheSchedulerCancelsItsReveal)
{
    VirtualScheduler clock;
    auto scheduler = std::make_unique<GridRevealScheduler>();
    scheduler->schedule(cellIDs(30), true, Animation::none(), Animation::none(), 0.018, 0.32);
    clock.advance(0.02);
    scheduler.reset();
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(1); // nothing left to run
}

} // namespace
