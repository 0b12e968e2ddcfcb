#pragma once

// Plays the pointing device's haptic feedback. Linux desktops offer no
// trackpad haptics, so the real performer is silent; tests install a
// RecordingHapticFeedbackPerformer to see what would have been played.

// The feedback patterns (raw values are the system's pattern numbers).
enum class HapticFeedbackPattern { generic = 0, alignment = 1, levelChange = 2 };

// When the feedback plays relative to the current drawing pass.
enum class HapticPerformanceTime { defaultTime = 0, now = 1, drawCompleted = 2 };

class HapticFeedbackPerformer {
public:
    virtual ~HapticFeedbackPerformer() = default;

    // Plays `pattern` and returns at once.
    virtual void perform(HapticFeedbackPattern pattern, HapticPerformanceTime time) = 0;

    // The process-wide performer: the one installed with
    // `setDefaultPerformer()`, else the platform's own (silent on Linux).
    static HapticFeedbackPerformer &defaultPerformer();
    // Installs `performer` (not owned) until replaced; nullptr restores the
    // platform's own.
    static void setDefaultPerformer(HapticFeedbackPerformer *performer);
};
