/* A drop target built on GTK 4, as the file manager's (Nautilus 43) is, for
 * the tests of files dragged out of the island: GTK's own X11 drop handling
 * (its XDND replies, its selection requests) rather than Qt's.
 *
 * Usage: gtk_drop_target_helper X Y FOLDER
 * Takes a file list with copy, as the file manager's folder view does, and
 * copies each dropped file into FOLDER. Prints "ready X Y" (where its
 * window's top-left corner is on the screen) once shown, "over" for each
 * position of a drag over it, and "copied <name>" or "failed <name>" for
 * each dropped file.
 */

#include "gtk_window_placement.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char *folder = nullptr;

GdkDragAction motion(GtkDropTarget *, double, double, gpointer)
{
    std::printf("over\n");
    std::fflush(stdout);
    return GDK_ACTION_COPY;
}

gboolean drop(GtkDropTarget *, const GValue *value, double, double, gpointer)
{
    std::printf("drop\n");
    std::fflush(stdout);
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return FALSE;
    GSList *files = gdk_file_list_get_files(static_cast<GdkFileList *>(g_value_get_boxed(value)));
    for (GSList *l = files; l; l = l->next) {
        auto *file = static_cast<GFile *>(l->data);
        char *name = g_file_get_basename(file);
        char *targetPath = g_build_filename(folder, name, nullptr);
        GFile *target = g_file_new_for_path(targetPath);
        const gboolean copied = g_file_copy(file, target, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr);
        std::printf("%s %s\n", copied ? "copied" : "failed", name);
        std::fflush(stdout);
        g_object_unref(target);
        g_free(targetPath);
        g_free(name);
    }
    g_slist_free(files);
    return TRUE;
}

void activate(GtkApplication *app, gpointer)
{
    GtkWidget *window = gtk_application_window_new(app);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 200);
    GtkWidget *area = gtk_label_new("drop here");
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    gtk_window_set_child(GTK_WINDOW(window), area);
    GtkDropTarget *target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(target, "motion", G_CALLBACK(motion), nullptr);
    g_signal_connect(target, "drop", G_CALLBACK(drop), nullptr);
    g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget *, gpointer) {
                         std::printf("leave\n");
                         std::fflush(stdout);
                     }), nullptr);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(target));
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
    folder = argv[3];
    gdk_set_allowed_backends("x11");
    GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char *args[] = {argv[0], nullptr};
    return g_application_run(G_APPLICATION(app), 1, args);
}
