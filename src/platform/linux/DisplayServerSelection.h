#pragma once

#include <QString>
#include <QStringList>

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
// Why the application cannot reach a display, in one line, or an empty
// string when it can (or when a platform without a display, such as
// offscreen, was chosen). `arguments` are the command line's arguments
// without the program name (for -platform and -display). Call before the
// application object is created: Qt aborts when no display can be opened.
QString displayUnavailableReason(const QStringList &arguments);
