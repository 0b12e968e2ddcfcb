#pragma once

#include <memory>

// The desktop's assistive-technology switch: whether applications publish
// their accessible objects on the accessibility bus (AT-SPI's
// org.a11y.Status.IsEnabled on the session bus), which automatic pasting
// needs to see whether a text field has the focus.
class AccessibilityBusStatus {
public:
    virtual ~AccessibilityBusStatus() = default;
    // Read afresh on each call; false when the bus cannot be asked.
    virtual bool isEnabled() = 0;
    // Turns the switch on (what the desktop's settings do); false when the
    // bus refused.
    virtual bool enable() = 0;

    // The session bus's switch.
    static std::unique_ptr<AccessibilityBusStatus> create();
};
