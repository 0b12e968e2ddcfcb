#pragma once

#include "platform/FrontApplicationSource.h"

// The application in front is whatever the test sets.
class FakeFrontApplicationSource final : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontApplication() const override { return front; }
    QImage frontWindowIcon() const override { return windowIcon; }
    bool activeWindowIsOwn() const override { return ownWindowActive; }
    std::optional<FrontApplication> front;
    QImage windowIcon;
    bool ownWindowActive = false;
};
