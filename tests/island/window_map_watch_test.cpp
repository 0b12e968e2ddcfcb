/*
 * Drives a map watch over a fake panel on a virtual clock, checking when it shows the panel again
 * and when it goes quiet. Each test shows the panel through the fixture, sets what the fake server
 * reports through mappedByServer, and emits the panel's signals by hand. The count of repeated
 * shows and the timers left on the clock are the evidence.
 */
#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "island/window/IslandPanelMapWatch.h"
#include "platform/testing/FakeIslandPanelWindow.h"

namespace {

class IslandPanelMapWatchTest : public ::testing::Test {
protected:
    void show()
    {
        // The watch is told by hand, after the panel is ordered front, so its check runs against a
        // panel already shown.
        panel.orderFront();
        watch.panelOrderedFront();
    }

    VirtualScheduler clock;
    FakeIslandPanelWindow panel;
    // Bound to panel by reference, so panel must be declared first and is destroyed after the
    // watch.
    IslandPanelMapWatch watch{panel};
};

TEST_F(IslandPanelMapWatchTest, AMappedPanelIsLeftAloneAndTheWatchStops)
{
    show();
    clock.advance(60);
    EXPECT_EQ(panel.showAgainCount, 0);
    EXPECT_FALSE(watch.isChecking());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(IslandPanelMapWatchTest, MappedReportCancelsTheCheckWithoutWakingLater)
{
    show();
    emit panel.mapStateChanged();
    clock.runPending();
    EXPECT_FALSE(watch.isChecking());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(IslandPanelMapWatchTest, AnUnansweredMapIsRepeatedWithGrowingPausesThenWaitsForAWindowManager)
{
    panel.mappedByServer = false;
    show();
    // 1 s, then pauses of 2, 4, 8 and 16 s.
    const struct {
        double at;
        int attempts;
    } steps[] = {{0.99, 0}, {1.0, 1}, {2.99, 1}, {3.0, 2}, {7.0, 3}, {15.0, 4}, {31.0, 5}, {600.0, 5}};
    // Each pause is added to the last attempt: 1, 1+2=3, 3+4=7, 7+8=15, 15+16=31. The 0.99 and
    // 2.99 rows catch an early attempt, and 600 shows that the repeats stop at five.
    for (const auto &step : steps) {
        clock.advanceTo(step.at);
        EXPECT_EQ(panel.showAgainCount, step.attempts) << "at " << step.at;
    }
    EXPECT_EQ(clock.pendingCount(), 0);

    // A window manager arrives and maps it.
    panel.mappedByServer = true;
    emit panel.windowManagerChanged();
    clock.advance(IslandPanelMapWatch::windowManagerSettleDelay);
    EXPECT_EQ(panel.showAgainCount, 6);
    clock.advance(60);
    EXPECT_EQ(panel.showAgainCount, 6);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(IslandPanelMapWatchTest, MappingOnALaterAttemptEndsTheRepeats)
{
    panel.mappedByServer = false;
    show();
    clock.advance(1.0);
    EXPECT_EQ(panel.showAgainCount, 1);
    panel.mappedByServer = true;
    emit panel.mapStateChanged();
    clock.advance(60);
    EXPECT_EQ(panel.showAgainCount, 1);
    EXPECT_EQ(watch.attempts(), 0);
}

TEST_F(IslandPanelMapWatchTest, WindowManagerChangesMapTheShownPanelOnceAndLeaveAHiddenOneAlone)
{
    show();
    clock.advance(2);
    // The selection and the root property arrive close together.
    emit panel.windowManagerChanged();
    clock.advance(0.1);
    emit panel.windowManagerChanged();
    // Both signals lead to one repeat, counted a full settle delay after the second.
    clock.advance(IslandPanelMapWatch::windowManagerSettleDelay);
    EXPECT_EQ(panel.showAgainCount, 1);

    panel.orderOut();
    emit panel.windowManagerChanged();
    emit panel.mapStateChanged();
    clock.advance(60);
    EXPECT_EQ(panel.showAgainCount, 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(IslandPanelMapWatchTest, AnUnmapByOthersWhileShownIsCheckedAndRepaired)
{
    show();
    clock.advance(2);
    panel.mappedByServer = false;
    emit panel.mapStateChanged();
    clock.runPending();
    EXPECT_TRUE(watch.isChecking());
    clock.advance(IslandPanelMapWatch::firstCheckDelay);
    EXPECT_EQ(panel.showAgainCount, 1);
}

} // namespace
