#pragma once

#include "platform/UrlOpener.h"

// Opens URLs with `xdg-open URL`, else `gio open URL` (xdg-utils missing),
// each found on PATH and started detached from an argument vector.
class XdgUrlOpener final : public UrlOpener {
public:
    Result open(const QUrl &url) override;
};
