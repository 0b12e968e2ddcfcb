#pragma once

#include "platform/SleepMonitor.h"

// A sleep monitor that tests drive by hand.
class FakeSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    using SleepMonitor::SleepMonitor;
    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
    void screensSleep() { emit screensDidSleep(); }
    void screensWake() { emit screensDidWake(); }
};
