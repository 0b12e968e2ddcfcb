#pragma once

#include "platform/FullScreenDetector.h"

// Reads the window manager's stacking list (_NET_CLIENT_LIST_STACKING) with
// each window's process id, type, state, desktop and geometry.
class X11FullScreenDetector final : public FullScreenDetector {
public:
    QList<ScreenWindowInfo> onScreenWindows() const override;
};
