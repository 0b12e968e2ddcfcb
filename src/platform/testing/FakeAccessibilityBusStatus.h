/*
 * Keeps the switch in memory: `enable()` turns it on unless `refuses` is set, and the counters
 * record reads and attempts, refused ones included.
 */
#pragma once

#include "platform/AccessibilityBusStatus.h"

// The assistive-technology switch as a plain flag.
class FakeAccessibilityBusStatus final : public AccessibilityBusStatus {
public:
    bool isEnabled() override
    {
        ++reads;
        return enabled;
    }
    bool enable() override
    {
        ++enableCalls;
        if (refuses)
            return false;
        enabled = true;
        return true;
    }

    bool enabled = false;
    bool refuses = false;
    int reads = 0;
    int enableCalls = 0;
};
