/*
 * Checks a slot that holds at most one running task and tells callbacks of an old task from those
 * of the present one. Starting or stopping moves a generation counter; a task receives isCurrent
 * and finish, both tied to its own start. Its body runs when the virtual clock's pending work is
 * run, not inside start().
 */
#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "notifications/NotificationRuntimeTaskSlot.h"

#include <limits>

TEST(NotificationRuntimeTaskSlot, StartsOnceStopsAtOnceAndWraps)
{
    VirtualScheduler clock;
    NotificationRuntimeTaskSlot slot;
    NotificationRuntimeTaskSlot::IsCurrent firstCurrent;
    NotificationRuntimeTaskSlot::Finish firstFinish;
    bool secondRan = false;
    EXPECT_TRUE(slot.start([&](auto isCurrent, auto finish) {
        firstCurrent = isCurrent;
        firstFinish = finish;
    }));
    EXPECT_FALSE(slot.start([&](auto, auto) { secondRan = true; }));
    EXPECT_EQ(slot.generation(), 1u);
    clock.runPending();
    EXPECT_FALSE(secondRan);
    ASSERT_TRUE(firstCurrent);
    EXPECT_TRUE(firstCurrent());

    // Start, stop, start before the first task finished.
    slot.stop();
    EXPECT_FALSE(firstCurrent());
    NotificationRuntimeTaskSlot::Finish secondFinish;
    EXPECT_TRUE(slot.start([&](auto, auto finish) { secondFinish = finish; }));
    clock.runPending();
    // Finishing late must not free the slot, which by now belongs to the second task.
    firstFinish();
    EXPECT_TRUE(slot.isActive()); // the old task leaves the new one alone
    secondFinish();
    EXPECT_FALSE(slot.isActive());
    EXPECT_TRUE(slot.start([](auto, auto finish) { finish(); }));
    clock.runPending();
    EXPECT_FALSE(slot.isActive());

    const quint64 before = slot.generation();
    slot.stop(); // empty: only the counter moves
    EXPECT_EQ(slot.generation(), before + 1);

    // The next start overflows the counter to 0. That task must still count as current, so 0
    // cannot mean "no task".
    slot.setGenerationForTesting(std::numeric_limits<quint64>::max());
    NotificationRuntimeTaskSlot::IsCurrent wrapped;
    EXPECT_TRUE(slot.start([&](auto isCurrent, auto) { wrapped = isCurrent; }));
    EXPECT_EQ(slot.generation(), 0u);
    clock.runPending();
    EXPECT_TRUE(wrapped());
    slot.stop();
    EXPECT_EQ(slot.generation(), 1u);
}

TEST(NotificationRuntimeTaskSlot, CurrencyEndsWithTheSlot)
{
    VirtualScheduler clock;
    NotificationRuntimeTaskSlot::IsCurrent isCurrent;
    NotificationRuntimeTaskSlot::Finish finish;
    {
        // The inner scope destroys the slot while both callbacks live on; they must notice and do
        // nothing.
        NotificationRuntimeTaskSlot slot;
        slot.start([&](auto c, auto f) {
            isCurrent = c;
            finish = f;
        });
        clock.runPending();
        EXPECT_TRUE(isCurrent());
    }
    EXPECT_FALSE(isCurrent());
    finish(); // does nothing
}
