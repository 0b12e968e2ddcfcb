#pragma once

#include "platform/FrontApplicationSource.h"

// The application in front is whatever the test sets.
class FakeFrontApplicationSource final : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontApplication() const override { return front; }
    QImage frontWindowIcon() const override { return windowIcon; }
    bool activeWindowIsOwn() const override { return ownWindowActive; }
    // The front application unless `clipboardOwner` is set.
    std::optional<FrontApplication> clipboardOwnerApplication() const override
    {
        return clipboardOwner ? *clipboardOwner : front;
    }
    std::optional<FrontApplication> front;
    std::optional<std::optional<FrontApplication>> clipboardOwner;
    QImage windowIcon;
    bool ownWindowActive = false;
};
