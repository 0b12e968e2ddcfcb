// The file manager's menu module for Nautilus 43 (extension API 4): maps
// FinderSync onto Nautilus's menu provider, the session bus (GDBus), the
// default URL handler and the clipboard of Nautilus's display (GDK). It
// exports only the nautilus_module_* entry points and runs on Nautilus's
// main thread; nothing here blocks it.

#include <gdk/gdk.h>
#include <gio/gio.h>
// The extension header has no C++ guards of its own.
extern "C" {
#include <nautilus-extension.h>
}

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

#include "findermenu/extension/FinderSync.h"
#include "findermenu/extension/FinderSyncFileCache.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/model/FinderNativePath.h"

namespace {

// Serves subscribe twice: as the sender that signals must come from, and as the name whose owner
// decides appRunning. It has to equal the name the application owns, or neither messages nor
// presence reach the module.
const char *const applicationBusName = "com.personal.Tarrowin";

// One object stands behind four of the ports, so nautilus_module_initialize hands FinderSync the
// same address for each of them.
class GioPorts final : public FinderSyncBus,
                       public FinderSyncAppPresence,
                       public FinderSyncURLOpener,
                       public FinderSyncPasteboard {
public:
    // A reference the module owns, released in shutdown. It is null when the session bus could not
    // be reached; post then drops its message.
    GDBusConnection *connection = nullptr;
    // Written by the name watch callbacks alone. It reads false until onNameAppeared has run, so
    // also for a moment after loading while the application is already up.
    bool appRunning = false;

    // Sends a broadcast (no destination name) and does not wait for a receiver. The floating
    // GVariant is taken over by the emit call, so nothing is released here.
    void post(const char *signalName, const QString &payload) override
    {
        if (!connection)
            return;
        // A GVariant string must be valid UTF-8. The lone surrogates of a raw path do not survive
        // this encoding, which is why the JSON has to carry the bytes separately.
        const QByteArray text = payload.toUtf8();
        g_dbus_connection_emit_signal(connection, nullptr, FinderMenuIPC::objectPath, FinderMenuIPC::interfaceName,
                                      signalName, g_variant_new("(s)", text.constData()), nullptr);
    }
    bool isHostAppRunning() const override { return appRunning; }
    void open(const QUrl &url) override
    {
        // FullyEncoded leaves a pure ASCII URI, as GIO expects. The launch has no callback, so a
        // failure goes unreported.
        const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
        g_app_info_launch_default_for_uri_async(uri.constData(), nullptr, nullptr, nullptr, nullptr);
    }
    void setText(const QString &text) override
    {
        GdkDisplay *display = gdk_display_get_default();
        if (!display)
            return;
        GdkClipboard *clipboard = gdk_display_get_clipboard(display);
        if (!FinderNativePath::hasRawBytes(text)) {
            const QByteArray utf8 = text.toUtf8();
            gdk_clipboard_set_text(clipboard, utf8.constData());
            return;
        }
        // A path that is not UTF-8 is copied as its exact bytes ("text/plain",
        // no charset) and as file URIs carrying them percent-encoded; never
        // as UTF-8 text ("text/plain;charset=utf-8", UTF8_STRING), which
        // these bytes are not.
        const QByteArray native = FinderNativePath::toNative(text);
        QByteArray uris;
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            uris += "file://" + FinderNativePath::toNative(line).toPercentEncoding("/") + "\r\n";
        // g_bytes_new copies the data, so the clipboard can serve it after the local byte arrays
        // are gone.
        GBytes *bytes = g_bytes_new(native.constData(), gsize(native.size()));
        GBytes *uriBytes = g_bytes_new(uris.constData(), gsize(uris.size()));
        GdkContentProvider *forms[] = {gdk_content_provider_new_for_bytes("text/uri-list", uriBytes),
                                       gdk_content_provider_new_for_bytes("text/plain", bytes)};
        // The union takes over the references to both entries of forms. Only the union itself and
        // the two GBytes are left to release below; releasing the entries as well would free them
        // too early.
        GdkContentProvider *provider = gdk_content_provider_new_union(forms, 2);
        gdk_clipboard_set_content(clipboard, provider);
        g_object_unref(provider);
        g_bytes_unref(uriBytes);
        g_bytes_unref(bytes);
    }
};

// Members are destroyed in reverse order: sync goes first, then the cache and the ports it was
// given pointers to. Keep sync declared after them.
struct ModuleState {
    GioPorts ports;
    std::unique_ptr<FinderSyncFileCache> cache;
    std::unique_ptr<FinderSync> sync;
    // These three ids stay 0 unless subscribe ran, which needs a connection; shutdown therefore
    // uses them only when there is one.
    guint configSubscription = 0;
    guint pingSubscription = 0;
    guint nameWatch = 0;
};

// Null before initialize and after shutdown. The callbacks test it first, so a click or signal
// that comes outside that span does nothing.
ModuleState *state = nullptr;
GType providerType = 0;
// The menu providers Nautilus made, told when their menus change.
GList *providers = nullptr;

// Runs while a provider is being disposed. The list holds bare pointers, so without this removal
// announceMenuChange would call into a dead object.
void forgetProvider(gpointer, GObject *gone) { providers = g_list_remove(providers, gone); }

// Runs for each new instance of the provider type. A weak reference is used so that the list does
// not keep the provider alive.
void providerInit(GTypeInstance *instance, gpointer)
{
    providers = g_list_prepend(providers, instance);
    g_object_weak_ref(G_OBJECT(instance), forgetProvider, nullptr);
}

// Open windows keep the menus they built; a change of the preferences (a
// folder authorised or removed, an item switched) makes them ask again.
void announceMenuChange()
{
    for (GList *node = providers; node; node = node->next)
        nautilus_menu_provider_emit_items_updated_signal(NAUTILUS_MENU_PROVIDER(node->data));
}

// ---- messages -------------------------------------------------------------

void onSignal(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *signalName,
              GVariant *parameters, gpointer)
{
    // sync is checked as well as state because initialize subscribes before it creates sync.
    if (!state || !state->sync)
        return;
    // A ping needs no payload, so it is answered before the parameter type is looked at.
    if (g_strcmp0(signalName, FinderMenuIPC::extensionPing) == 0) {
        state->sync->handlePing();
        return;
    }
    // Reading a GVariant with a format that does not match its type is an error in GLib, so other
    // shapes are dropped before g_variant_get.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
        return;
    const gchar *payload = nullptr;
    // "&s" borrows the string from parameters: it must not be freed, and it is valid only during
    // this callback.
    g_variant_get(parameters, "(&s)", &payload);
    const gsize length = strlen(payload);
    // Refused before any decoding: far longer than any preferences.
    if (length > gsize(FinderMenuIPC::maximumPayloadLength))
        return;
    // The new configuration goes in before the announcement, so that windows asking again get the
    // new menu.
    state->sync->handleConfigDidChange(QString::fromUtf8(payload, qsizetype(length)));
    announceMenuChange();
}

void onNameAppeared(GDBusConnection *, const gchar *, const gchar *, gpointer)
{
    if (state)
        state->ports.appRunning = true;
}

// GDBus also calls this when the name has no owner at the start of the watch, and when the
// connection closes.
void onNameVanished(GDBusConnection *, const gchar *, gpointer)
{
    if (state)
        state->ports.appRunning = false;
}

// ---- menu -----------------------------------------------------------------

// What an item acts on: the context of the menu it belongs to. Nautilus
// builds a selection's menu and the background's on every right-click, so
// the kind travels with the item.
struct Activation {
    // Held by value, because the FinderSyncMenu the item came from is gone once menuItems returns,
    // long before a click.
    FinderSyncMenuItem item;
    FinderContext context;
    FinderMenuKind kind;
};

void onActivate(NautilusMenuItem *, gpointer data)
{
    if (!state || !state->sync)
        return;
    const auto *activation = static_cast<const Activation *>(data);
    switch (activation->item.action) {
    case FinderSyncMenuItem::Action::createNewFile:
        state->sync->handleCreateNewFile(activation->item, activation->context, activation->kind);
        break;
    case FinderSyncMenuItem::Action::openInTerminal:
        state->sync->handleOpenInTerminal(activation->context, activation->kind);
        break;
    case FinderSyncMenuItem::Action::copyCurrentPath:
        state->sync->handleCopyCurrentPath(activation->context, activation->kind);
        break;
    case FinderSyncMenuItem::Action::none:
        break;
    }
}

// GObject calls this when the handler's closure goes away, normally together with its menu item,
// so each Activation is deleted once whether or not it was clicked.
void freeActivation(gpointer data, GClosure *) { delete static_cast<Activation *>(data); }

// Builds one item and, by calling itself, its whole submenu. Ids grow with depth: the second child
// of "Tarrowin::items::newfile" is "Tarrowin::items::newfile::2". The caller owns the returned
// reference.
NautilusMenuItem *toNautilus(const FinderSyncMenuItem &item, FinderMenuKind kind, const FinderContext &context,
                             const QString &name)
{
    const QByteArray id = name.toUtf8();
    const QByteArray label = item.title.toUtf8();
    const QByteArray icon = item.iconName.toUtf8();
    NautilusMenuItem *menuItem = nautilus_menu_item_new(id.constData(), label.constData(), nullptr,
                                                        icon.isEmpty() ? nullptr : icon.constData());
    // An item without an action gets no handler; it can still open a submenu.
    if (item.action != FinderSyncMenuItem::Action::none) {
        g_signal_connect_data(menuItem, "activate", G_CALLBACK(onActivate), new Activation{item, context, kind},
                              freeActivation, GConnectFlags(0));
    }
    if (!item.submenu.isEmpty()) {
        NautilusMenu *submenu = nautilus_menu_new();
        for (qsizetype i = 0; i < item.submenu.size(); ++i) {
            NautilusMenuItem *child =
                toNautilus(item.submenu.at(i), kind, context, name + QStringLiteral("::") + QString::number(i + 1));
            nautilus_menu_append_item(submenu, child);
            // The submenu holds its own reference after the append, so the one from toNautilus is
            // dropped here. The same goes for submenu below.
            g_object_unref(child);
        }
        nautilus_menu_item_set_submenu(menuItem, submenu);
        g_object_unref(submenu);
    }
    return menuItem;
}

// Returns a new list whose nodes and items pass to Nautilus. Null is the empty GList, so "no menu"
// needs no special case.
GList *menuItems(FinderMenuKind kind, const FinderContext &context)
{
    if (!state || !state->sync)
        return nullptr;
    const FinderSyncMenu menu = state->sync->menu(kind, context);
    // The prefix keeps ids of the two menus apart: "Tarrowin::background::terminal" and
    // "Tarrowin::items::terminal".
    const char *prefix = kind == FinderMenuKind::container ? "Tarrowin::background::" : "Tarrowin::items::";
    GList *items = nullptr;
    for (const FinderSyncMenuItem &item : menu.items) {
        QString key;
        // Ids derive from the action and not from the title, so they do not change with the
        // wording.
        switch (item.action) {
        case FinderSyncMenuItem::Action::none: key = QStringLiteral("newfile"); break;
        case FinderSyncMenuItem::Action::openInTerminal: key = QStringLiteral("terminal"); break;
        case FinderSyncMenuItem::Action::copyCurrentPath: key = QStringLiteral("copypath"); break;
        case FinderSyncMenuItem::Action::createNewFile: key = QStringLiteral("type"); break;
        }
        items = g_list_append(items, toNautilus(item, kind, context, QLatin1String(prefix) + key));
    }
    return items;
}

// Gives no value for a missing file or for a location without a local path, as some remote ones
// have. It does not take over the caller's reference to file.
std::optional<QString> localPath(GFile *file)
{
    if (!file)
        return std::nullopt;
    gchar *path = g_file_get_path(file);
    if (!path)
        return std::nullopt;
    // By its bytes: a name that is not UTF-8 stays exact.
    QString result = FinderNativePath::fromNative(QByteArray(path));
    g_free(path);
    return result;
}

// Files without a local path are left out while the rest still count; if none remains, no items
// are offered.
GList *getFileItems(NautilusMenuProvider *, GList *files)
{
    FinderContext context;
    for (GList *node = files; node; node = node->next) {
        auto *info = NAUTILUS_FILE_INFO(node->data);
        GFile *location = nautilus_file_info_get_location(info);
        const std::optional<QString> path = localPath(location);
        if (path) {
            context.selectedPaths.append(*path);
            // The target is the parent of the first local file that has one: for /a/x and /b/y it
            // is /a. The root has no parent, so the next file is tried.
            if (!context.targetedPath) {
                GFile *parent = g_file_get_parent(location);
                context.targetedPath = localPath(parent);
                if (parent)
                    g_object_unref(parent);
            }
        }
        if (location)
            g_object_unref(location);
    }
    if (context.selectedPaths.isEmpty())
        return nullptr;
    return menuItems(FinderMenuKind::items, context);
}

// The folder itself is the target and the selection stays empty.
GList *getBackgroundItems(NautilusMenuProvider *, NautilusFileInfo *folder)
{
    GFile *location = folder ? nautilus_file_info_get_location(folder) : nullptr;
    const std::optional<QString> path = localPath(location);
    if (location)
        g_object_unref(location);
    if (!path)
        return nullptr;
    return menuItems(FinderMenuKind::container, FinderContext{path, {}});
}

void providerInterfaceInit(gpointer iface, gpointer)
{
    auto *provider = static_cast<NautilusMenuProviderInterface *>(iface);
    provider->get_file_items = getFileItems;
    provider->get_background_items = getBackgroundItems;
}

// The type has no fields of its own, so the sizes are those of plain GObject. It is a dynamic
// type, bound to the module that registers it.
void registerProviderType(GTypeModule *module)
{
    const GTypeInfo info = {
        sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr, sizeof(GObject), 0, providerInit, nullptr,
    };
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "TarrowinMenuProvider", &info, GTypeFlags(0));
    const GInterfaceInfo providerInfo = {providerInterfaceInit, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &providerInfo);
}

