/* A drag source built on GTK 4, as the file manager's (Nautilus 43) is, for
 * the island's drop tests: GTK's own X11 drag (its pointer grab, its drag
 * icon window, its XDND messages) rather than Qt's.
 *
 * Usage: gtk_drop_source_helper X Y FILE...
 * Offers the files as a GdkFileList with copy and move, as the file manager
 * does. Prints "ready X Y" (where its window's top-left corner is on the
 * screen) once shown, and "finished <0|1>" when a drag ended (1: dropped).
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
    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(20, GtkWindowPlacement::placeAndAnnounce, window);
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
