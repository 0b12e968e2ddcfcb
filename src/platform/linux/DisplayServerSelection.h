#pragma once

// The island needs X11 window-manager hints that Wayland does not offer, so
// in a Wayland session with XWayland the application runs on X11. Call once,
// before the application object is created.
void preferX11DisplayServer();

#include <QByteArray>
#include <optional>

// What QT_QPA_PLATFORM held before preferX11DisplayServer() changed it (a
// null array when it was unset); nothing when it was left alone. Programs
// this application starts get the original back.
std::optional<QByteArray> originalQtPlatformOverride();