// Needs state to exist, as the ids are stored there. Both signals share onSignal, which tells them
// apart by name.
void subscribe(GDBusConnection *connection)
{
    // Only the application (the owner of its bus name) configures the menu.
    state->configSubscription = g_dbus_connection_signal_subscribe(
        connection, applicationBusName, FinderMenuIPC::interfaceName, FinderMenuIPC::configDidChange,
        FinderMenuIPC::objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, nullptr, nullptr);
    state->pingSubscription = g_dbus_connection_signal_subscribe(
        connection, applicationBusName, FinderMenuIPC::interfaceName, FinderMenuIPC::extensionPing,
        FinderMenuIPC::objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, nullptr, nullptr);
    state->nameWatch = g_bus_watch_name_on_connection(connection, applicationBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      onNameAppeared, onNameVanished, nullptr, nullptr);
}

} // namespace

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule *module)
{
    // Comes before the early return: GLib wants a module's types registered again on each load,
    // even when state is already there.
    registerProviderType(module);
    if (state)
        return;
    state = new ModuleState;
    // A failure leaves connection null, and the rest of the setup goes on without messages.
    state->ports.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (state->ports.connection) {
        subscribe(state->ports.connection);
    }
    state->cache = std::make_unique<FinderSyncFileCache>(FinderSyncFileCache::defaultFilePath());
    FinderSyncPorts ports;
    ports.bus = &state->ports;
    ports.appPresence = &state->ports;
    ports.urlOpener = &state->ports;
    ports.pasteboard = &state->ports;
    ports.cache = state->cache.get();
    state->sync = std::make_unique<FinderSync>(ports);
}

G_MODULE_EXPORT void nautilus_module_shutdown(void)
{
    if (!state)
        return;
    // Subscriptions and the watch end before state is deleted, while their ids can still be read.
    if (GDBusConnection *connection = state->ports.connection) {
        g_dbus_connection_signal_unsubscribe(connection, state->configSubscription);
        g_dbus_connection_signal_unsubscribe(connection, state->pingSubscription);
        g_bus_unwatch_name(state->nameWatch);
        g_object_unref(connection);
    }
    delete state;
    state = nullptr;
}

G_MODULE_EXPORT void nautilus_module_list_types(const GType **types, int *count)
{
    // Static because Nautilus reads the array after this function has returned. providerType is 0
    // until initialize has registered the type.
    static GType list[1];
    list[0] = providerType;
    *types = list;
    *count = 1;
}

} // extern "C"
