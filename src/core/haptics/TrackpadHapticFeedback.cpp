/*
 * Maps the chosen feedback mode to zero, one or two haptics. The first plays during the call; the
 * second of `continuous` is left to the scheduler, so the caller is not held up.
 */
#include "core/haptics/TrackpadHapticFeedback.h"

#include "core/settings/SettingsEnums.h"
#include "foundation/Scheduler.h"
#include "platform/HapticFeedbackPerformer.h"

void TrackpadHapticFeedback::perform(TrackpadFeedbackMode mode)
{
    switch (mode) {
    case TrackpadFeedbackMode::off:
        return;
    case TrackpadFeedbackMode::single:
        HapticFeedbackPerformer::defaultPerformer().perform(HapticFeedbackPattern::alignment,
                                                            HapticPerformanceTime::now);
        return;
    case TrackpadFeedbackMode::continuous:
        HapticFeedbackPerformer::defaultPerformer().perform(HapticFeedbackPattern::alignment,
                                                            HapticPerformanceTime::now);
        // The callback captures nothing and asks for the performer again when it fires, so it
        // depends on no object of the caller's staying alive.
        Scheduler::instance().after(continuousSecondHapticDelay, nullptr, []() {
            HapticFeedbackPerformer::defaultPerformer().perform(HapticFeedbackPattern::levelChange,
                                                                HapticPerformanceTime::now);
        });
        return;
    }
}
