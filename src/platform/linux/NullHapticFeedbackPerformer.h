#pragma once

#include "platform/HapticFeedbackPerformer.h"

// Linux has no trackpad haptics: every request is accepted and nothing plays.
class NullHapticFeedbackPerformer final : public HapticFeedbackPerformer {
public:
    void perform(HapticFeedbackPattern, HapticPerformanceTime) override {}
};
