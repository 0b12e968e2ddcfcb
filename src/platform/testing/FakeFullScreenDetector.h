#pragma once

#include "platform/FullScreenDetector.h"

// A window list set by the test.
class FakeFullScreenDetector final : public FullScreenDetector {
public:
    QList<ScreenWindowInfo> onScreenWindows() const override
    {
        ++queries;
        return windows;
    }

    QList<ScreenWindowInfo> windows;
    mutable int queries = 0;
};
