#pragma once

class QWidget;

// Desktops (workspaces) of the window manager.
namespace WindowDesktop {
// Moves a shown top-level window to the desktop the user is on now. Does
// nothing off X11 or under a window manager without desktops.
void moveToCurrentDesktop(QWidget &window);
} // namespace WindowDesktop
