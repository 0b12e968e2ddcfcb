#pragma once

enum class TrackpadFeedbackMode; // core/settings/SettingsEnums.h

// The one way to play the trackpad haptic that accompanies island events,
// in the mode the user chose. Plays through
// HapticFeedbackPerformer::defaultPerformer().
class TrackpadHapticFeedback {
public:
    TrackpadHapticFeedback() = delete;

    // Main thread. `off`: nothing. `single`: the alignment pattern now.
    // `continuous`: the alignment pattern now and the level-change pattern
    // 0.07 s later on the scheduler; every call schedules its own second
    // haptic, which nothing cancels.
    static void perform(TrackpadFeedbackMode mode);

    // Delay of the second haptic of `continuous`, in seconds.
    static constexpr double continuousSecondHapticDelay = 0.07;
};
