#pragma once

#include "platform/WindowManagerObserver.h"

// A window-manager observer that tests drive by hand.
class FakeWindowManagerObserver final : public WindowManagerObserver {
    Q_OBJECT
public:
    using WindowManagerObserver::WindowManagerObserver;

    std::optional<qint64> frontApplicationProcessId() const override { return frontProcessId; }

    // Brings another application to the front and announces it.
    void activate(std::optional<qint64> processId)
    {
        frontProcessId = processId;
        emit activeApplicationChanged();
    }
    void switchSpace() { emit activeSpaceChanged(); }

    std::optional<qint64> frontProcessId;
};
