/*
 * Checks which haptic patterns each trackpad feedback mode plays and when, on a virtual clock
 * instead of real time. The calls under test take only a mode: the scheduler and the recording
 * performer are found through shared state, so both are created before the call. Advancing the
 * clock then runs the delayed haptics, and the recorder's events are compared with the expected
 * ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/SettingsEnums.h"
#include "foundation/Scheduler.h"
#include "platform/testing/RecordingHapticFeedbackPerformer.h"

namespace {

using Event = RecordingHapticFeedbackPerformer::Event;
constexpr auto alignment = HapticFeedbackPattern::alignment;
constexpr auto levelChange = HapticFeedbackPattern::levelChange;
constexpr auto now = HapticPerformanceTime::now;

struct HapticsCase {
    const char *name;
    // (call time, mode) pairs, in time order
    std::vector<std::pair<double, TrackpadFeedbackMode>> calls;
    // In order of playing, not of calling: a second call at 0.03 s comes before the first call's
    // level change at 0.07 s.
    std::vector<Event> expected;
};

TEST(TrackpadHapticFeedbackTest, PlaysThePatternsOfEachModeOnTheSchedulerClock)
{
    const HapticsCase cases[] = {
        {"off plays nothing", {{0, TrackpadFeedbackMode::off}}, {}},
        {"single plays the alignment pattern once", {{0, TrackpadFeedbackMode::single}}, {{alignment, now, 0}}},
        {"continuous adds the level change 70 ms later",
         {{0, TrackpadFeedbackMode::continuous}},
         {{alignment, now, 0}, {levelChange, now, 0.07}}},
        {"two continuous calls 30 ms apart are independent",
         {{0, TrackpadFeedbackMode::continuous}, {0.03, TrackpadFeedbackMode::continuous}},
         {{alignment, now, 0}, {alignment, now, 0.03}, {levelChange, now, 0.07}, {levelChange, now, 0.10}}},
        {"single after continuous does not cancel the second haptic",
         {{0, TrackpadFeedbackMode::continuous}, {0.01, TrackpadFeedbackMode::single}},
         {{alignment, now, 0}, {alignment, now, 0.01}, {levelChange, now, 0.07}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and recorder for each case, so no time, task or event carries over.
        VirtualScheduler clock;
        RecordingHapticFeedbackPerformer recorder;
        for (const auto &[at, mode] : c.calls) {
            clock.advanceTo(at);
            TrackpadHapticFeedback::perform(mode);
        }
        // One second is well past the last haptic due, 0.10 s.
        clock.advance(1.0);
        // Stops here on a mismatch, since the loop indexes both lists by the expected count.
        ASSERT_EQ(recorder.events().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(recorder.events()[i].pattern, c.expected[i].pattern) << i;
            EXPECT_EQ(recorder.events()[i].performanceTime, c.expected[i].performanceTime) << i;
            EXPECT_NEAR(recorder.events()[i].time, c.expected[i].time, 1e-9) << i;
        }
    }
}

TEST(TrackpadHapticFeedbackTest, OffAndSingleScheduleNoTask)
{
    VirtualScheduler clock;
    RecordingHapticFeedbackPerformer recorder;
    TrackpadHapticFeedback::perform(TrackpadFeedbackMode::off);
    TrackpadHapticFeedback::perform(TrackpadFeedbackMode::single);
    // The alignment pattern plays within the call itself; only the later level change of
    // continuous mode is queued.
    EXPECT_EQ(clock.pendingCount(), 0);
    TrackpadHapticFeedback::perform(TrackpadFeedbackMode::continuous);
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_NEAR(clock.nextDueTime(), 0.07, 1e-12);
}

TEST(TrackpadHapticFeedbackTest, WithoutARecorderThePlatformPerformerIsSilent)
{
    VirtualScheduler clock;
    {
        // The inner scope destroys the recorder, so the call after it meets the platform's
        // performer.
        RecordingHapticFeedbackPerformer recorder;
        EXPECT_EQ(&HapticFeedbackPerformer::defaultPerformer(), &recorder);
    }
    EXPECT_NO_FATAL_FAILURE(TrackpadHapticFeedback::perform(TrackpadFeedbackMode::continuous));
    // Passes 0.07 s, so the delayed haptic also runs without a recorder.
    clock.advance(0.1);
}

} // namespace
