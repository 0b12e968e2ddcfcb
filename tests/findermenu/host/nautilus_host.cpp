// A stand-in for Nautilus: loads the built menu module with GModule, calls
// its entry points and both menu providers with its own NautilusFileInfo
// objects, prints the menu and activates items by label.
//
//   nautilus_host MODULE [--wait-menu] [--print-updates]
//                 (--background DIR | --files PATH...)
//                 [--then-background DIR] [--activate LABEL]...
// --then-background builds the background's menu of DIR after a selection's
// (as Nautilus does on every right-click) without listing it; the listed
// menu is the one whose items are activated.
//
// Prints one line per item ("<depth spaces><label>\t<icon>"), then "READY",
// and keeps serving (the clipboard, a pending launch) until stdin closes.
// With --print-updates, each time the module says its items changed (as
// Nautilus's open windows hear it) the menu is built again and printed
// between "UPDATED" and "END". A path given as a file:// URI is taken by
// its bytes (percent-encoded), for names that are not UTF-8.

#include <gio/gio.h>
#include <gmodule.h>
#include <gtk/gtk.h>
// The extension header has no C++ guards of its own.
extern "C" {
#include <nautilus-extension.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---- a NautilusFileInfo over a GFile ------------------------------------------

struct HostFileInfo {
    // The GObject comes first because the accessors cast a NautilusFileInfo pointer straight to
    // HostFileInfo, which holds only while both start at the same address.
    GObject parent;
    // An owned reference, null from construction until fileInfoFor sets it, and dropped in
    // hostFileInfoFinalize.
    GFile *file;
};
struct HostFileInfoClass {
    GObjectClass parent;
};

static GType host_file_info_get_type();

static GFile *hostLocation(NautilusFileInfo *info)
{
    // The caller of get_location owns what it gets, so it is handed a reference of its own;
    // without it the caller's unref would release the file this object still holds.
    return G_FILE(g_object_ref(reinterpret_cast<HostFileInfo *>(info)->file));
}
static char *hostUri(NautilusFileInfo *info) { return g_file_get_uri(reinterpret_cast<HostFileInfo *>(info)->file); }
static char *hostName(NautilusFileInfo *info) { return g_file_get_basename(reinterpret_cast<HostFileInfo *>(info)->file); }
// Asks the file system on each call and follows symbolic links, so a link to a folder counts as a
// directory. A path that doesn't exist has an unknown type and gives FALSE.
static gboolean hostIsDirectory(NautilusFileInfo *info)
{
    return g_file_query_file_type(reinterpret_cast<HostFileInfo *>(info)->file, G_FILE_QUERY_INFO_NONE, nullptr)
           == G_FILE_TYPE_DIRECTORY;
}
static gboolean hostIsGone(NautilusFileInfo *) { return FALSE; }
static char *hostScheme(NautilusFileInfo *info) { return g_file_get_uri_scheme(reinterpret_cast<HostFileInfo *>(info)->file); }
// Null for a root such as "/", which has no parent; otherwise a new reference for the caller.
static GFile *hostParent(NautilusFileInfo *info) { return g_file_get_parent(reinterpret_cast<HostFileInfo *>(info)->file); }

// A slot not assigned here keeps the interface's default, so a module that starts using another
// accessor needs its function added here too.
static void hostFileInfoInterfaceInit(gpointer g_iface, gpointer)
{
    auto *iface = static_cast<NautilusFileInfoInterface *>(g_iface);
    iface->is_gone = hostIsGone;
    iface->get_name = hostName;
    iface->get_uri = hostUri;
    iface->get_uri_scheme = hostScheme;
    iface->is_directory = hostIsDirectory;
    iface->get_location = hostLocation;
    iface->get_parent_location = hostParent;
}

// Clears the file first (a null one is fine), then chains up to GObject's own finalize, which has
// to run for the base part to be torn down.
static void hostFileInfoFinalize(GObject *object)
{
    g_clear_object(&reinterpret_cast<HostFileInfo *>(object)->file);
    G_OBJECT_CLASS(g_type_class_peek(G_TYPE_OBJECT))->finalize(object);
}
static void hostFileInfoClassInit(gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = hostFileInfoFinalize; }

// The cached id keeps the name from being registered twice, which GObject refuses. The interface
// is added in the same step, so it is in place before the first object is made and cast to
// NautilusFileInfo.
static GType host_file_info_get_type()
{
    static GType type = 0;
    if (!type) {
        const GTypeInfo info = {sizeof(HostFileInfoClass), nullptr, nullptr, hostFileInfoClassInit, nullptr, nullptr,
                                sizeof(HostFileInfo), 0, nullptr, nullptr};
        type = g_type_register_static(G_TYPE_OBJECT, "HostFileInfo", &info, GTypeFlags(0));
        const GInterfaceInfo iface = {hostFileInfoInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(type, NAUTILUS_TYPE_FILE_INFO, &iface);
    }
    return type;
}

// Returns a new object that the caller must unref; buildMenu does so once the provider has
// answered.
static NautilusFileInfo *fileInfoFor(const char *path)
{
    auto *info = static_cast<HostFileInfo *>(g_object_new(host_file_info_get_type(), nullptr));
    // A URI ending in %FF names a file whose last byte is 0xFF. Anything else is a plain path, and
    // a relative one is resolved against the working directory.
    info->file = g_str_has_prefix(path, "file://") ? g_file_new_for_uri(path) : g_file_new_for_path(path);
    return NAUTILUS_FILE_INFO(info);
}

// ---- the module as Nautilus loads it ------------------------------------------

struct HostModule {
    GTypeModule parent;
};
struct HostModuleClass {
    GTypeModuleClass parent;
};
// The library is already open when main uses the module, so there is nothing to load, but the
// answer must be TRUE or g_type_module_use fails.
static gboolean hostModuleLoad(GTypeModule *) { return TRUE; }
static void hostModuleUnload(GTypeModule *) {}
static void hostModuleClassInit(gpointer klass, gpointer)
{
    G_TYPE_MODULE_CLASS(klass)->load = hostModuleLoad;
    G_TYPE_MODULE_CLASS(klass)->unload = hostModuleUnload;
}
// GTypeModule is abstract, so a small subclass is needed before there can be an object to pass to
// the module's initialize function.
static GType hostModuleType()
{
    static GType type = 0;
    if (!type) {
        const GTypeInfo info = {sizeof(HostModuleClass), nullptr, nullptr, hostModuleClassInit, nullptr, nullptr,
                                sizeof(HostModule), 0, nullptr, nullptr};
        type = g_type_register_static(G_TYPE_TYPE_MODULE, "HostTypeModule", &info, GTypeFlags(0));
    }
    return type;
}

// ---- menus ------------------------------------------------------------------

static void collect(GList *items, int depth, std::vector<std::pair<std::string, NautilusMenuItem *>> &all)
{
    // Walks depth first, each item before its submenu, so both the printed lines and the vector
    // keep the menu's order. A null list prints nothing.
    for (GList *node = items; node; node = node->next) {
        auto *item = NAUTILUS_MENU_ITEM(node->data);
        char *label = nullptr;
        char *icon = nullptr;
        NautilusMenu *submenu = nullptr;
        // Hands back copies of the strings and a new reference to the submenu, hence the frees and
        // the unref below.
        g_object_get(item, "label", &label, "icon", &icon, "menu", &submenu, nullptr);
        // The width pads an empty string: depth 0 prints no spaces, depth 2 prints four.
        std::printf("%*s%s\t%s\n", depth * 2, "", label ? label : "", icon ? icon : "");
        // The pointer is borrowed, with no reference taken, so the vector may be used only until
        // the item list it came from is freed.
        all.emplace_back(label ? label : "", item);
        g_free(label);
        g_free(icon);
        if (submenu) {
            GList *children = nautilus_menu_get_items(submenu);
            collect(children, depth + 1, all);
            g_list_free(children); // items stay owned by the submenu
            g_object_unref(submenu);
        }
    }
}

// The caller owns the returned list and frees it with nautilus_menu_item_list_free; null means an
// empty menu. When a background is given, the files are ignored.
static GList *buildMenu(NautilusMenuProvider *provider, const std::string &background,
                        const std::vector<std::string> &files)
{
    if (!background.empty()) {
        NautilusFileInfo *folder = fileInfoFor(background.c_str());
        GList *items = nautilus_menu_provider_get_background_items(provider, folder);
        // The host lets go of the folder right after the call, so items that need it when
        // activated must hold a reference of their own. The same goes for the file list below.
        g_object_unref(folder);
        return items;
    }
    GList *infos = nullptr;
    for (const std::string &path : files)
        infos = g_list_append(infos, fileInfoFor(path.c_str()));
    GList *items = nautilus_menu_provider_get_file_items(provider, infos);
    g_list_free_full(infos, g_object_unref);
    return items;
}

// What printUpdatedMenu needs to ask for the same menu again. It lives on main's stack, which
// outlasts the main loop, and holds no reference to the provider.
struct UpdateWatch {
    NautilusMenuProvider *provider;
    std::string background;
    std::vector<std::string> files;
};

// The signal carries no items, so the menu is requested anew. The collected items are only printed
// here, never activated, and are freed before returning.
static void printUpdatedMenu(NautilusMenuProvider *, gpointer data)
{
    const auto *watch = static_cast<const UpdateWatch *>(data);
    GList *items = buildMenu(watch->provider, watch->background, watch->files);
    std::vector<std::pair<std::string, NautilusMenuItem *>> all;
    std::printf("UPDATED\n");
    collect(items, 0, all);
    std::printf("END\n");
    // Output to a pipe is buffered in blocks, so a reader waiting for "END" would not see it
    // without this flush.
    std::fflush(stdout);
    if (items)
        nautilus_menu_item_list_free(items);
}

static gboolean quitOnInput(GIOChannel *channel, GIOCondition condition, gpointer loop)
{
    gchar buffer[64];
    gsize read = 0;
    // A hang-up or error ends the loop without reading. Otherwise the bytes are read and thrown
    // away, and end of file, which is not a normal status, ends it too.
    if ((condition & (G_IO_HUP | G_IO_ERR))
        || g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv)
{
    // Exit code 2 marks a wrong call; 1 marks a module that cannot be loaded, lacks an entry point
    // or offers no menu provider.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE [--wait-menu] (--background DIR | --files PATH...) [--activate LABEL]...\n",
                     argv[0]);
        return 2;
    }
    std::string background;
    std::vector<std::string> files;
    std::vector<std::string> activations;
    std::string thenBackground;
    bool waitMenu = false;
    bool printUpdates = false;
    // Arguments matching no option are taken as paths and "--files" itself is skipped, so "--files
    // a b --activate X" gives the files a and b and the activation X. A repeated "--activate" adds
    // up; a repeated "--background" keeps the last folder.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--background" && i + 1 < argc)
            background = argv[++i];
        else if (arg == "--then-background" && i + 1 < argc)
            thenBackground = argv[++i];
        else if (arg == "--activate" && i + 1 < argc)
            activations.emplace_back(argv[++i]);
        else if (arg == "--wait-menu")
            waitMenu = true;
        else if (arg == "--print-updates")
            printUpdates = true;
        else if (arg == "--files")
            continue;
        else
            files.push_back(arg);
    }

    gtk_init(); // the module copies through GDK on this display

    // Local binding keeps the module's symbols from being used to resolve those of libraries
    // loaded later.
    GModule *library = g_module_open(argv[1], GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], g_module_error());
        return 1;
    }
    void (*initialize)(GTypeModule *) = nullptr;
    void (*listTypes)(const GType **, int *) = nullptr;
    void (*shutdown)() = nullptr;
    // All three entry points are looked up before the first is called, so a module lacking one is
    // turned away before it registers anything.
    if (!g_module_symbol(library, "nautilus_module_initialize", reinterpret_cast<gpointer *>(&initialize))
        || !g_module_symbol(library, "nautilus_module_list_types", reinterpret_cast<gpointer *>(&listTypes))
        || !g_module_symbol(library, "nautilus_module_shutdown", reinterpret_cast<gpointer *>(&shutdown))) {
        std::fprintf(stderr, "missing entry points\n");
        return 1;
    }
    auto *module = G_TYPE_MODULE(g_object_new(hostModuleType(), nullptr));
    // Raises the use count before the types are registered. Nothing here lowers it again, so the
    // module stays in use until the process ends.
    g_type_module_use(module);
    initialize(module);
    const GType *types = nullptr;
    int count = 0;
    listTypes(&types, &count);
    NautilusMenuProvider *provider = nullptr;
    for (int i = 0; i < count && !provider; ++i) {
        // The first type that provides menus wins, and the loop stops as soon as the provider
        // exists.
        if (g_type_is_a(types[i], NAUTILUS_TYPE_MENU_PROVIDER))
            provider = NAUTILUS_MENU_PROVIDER(g_object_new(types[i], nullptr));
    }
    if (!provider) {
        std::fprintf(stderr, "no menu provider\n");
        return 1;
    }

    GMainContext *context = g_main_context_default();
    GList *items = buildMenu(provider, background, files);
    // Waits (up to ten seconds) for the application's preferences to arrive.
    for (gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC; waitMenu && !items && g_get_monotonic_time() < end;) {
        // Sleeps until some event source has been handled, then asks again, so the module's own
        // events drive the retries. The list was null, so there is nothing to free before it is
        // replaced.
        g_main_context_iteration(context, TRUE);
        items = buildMenu(provider, background, files);
    }
    // Both lists stay alive while items are activated, so an activation shows whether the later
    // build disturbed the first menu's items.
    GList *laterItems = thenBackground.empty() ? nullptr : buildMenu(provider, thenBackground, {});
    // Lets the presence watch report before acting.
    while (g_main_context_iteration(context, FALSE)) {
    }

    std::vector<std::pair<std::string, NautilusMenuItem *>> all;
    collect(items, 0, all);
    // Labels are activated in command-line order, and each item with that label is activated,
    // submenu items included. A label that matches nothing is passed over.
    for (const std::string &label : activations) {
        for (const auto &[itemLabel, item] : all) {
            if (itemLabel == label)
                nautilus_menu_item_activate(item);
        }
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // Connected after "READY" is printed, so changes reported during start-up print no "UPDATED"
    // block ahead of it.
    UpdateWatch watch{provider, background, files};
    if (printUpdates)
        g_signal_connect(provider, "items-updated", G_CALLBACK(printUpdatedMenu), &watch);

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), quitOnInput, loop);
    g_main_loop_run(loop);

    // Items go first, then the provider, and the module's shutdown comes last, when the host has
    // released what the module gave it.
    if (items)
        nautilus_menu_item_list_free(items);
    if (laterItems)
        nautilus_menu_item_list_free(laterItems);
    g_object_unref(provider);
    shutdown();
    return 0;
}
