#pragma once

// The island needs X11 window-manager hints that Wayland does not offer, so
// in a Wayland session with XWayland the application runs on X11. Call once,
// before the application object is created.
void preferX11DisplayServer();
