#pragma once

#include "platform/FrontApplicationSource.h"
#include "platform/linux/DesktopEntryLookup.h"

// The application of the active X11 window, named by its desktop entry;
// while one of our own windows is active, the application it covers.
class X11FrontApplicationSource final : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontApplication() const override;
    QImage frontWindowIcon() const override;
    bool activeWindowIsOwn() const override;

private:
    mutable DesktopEntryLookup m_index;
};
