/* The GTK 4 helpers' windows go where the test asks and say so. */
#pragma once

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace GtkWindowPlacement {

inline int wantedX = 0;
inline int wantedY = 0;

/* Moves the window to where it was asked to be, then reports where it is
 * once the server has it there ("ready X Y"). A GLib timeout callback. */
inline gboolean placeAndAnnounce(gpointer data)
{
    auto *window = static_cast<GtkWidget *>(data);
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !gtk_widget_get_mapped(window))
        return G_SOURCE_CONTINUE;
    Display *display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window xid = gdk_x11_surface_get_xid(surface);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    if (x != wantedX || y != wantedY) {
        XMoveWindow(display, xid, wantedX, wantedY);
        XFlush(display);
        return G_SOURCE_CONTINUE;
    }
    std::printf("ready %d %d\n", x, y);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

} // namespace GtkWindowPlacement
