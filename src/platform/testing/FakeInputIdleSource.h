#pragma once

#include "platform/InputIdleSource.h"

// An idle time that tests set.
class FakeInputIdleSource final : public InputIdleSource {
public:
    double secondsSinceLastInput() const override { return idleSeconds; }
    double idleSeconds = 0;
};
