/*
 * Tests delayed work on two schedulers: one whose time moves only when the test advances it, and
 * one that runs on the Qt event loop. The virtual one takes the place of the process scheduler
 * while it lives, so work given to Scheduler::instance() lands on it. Handles, slots and context
 * objects are the three ways of dropping work before it runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "foundation/Scheduler.h"

TEST(VirtualSchedulerTest, RunsDueWorkInTimeOrderIncludingWorkItSchedules)
{
    VirtualScheduler clock;
    std::vector<std::pair<QString, double>> trace;
    auto &s = Scheduler::instance();
    s.after(0.3, nullptr, [&] { trace.emplace_back("c", s.now()); });
    // "a" runs at 0.1 and schedules "b" for 0.2. Both fall inside the single advance to 0.25, so
    // work added during an advance must be picked up by it.
    s.after(0.1, nullptr, [&] {
        trace.emplace_back("a", s.now());
        s.after(0.1, nullptr, [&] { trace.emplace_back("b", s.now()); });
    });
    // Due at the same moment as "c" but added later: equal times keep the order of scheduling.
    s.after(0.3, nullptr, [&] { trace.emplace_back("d", s.now()); });
    clock.advance(0.25);
    ASSERT_EQ(trace.size(), 2u);
    clock.advance(0.05);
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].first, "a");
    EXPECT_DOUBLE_EQ(trace[0].second, 0.1);
    EXPECT_EQ(trace[1].first, "b");
    EXPECT_NEAR(trace[1].second, 0.2, 1e-12);
    EXPECT_EQ(trace[2].first, "c");
    EXPECT_EQ(trace[3].first, "d");
    EXPECT_DOUBLE_EQ(clock.now(), 0.3);
}

TEST(VirtualSchedulerTest, CancelAndDestroyedContextDropWork)
{
    VirtualScheduler clock;
    int runs = 0;
    TaskHandle h = Scheduler::instance().after(1, nullptr, [&] { ++runs; });
    EXPECT_TRUE(h.isPending());
    h.cancel();
    EXPECT_FALSE(h.isPending());
    EXPECT_TRUE(h.isCancelled());

    auto *context = new QObject;
    // Work tied to a context is dropped when that object is deleted, so it can't run against a
    // dead one.
    Scheduler::instance().after(1, context, [&] { ++runs; });
    delete context;
    clock.advance(2);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.pendingCount(), 0);
}

// Work that holds its own task handle (a request's state keeping its
// timeout) is let go however it ends: after running, with its context gone,
// or with a clock destroyed before it fell due.
TEST(VirtualSchedulerTest, WorkThatEndsWithoutRunningIsLetGo)
{
    struct State {
        TaskSlot timeout;
    };
    // The state owns the slot, the slot holds the handle, and the work owns the state. That is a
    // ring which keeps itself alive until the scheduler lets the work go; the weak pointer shows
    // when that happens.
    const auto arm = [](double delay, QObject *context) {
        auto state = std::make_shared<State>();
        state->timeout.set(Scheduler::instance().after(delay, context, [state] {}));
        return std::weak_ptr<State>(state);
    };
    std::weak_ptr<State> ran;
    std::weak_ptr<State> orphaned;
    std::weak_ptr<State> neverDue;
    {
        VirtualScheduler clock;
        auto *context = new QObject;
        ran = arm(1, nullptr);
        orphaned = arm(1, context);
        neverDue = arm(100, nullptr);
        delete context;
        clock.advance(2);
        EXPECT_TRUE(ran.expired());
        EXPECT_TRUE(orphaned.expired());
        EXPECT_FALSE(neverDue.expired());
    }
    EXPECT_TRUE(neverDue.expired());
}

TEST(VirtualSchedulerTest, BadDelaysMeanNextTurnAndNeverRunSynchronously)
{
    VirtualScheduler clock;
    int runs = 0;
    // NaN compares false with everything, so a test for negative delays alone would miss it.
    for (double d : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 0.0})
        Scheduler::instance().after(d, nullptr, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    clock.runPending();
    EXPECT_EQ(runs, 4);
    // runPending runs what is due without moving the clock.
    EXPECT_DOUBLE_EQ(clock.now(), 0.0);
}

TEST(VirtualSchedulerTest, TaskSlotKeepsOnlyTheLatestWork)
{
    VirtualScheduler clock;
    QStringList ran;
    TaskSlot slot;
    slot.set(Scheduler::instance().after(0.5, nullptr, [&] { ran << "first"; }));
    // Setting the slot again cancels what it held; otherwise both would run at 0.5.
    slot.set(Scheduler::instance().after(0.5, nullptr, [&] { ran << "second"; }));
    clock.advance(1);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST(VirtualSchedulerTest, WallClockFollowsVirtualTime)
{
    VirtualScheduler clock;
    const QDateTime start = clock.wallClock();
    clock.advance(90.5);
    EXPECT_EQ(start.msecsTo(clock.wallClock()), 90500);
}

TEST(VirtualSchedulerTest, InstallsAndRestoresTheProcessScheduler)
{
    Scheduler *before = &Scheduler::instance();
    {
        VirtualScheduler clock;
        EXPECT_EQ(&Scheduler::instance(), &clock);
    }
    EXPECT_EQ(&Scheduler::instance(), before);
}

TEST(QtSchedulerTest, RunsOnTheEventLoopAndCancelStopsTheTimer)
{
    QtScheduler real;
    bool ran = false;
    bool cancelledRan = false;
    TaskHandle cancelled = real.after(0.0, nullptr, [&] { cancelledRan = true; });
    real.after(0.0, nullptr, [&] { ran = true; });
    // Both tasks have the same delay, so cancelling is all that keeps this one from running.
    cancelled.cancel();
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(cancelledRan);
    EXPECT_GE(real.now(), 0.0);
}

TEST(QtSchedulerTest, WorkScheduledByWorkRunsAndAHandleOutlivesItsScheduler)
{
    TaskHandle late;
    bool second = false;
    {
        QtScheduler real;
        real.after(0.0, nullptr, [&] { real.after(0.0, nullptr, [&] { second = true; }); });
        late = real.after(60.0, nullptr, [] {});
        // The inner task is added while the outer one runs and may need a later turn of the loop;
        // the count keeps a failure from looping forever.
        for (int i = 0; i < 4 && !second; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(second);
        EXPECT_TRUE(late.isPending());
    }
    late.cancel(); // its timer went with the scheduler
    EXPECT_TRUE(late.isCancelled());
}
