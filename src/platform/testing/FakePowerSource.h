#pragma once

#include "platform/PowerSource.h"

// Power sources for tests: the list is whatever the test sets; reads are
// counted.
class FakePowerSource final : public PowerSource {
public:
    std::vector<PowerSourceDescription> powerSources() const override
    {
        ++readCount;
        return sources;
    }

    // One battery at `current` of `maximum`.
    void setBattery(double current, double maximum, PowerSourceDescription::State state)
    {
        sources = {PowerSourceDescription{current, maximum, state}};
    }

    std::vector<PowerSourceDescription> sources;
    mutable int readCount = 0;
};
