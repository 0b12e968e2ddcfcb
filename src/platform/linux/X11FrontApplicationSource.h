#pragma once

#include "platform/FrontApplicationSource.h"
#include "platform/linux/DesktopEntryLookup.h"

#include <xcb/xproto.h>

// The application of the active X11 window, named by its desktop entry;
// while one of our own windows is active, the application it covers.
class X11FrontApplicationSource final : public FrontApplicationSource {
public:
    std::optional<FrontApplication> frontApplication() const override;
    QImage frontWindowIcon() const override;
    bool activeWindowIsOwn() const override;
    std::optional<FrontApplication> clipboardOwnerApplication() const override;

private:
    std::optional<FrontApplication> applicationOf(xcb_window_t window) const;

    mutable DesktopEntryLookup m_index;
};
