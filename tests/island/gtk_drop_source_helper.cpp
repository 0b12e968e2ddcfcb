/* A drag source built on GTK 4, as the file manager's (Nautilus 43) is, for
 * the island's drop tests: GTK's own X11 drag (its pointer grab, its drag
 * icon window, its XDND messages) rather than Qt's.
 *
 * Usage: gtk_drop_source_helper X Y FILE...
 * Offers the files as a GdkFileList with copy and move, as the file manager
 * does. Prints "ready X Y" (where its window's top-left corner is on the
 * screen) once shown, "pointer in" when the pointer moves in it once it is
 * there, "pressed" on a press there, and "finished <0|1>" when a drag ended
 * (1: dropped).
 */

#include "gtk_window_placement.h"

#include <cstdio>
#include <cstdlib>

namespace {

GSList *files = nullptr;

GdkContentProvider *prepare(GtkDragSource *, double, double, gpointer)
{
    return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, gdk_file_list_new_from_list(files));
}

void dragEnd(GtkDragSource *, GdkDrag *drag, gboolean, gpointer)
{
    std::printf("finished %d\n", gdk_drag_get_selected_action(drag) != 0);
    std::fflush(stdout);
}

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool placed = false;

gboolean place(gpointer window)
{
    const gboolean again = GtkWindowPlacement::placeAndAnnounce(window);
    placed = again == G_SOURCE_REMOVE;
    return again;
}

// Motion before the window is where it was asked to be says nothing of where
// the pointer is now.
void moved(GtkEventControllerMotion *, double, double, gpointer)
{
    if (placed)
        say("pointer in");
}

// Only watches: the press goes on to the drag source.
gboolean event(GtkEventControllerLegacy *, GdkEvent *event, gpointer)
{
    if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS)
        say("pressed");
    return FALSE;
}

void activate(GtkApplication *app, gpointer)
{
    GtkWidget *window = gtk_application_window_new(app);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    GtkWidget *area = gtk_label_new("drag me");
    gtk_window_set_child(GTK_WINDOW(window), area);
    GtkDragSource *source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(source, "prepare", G_CALLBACK(prepare), nullptr);
    g_signal_connect(source, "drag-end", G_CALLBACK(dragEnd), nullptr);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(source));
    GtkEventController *motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(moved), nullptr);
    gtk_widget_add_controller(window, motion);
    GtkEventController *watcher = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(watcher, GTK_PHASE_CAPTURE);
    g_signal_connect(watcher, "event", G_CALLBACK(event), nullptr);
    gtk_widget_add_controller(window, watcher);
    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(20, place, window);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    GtkWindowPlacement::wantedX = std::atoi(argv[1]);
    GtkWindowPlacement::wantedY = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i)
        files = g_slist_append(files, g_file_new_for_path(argv[i]));
    gdk_set_allowed_backends("x11");
    GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char *args[] = {argv[0], nullptr};
    return g_application_run(G_APPLICATION(app), 1, args);
}
